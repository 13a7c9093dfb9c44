#include "tools/host/ChunkFile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kFxpHeaderBytes = 60;
constexpr std::size_t kFxpNameOffset = 28;
constexpr std::size_t kFxpNameBytes = 28;
constexpr std::size_t kFxpSizeOffset = 56;

unsigned long bigEndianWord(const unsigned char* p) {
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | static_cast<unsigned long>(p[3]);
}

}  // namespace

bool ChunkFile_c::read(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot be opened";
        return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size > 0 && size <= kMaxBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    if (!ok) {
        bytes.clear();
        error = path + (size == 0 ? ": the file is empty" : size > kMaxBytes ? ": the file is too large" : ": cannot be read");
    }
    return ok;
}

bool ChunkFile_c::write(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) {
        error = part + ": cannot be created";
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(part.c_str());
        error = path + ": cannot be written";
    }
    return ok;
}

bool ChunkFile_c::readFxp(const std::string& path, std::vector<unsigned char>& chunk, std::string& name,
                          std::string& error) {
    chunk.clear();
    name.clear();
    std::vector<unsigned char> file;
    if (!read(path, file, error)) return false;
    if (file.size() < kFxpHeaderBytes || std::memcmp(file.data(), "CcnK", 4) != 0 ||
        std::memcmp(file.data() + 8, "FPCh", 4) != 0) {
        error = path + ": not an .fxp preset file with an opaque chunk (\"CcnK\" ... \"FPCh\")";
        return false;
    }
    const unsigned long size = bigEndianWord(file.data() + kFxpSizeOffset);
    if (size == 0 || size > file.size() - kFxpHeaderBytes) {
        error = path + ": the chunk size " + std::to_string(size) + " does not fit the file";
        return false;
    }
    const char* field = reinterpret_cast<const char*>(file.data() + kFxpNameOffset);
    name.assign(field, strnlen(field, kFxpNameBytes));
    chunk.assign(file.begin() + kFxpHeaderBytes, file.begin() + static_cast<long>(kFxpHeaderBytes + size));
    return true;
}
