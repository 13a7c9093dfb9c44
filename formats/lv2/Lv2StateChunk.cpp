/*
 * Writes and reads the state blob: a 24-byte little-endian header, eight bytes per port value,
 * then the synth's chunk copied byte for byte. encode cannot fail. decode checks every field
 * before it hands anything back, and on any failure it leaves its output as a default Decoded_c,
 * so a caller never acts on a state that was only partly decoded.
 */
#include "formats/lv2/Lv2StateChunk.h"

#include <cmath>
#include <cstring>

namespace {

// Low byte first, matching get32, so the bytes are the same whatever the machine's byte order.
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// memcpy moves the float's bit pattern unchanged, so a value that is read back equals the one that
// was written.
std::uint32_t floatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(std::uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::vector<unsigned char> Lv2StateChunk_c::encode(const std::vector<PortValue_c>& ports, const void* synthChunk,
                                                   std::size_t synthChunkSize, bool programOnly, int factoryProgram) {
    std::uint32_t flags = 0;
    if (programOnly) {
        flags = kProgramOnly;
        // The program is stored plus one so that zero means none, so program 5 gives flags 0x601.
        // A number outside 0..kMaxFactoryProgram stores only kProgramOnly and decodes as -1.
        if (factoryProgram >= 0 && factoryProgram <= kMaxFactoryProgram)
            flags |= static_cast<std::uint32_t>(factoryProgram + 1) << 8;
    }
    std::vector<unsigned char> out;
    // A null chunk is written with size 0, and decode refuses a chunk size of 0, so such a blob
    // does not read back.
    if (synthChunk == nullptr) synthChunkSize = 0;
    out.reserve(kHeaderSize + 8 * ports.size() + synthChunkSize);
    put32(out, kMagic);
    put32(out, kVersion);
    put32(out, static_cast<std::uint32_t>(kHeaderSize));
    put32(out, flags);
    put32(out, static_cast<std::uint32_t>(ports.size()));
    put32(out, static_cast<std::uint32_t>(synthChunkSize));
    for (const PortValue_c& p : ports) {
        put32(out, p.parameter);
        put32(out, floatBits(p.value));
    }
    const auto* bytes = static_cast<const unsigned char*>(synthChunk);
    if (synthChunkSize > 0) out.insert(out.end(), bytes, bytes + synthChunkSize);
    return out;
}

Lv2StateChunk_c::Status Lv2StateChunk_c::decode(const void* data, std::size_t size, Decoded_c& out) {
    out = Decoded_c{};
    if (data == nullptr || size < kHeaderSize) return Status::kTooShort;
    const auto* p = static_cast<const unsigned char*>(data);
    if (get32(p) != kMagic) return Status::kBadMagic;
    if (get32(p + 4) != kVersion) return Status::kUnknownVersion;
    const std::uint32_t flags = get32(p + 12);
    // The mask admits only bit 0 and bits 8..23, and any nonzero flags without kProgramOnly are
    // refused, so a program number on its own makes a bad header.
    if (get32(p + 8) != kHeaderSize || (flags & ~0x00FF'FF01u) != 0 || (!(flags & kProgramOnly) && flags != 0))
        return Status::kBadHeader;
    const std::uint32_t count = get32(p + 16);
    const std::uint32_t chunkSize = get32(p + 20);
    if (count > kMaxPortValues) return Status::kBadSize;
    // 64-bit sums: no field can wrap the total around.
    const std::uint64_t total = kHeaderSize + 8ull * count + chunkSize;
    // With n = 2 and m = 100 the blob must be exactly 140 bytes, and any trailing or missing byte
    // gives kBadSize.
    if (total != size || chunkSize == 0) return Status::kBadSize;
    out.ports.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* at = p + kHeaderSize + 8u * i;
        PortValue_c v;
        v.parameter = get32(at);
        v.value = bitsFloat(get32(at + 4));
        if (!std::isfinite(v.value)) {
            // A NaN or infinite value also throws away the values already read.
            out = Decoded_c{};
            return Status::kBadValue;
        }
        out.ports.push_back(v);
    }
    // A view into data, valid only while the caller keeps that buffer alive.
    out.synthChunk = p + kHeaderSize + 8u * count;
    out.synthChunkSize = chunkSize;
    out.programOnly = (flags & kProgramOnly) != 0;
    out.factoryProgram = static_cast<int>((flags >> 8) & 0xFFFFu) - 1;
    return Status::kOk;
}

const char* Lv2StateChunk_c::statusText(Status status) {
    switch (status) {
        case Status::kOk: return "ok";
        case Status::kTooShort: return "shorter than its header";
        case Status::kBadMagic: return "not a Zelka state";
        case Status::kUnknownVersion: return "a state format this version does not know";
        case Status::kBadHeader: return "a damaged header";
        case Status::kBadSize: return "sizes that do not add up";
        case Status::kBadValue: return "a port value that is not a number";
    }
    return "?";
}
