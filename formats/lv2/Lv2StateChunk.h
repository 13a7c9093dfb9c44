// The LV2 state's one property, `urn:morvane:zelka#chunk` (atom:Chunk, POD and portable): the whole
// sound, with the values the control ports had when the plug-in last saw them.
//
//   offset  size   field (little-endian)
//   0       4      magic "ZLV2"
//   4       4      format version (1)
//   8       4      header size in bytes (24: the port values follow)
//   12      4      flags: bit 0 (kProgramOnly) the synth's chunk is one program's sound (Synth::getChunk
//                  with isPreset true, or the sound of a factory program file), bits 8..23 that
//                  program's number in the factory bank plus one (0: none); every other bit 0
//   16      4      n: number of port values
//   20      4      m: size of the synth's chunk in bytes
//   24      8 x n  port values: the parameter's host index (uint32), its value (float32) as the port
//                  had it; by parameter, not by port number, so a later version with more ports reads it
//   24+8n   m      the synth's chunk (Synth::getChunk with isPreset false: every sound, the program
//                  and bank, MIDI learn, settings), as the VST 2.4 build stores it. A factory preset
//                  holds its program only, so that choosing it keeps the user's settings and MIDI learn.
//
// The total size is exactly 24 + 8n + m. Decoding checks every field against the data it has and
// refuses anything else (another magic, another version, sizes that do not add up, a value that is
// not a number); it never reads outside the data.
//
// Threads: any (pure functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Lv2StateChunk_c {
public:
    static constexpr std::uint32_t kMagic = 0x3256'4c5au;  // "ZLV2" in file order
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kHeaderSize = 24;
    static constexpr std::uint32_t kMaxPortValues = 4096;
    static constexpr std::uint32_t kProgramOnly = 1u;
    static constexpr int kMaxFactoryProgram = 0xFFFE;

    struct PortValue_c {
        std::uint32_t parameter = 0;
        float value = 0.0f;
    };

    enum class Status { kOk, kTooShort, kBadMagic, kUnknownVersion, kBadHeader, kBadSize, kBadValue };

    // What decode found: the port values, and the synth's chunk as a view into the decoded data.
    struct Decoded_c {
        std::vector<PortValue_c> ports;
        const unsigned char* synthChunk = nullptr;
        std::size_t synthChunkSize = 0;
        bool programOnly = false;
        int factoryProgram = -1;  // 0-based; -1 for none
    };

    // factoryProgram (0-based, or -1) is stored only with programOnly.
    static std::vector<unsigned char> encode(const std::vector<PortValue_c>& ports, const void* synthChunk,
                                             std::size_t synthChunkSize, bool programOnly = false,
                                             int factoryProgram = -1);
    static Status decode(const void* data, std::size_t size, Decoded_c& out);
    static const char* statusText(Status status);
};
