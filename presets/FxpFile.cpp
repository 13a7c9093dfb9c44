/*
 * Reads and writes preset files made of a fixed header followed by the raw sound bytes, with every
 * header number stored big-endian. write builds the header with writeHeader, appends the sound and
 * hands the buffer to Disk_c::writeWholeFile. read opens the file and reads the header, lets
 * soundSizeFromHeader check the id and the size against the file, then reads exactly that many
 * bytes.
 */
#include "presets/FxpFile.h"

#include <cstring>
#include <new>

#include "presets/Disk.h"

std::uint32_t FxpFile_c::bigEndianAt(const unsigned char* bytes, int offset) {
    // The bytes 00 00 01 02 give 258.
    return (static_cast<std::uint32_t>(bytes[offset]) << 24) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 8) | static_cast<std::uint32_t>(bytes[offset + 3]);
}

void FxpFile_c::putBigEndian(unsigned char* bytes, int offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

bool FxpFile_c::isAcceptedId(std::uint32_t id, const char* acceptedIds) {
    if (acceptedIds == nullptr) return false;
    const std::size_t length = std::strlen(acceptedIds);
    // acceptedIds holds four-character ids with one separator character between them, hence the
    // step of five; a trailing partial id is ignored.
    for (std::size_t at = 0; at + 4 <= length; at += 5) {
        const auto* t = reinterpret_cast<const unsigned char*>(acceptedIds + at);
        const std::uint32_t big = bigEndianAt(t, 0);
        const std::uint32_t little = (static_cast<std::uint32_t>(t[3]) << 24) | (static_cast<std::uint32_t>(t[2]) << 16) |
                                     (static_cast<std::uint32_t>(t[1]) << 8) | static_cast<std::uint32_t>(t[0]);
        // Each id matches in either byte order, so "ABCD" is accepted whether the file stores it
        // as written or reversed.
        if (id == big || id == little) return true;
    }
    return false;
}

void FxpFile_c::writeHeader(unsigned char* header, const char* programName, int soundSize, std::uint32_t uniqueId) {
    // Zeroing first leaves every unwritten byte, including the name's padding, at zero.
    std::memset(header, 0, kHeaderBytes);
    std::memcpy(header, "CcnK", 4);
    std::memcpy(header + 8, "FPCh", 4);
    putBigEndian(header, 12, 1);
    putBigEndian(header, 16, uniqueId);
    putBigEndian(header, 20, 1);
    putBigEndian(header, 24, 1);
    if (programName != nullptr) {
        std::size_t n = std::strlen(programName);
        // Longer names are cut to kNameBytes, and a name of exactly that length gets no
        // terminating zero.
        if (n > static_cast<std::size_t>(kNameBytes)) n = kNameBytes;
        std::memcpy(header + 28, programName, n);
    }
    putBigEndian(header, 56, static_cast<std::uint32_t>(soundSize));
}

int FxpFile_c::soundSizeFromHeader(const unsigned char* header, std::int64_t fileSize, const char* acceptedIds) {
    if (header == nullptr || fileSize < kHeaderBytes) return 0;
    if (!isAcceptedId(bigEndianAt(header, 16), acceptedIds)) return 0;
    // Read as signed, so a size with the top bit set is negative and refused.
    const auto size = static_cast<std::int32_t>(bigEndianAt(header, 56));
    // The sound must fit in the file after the header; returning 0 means the header is rejected.
    if (size <= 0 || size > kMaxSoundBytes || size > fileSize - kHeaderBytes) return 0;
    return size;
}

bool FxpFile_c::write(const std::string& path, const char* programName, const void* sound, int soundSize) {
    if (sound == nullptr || soundSize <= 0 || soundSize > kMaxSoundBytes) return false;
    // The nothrow form turns a failed allocation into a false return instead of an exception.
    unsigned char* bytes = new (std::nothrow) unsigned char[static_cast<std::size_t>(kHeaderBytes + soundSize)];
    if (bytes == nullptr) return false;
    writeHeader(bytes, programName, soundSize);
    std::memcpy(bytes + kHeaderBytes, sound, static_cast<std::size_t>(soundSize));
    const bool ok = Disk_c::writeWholeFile(path, bytes, kHeaderBytes + soundSize);
    delete[] bytes;
    return ok;
}

int FxpFile_c::read(const std::string& path, std::vector<unsigned char>& sound, const char* acceptedIds) {
    // Cleared first so any failure leaves sound empty; file closes itself when it goes out of
    // scope.
    sound.clear();
    Disk_c file;
    if (!file.openRead(path)) return 0;
    unsigned char header[kHeaderBytes];
    if (!file.readAt(0, header, kHeaderBytes)) return 0;
    const int n = soundSizeFromHeader(header, file.fileSize(), acceptedIds);
    if (n <= 0) return 0;
    sound.resize(static_cast<std::size_t>(n));
    if (!file.readAt(kHeaderBytes, sound.data(), n)) {
        sound.clear();
        return 0;
    }
    return n;
}
