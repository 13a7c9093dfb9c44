// Preset files in the standard VST preset format holding one opaque chunk (.fxp). All header fields
// are big-endian:
//   0 "CcnK", 4 byte size (0), 8 "FPCh", 12 format version (1), 16 unique ID, 20 fx version (1),
//   24 program count (1), 28 program name (28 bytes, zero-filled), 56 chunk size n, 60 the sound.
// Reading checks only the unique ID (one of the accepted IDs, in either byte order) and the chunk
// size, which must be positive, fit in the file and stay within the largest sound a chunk can carry.
//
// Threads: UI/host thread (file I/O).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FxpFile_c {
public:
    static constexpr int kHeaderBytes = 60;
    static constexpr int kNameBytes = 28;
    // The largest sound read: a bigger one could never be saved in a project (the chunk buffer).
    static constexpr int kMaxSoundBytes = 4000000;
    static constexpr const char* kAcceptedIds = "KRBD,KRBE,KrZf";
    static constexpr std::uint32_t kUniqueId = 0x4B725A66u;  // 'KrZf'

    // id: the four bytes at offset 16 read big-endian. The list is read as 4-character tokens
    // separated by one character; an ID matches a token read big-endian or little-endian.
    static bool isAcceptedId(std::uint32_t id, const char* acceptedIds);
    // The 60 header bytes for a sound of soundSize bytes.
    static void writeHeader(unsigned char* header, const char* programName, int soundSize,
                            std::uint32_t uniqueId = kUniqueId);
    // The chunk size the header announces, or 0 when the file must be rejected: an ID that is not
    // accepted, a size of 0 or less, above kMaxSoundBytes, or more than fileSize - 60 bytes.
    static int soundSizeFromHeader(const unsigned char* header, std::int64_t fileSize, const char* acceptedIds);

    // Writes header and sound (replacing any existing file). False on failure (nothing replaced).
    static bool write(const std::string& path, const char* programName, const void* sound, int soundSize);
    // Reads the sound of a preset file into sound; its size, or 0 when the file is missing, unreadable,
    // too short or rejected by its header.
    static int read(const std::string& path, std::vector<unsigned char>& sound,
                    const char* acceptedIds = kAcceptedIds);

    static std::uint32_t bigEndianAt(const unsigned char* bytes, int offset);
    static void putBigEndian(unsigned char* bytes, int offset, std::uint32_t value);
};
