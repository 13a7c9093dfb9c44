// The plug-in's state in a CLAP host's project: a 16-byte header, then exactly the chunk the VST 2.4
// build stores (the whole bank: every sound, the program and bank, MIDI learn, settings).
//   0 "ZlkS", 4 format version (1, little-endian), 8 chunk size n (64-bit little-endian), 16 the chunk
// Streams may move fewer bytes than asked in each call (hosts hand out as few as 17): both directions
// loop until everything moved.
//
// Threads: the host's main thread (state save and load).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/clap/Clap.h"

class ClapState_c {
public:
    static constexpr int kHeaderBytes = 16;
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint64_t kMaxChunkBytes = 64ull * 1024 * 1024;

    // Writes header and chunk; false when the stream fails or stops taking bytes.
    static bool write(const clap::OutputStream* stream, const void* chunk, std::uint64_t size);
    // Reads a state written by write: the chunk, or false with the reason (not ours, a later
    // version, a size out of range, cut short, a stream error).
    static bool read(const clap::InputStream* stream, std::vector<unsigned char>& chunk, std::string& error);
    // The header for a chunk of size bytes.
    static void header(unsigned char* bytes, std::uint64_t size);
};
