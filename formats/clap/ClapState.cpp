/*
 * Frames a state chunk for a CLAP stream as a 16-byte header (magic, version, chunk size) followed
 * by the chunk bytes, and reads such a frame back with checks. write builds the header through
 * header, then sends header and chunk through writeAll, which loops over partial writes. read
 * takes the header through readAll, checks magic, version and size bound, then sizes the vector
 * and reads the body. On any failure read leaves the chunk empty and sets the reason in error.
 */
#include "formats/clap/ClapState.h"

#include <cstring>

namespace {

constexpr unsigned char kMagic[4] = {'Z', 'l', 'k', 'S'};

bool writeAll(const clap::OutputStream* stream, const unsigned char* bytes, std::uint64_t size) {
    while (size > 0) {
        const std::int64_t n = stream->write(stream, bytes, size);
        // 0 bytes taken is no progress: a stream that takes nothing would loop forever.
        if (n <= 0 || static_cast<std::uint64_t>(n) > size) return false;
        bytes += n;
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}

// 1: all read; 0: the stream ended first; -1: a stream error.
int readAll(const clap::InputStream* stream, unsigned char* bytes, std::uint64_t size) {
    while (size > 0) {
        const std::int64_t n = stream->read(stream, bytes, size);
        if (n == 0) return 0;
        if (n < 0 || static_cast<std::uint64_t>(n) > size) return -1;
        bytes += n;
        size -= static_cast<std::uint64_t>(n);
    }
    return 1;
}

std::uint64_t littleEndian(const unsigned char* bytes, int count) {
    std::uint64_t v = 0;
    // Builds from the last byte down, so bytes[0] lands lowest: {0x10, 0, 0, 0} with count 4 gives
    // 16.
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | bytes[i];
    return v;
}

void putLittleEndian(unsigned char* bytes, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i, v >>= 8) bytes[i] = static_cast<unsigned char>(v & 0xFF);
}

}  // namespace

void ClapState_c::header(unsigned char* bytes, std::uint64_t size) {
    std::memcpy(bytes, kMagic, 4);
    putLittleEndian(bytes + 4, kVersion, 4);
    putLittleEndian(bytes + 8, size, 8);
}

bool ClapState_c::write(const clap::OutputStream* stream, const void* chunk, std::uint64_t size) {
    if (stream == nullptr || stream->write == nullptr || chunk == nullptr || size == 0 || size > kMaxChunkBytes)
        return false;
    unsigned char head[kHeaderBytes];
    header(head, size);
    return writeAll(stream, head, kHeaderBytes) && writeAll(stream, static_cast<const unsigned char*>(chunk), size);
}

bool ClapState_c::read(const clap::InputStream* stream, std::vector<unsigned char>& chunk, std::string& error) {
    chunk.clear();
    if (stream == nullptr || stream->read == nullptr) {
        error = "no stream";
        return false;
    }
    unsigned char head[kHeaderBytes];
    const int got = readAll(stream, head, kHeaderBytes);
    if (got <= 0) {
        error = got == 0 ? "the state is shorter than its header" : "the stream failed";
        return false;
    }
    if (std::memcmp(head, kMagic, 4) != 0) {
        error = "not a state of this plug-in";
        return false;
    }
    const std::uint64_t version = littleEndian(head + 4, 4);
    // Version 0 is never written, so it is refused along with anything above kVersion.
    if (version == 0 || version > kVersion) {
        error = "a state of a later version (" + std::to_string(version) + ")";
        return false;
    }
    const std::uint64_t size = littleEndian(head + 8, 8);
    // Checking before resize keeps a corrupt header from allocating more than kMaxChunkBytes (64
    // MiB).
    if (size == 0 || size > kMaxChunkBytes) {
        error = "a chunk size out of range";
        return false;
    }
    chunk.resize(static_cast<std::size_t>(size));
    const int body = readAll(stream, chunk.data(), size);
    if (body <= 0) {
        error = body == 0 ? "the state is cut short" : "the stream failed";
        // Cleared so that no caller is left holding a partly filled chunk.
        chunk.clear();
        return false;
    }
    return true;
}
