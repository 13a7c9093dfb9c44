// Path rules and whole-file access for the preset and module files.
//
// Paths are written with '/'. When a path is split, '/', '\' and ':' all count as separators, so a
// path stored by a project made on Windows ("C:\...\ZelkaFREE\Init.fxp") still splits into its
// folders and file name. A path is absolute when it starts with '/'. Paths are limited to 318
// characters: longer ones are refused by every file operation.
//
// Threads: UI/host thread (file I/O; never the audio thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Tool.h"

class Disk_c : public Tool_c {
public:
    static constexpr int kMaxPath = 318;         // characters of a path the file operations take
    static constexpr int kMaxJoined = 317;       // longest result of join
    static constexpr char kSeparator = '/';

    static bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
    static bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }
    // Everything before the last separator; "/" for a path directly below the root; "" without one.
    static std::string folderOf(const std::string& path);
    // Everything after the last separator (the whole path without one).
    static std::string lastComponent(const std::string& path);
    // The name cut at its last '.' (a name without '.' is returned whole).
    static std::string withoutExtension(const std::string& name);
    // The text after the last '.' of the name ("" without one).
    static std::string extensionOf(const std::string& name);
    // folder + name, with one separator between them unless folder ends in one (an empty folder gives
    // name). False, and out unchanged, when the result would exceed 317 characters.
    static bool join(const std::string& folder, const std::string& name, std::string& out);
    // ASCII comparison without case: < 0, 0 or > 0.
    static int compareNoCase(const std::string& a, const std::string& b);
    static bool equalNoCase(const std::string& a, const std::string& b) { return compareNoCase(a, b) == 0; }

    static bool usablePath(const std::string& path) {
        return !path.empty() && static_cast<int>(path.size()) <= kMaxPath;
    }
    static bool isFile(const std::string& path);
    static bool isFolder(const std::string& path);

    // ---- One file open for reading. Refuses unusable paths and anything that is not a regular file.
    Disk_c() = default;
    ~Disk_c() override;
    Disk_c(const Disk_c&) = delete;
    Disk_c& operator=(const Disk_c&) = delete;
    bool openRead(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    std::int64_t fileSize() const { return size_; }
    // Reads exactly n bytes at offset; false when fewer are there (nothing is read past the file).
    bool readAt(std::int64_t offset, void* out, int n);

    // Replaces (or creates) the file with the bytes: written to a temporary file beside it and renamed
    // over it, so a failed write never leaves a half-written file in place of the old one.
    static bool writeWholeFile(const std::string& path, const void* bytes, int n);

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};
