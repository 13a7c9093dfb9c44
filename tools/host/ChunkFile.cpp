/*
 * Reads and writes whole files of raw chunk bytes with stdio. It also takes the chunk and program
 * name out of an .fxp file through VstPresetFile_c and refuses any other kind of preset. Each
 * function returns false with an error text naming the path.
 */
#include "tools/host/ChunkFile.h"

#include <cstdio>

#include "tools/host/VstPresetFile.h"

bool ChunkFile_c::read(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot be opened";
        return false;
    }
    // The size comes from seeking to the end; a failed ftell gives -1, which fails the size > 0
    // test.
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
        // The reason follows size: 0 is empty, above kMaxBytes is too large, and anything else,
        // including -1 from a failed seek, is unreadable.
        error = path + (size == 0 ? ": the file is empty" : size > kMaxBytes ? ": the file is too large" : ": cannot be read");
    }
    return ok;
}

bool ChunkFile_c::write(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    // Bytes go to PATH.part first, and PATH is touched only by the rename after a complete write
    // and close; on failure the partial file is removed.
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) {
        error = part + ": cannot be created";
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a failed fwrite, and its result counts too, since buffered bytes are
    // written out on close.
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
    VstPresetFile_c file;
    if (!file.read(path, error)) return false;
    // Only the opaque-chunk program kind carries a chunk; the error names the kind found and its
    // magic.
    if (file.kind() != PresetKind::ProgramChunk) {
        error = path + ": a file of " + VstPresetFile_c::kindText(file.kind()) + " (\"" +
                VstPresetFile_c::kindMagic(file.kind()) + "\"), not a program chunk (\"FPCh\")";
        return false;
    }
    chunk = file.chunk();
    name = file.name();
    return true;
}
