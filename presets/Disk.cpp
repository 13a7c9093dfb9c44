/*
 * Splits and joins paths treating '/', '\\' and ':' all as separators, compares names without
 * ASCII case, and wraps POSIX calls for reading one open file and for replacing a whole file. A
 * Disk_c object holds one read-only descriptor plus the size taken when it was opened, so readAt
 * only works after a successful openRead; close and the destructor release it. Operations that
 * touch the disk check usablePath first, and opening or writing refuses to run on the audio
 * thread.
 */
#include "presets/Disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/AudioThread.h"

namespace {

// Scans from the end and returns the index of the last separator, or -1; the signed index lets an
// empty path skip the loop and give -1.
int lastSeparator(const std::string& path) {
    for (int i = static_cast<int>(path.size()) - 1; i >= 0; --i) {
        if (Disk_c::isSeparator(path[static_cast<std::size_t>(i)])) return i;
    }
    return -1;
}

// ASCII only and independent of the locale: any byte outside 'A'..'Z' comes back unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Disk_c::folderOf(const std::string& path) {
    const int k = lastSeparator(path);
    if (k < 0) return std::string();
    // For "/Init.fxp" k is 0, so the result is "/" rather than an empty string.
    if (k == 0) return std::string(1, path[0]);  // the root keeps its separator
    return path.substr(0, static_cast<std::size_t>(k));
}

std::string Disk_c::lastComponent(const std::string& path) {
    const int k = lastSeparator(path);
    // A path ending in a separator gives an empty name.
    return k < 0 ? path : path.substr(static_cast<std::size_t>(k) + 1);
}

std::string Disk_c::withoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Disk_c::extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool Disk_c::join(const std::string& folder, const std::string& name, std::string& out) {
    std::string result;
    if (folder.empty()) result = name;
    else if (isSeparator(folder.back())) result = folder + name;
    else result = folder + kSeparator + name;
    // The result is built in a local first, so out keeps its old text when this fails.
    if (static_cast<int>(result.size()) > kMaxJoined) return false;
    out = result;
    return true;
}

int Disk_c::compareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(lower(b[i]));
        // Bytes are compared as unsigned after lowering, so "ab" against "AC" gives -1 at index 1.
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // When one string is a prefix of the other the shorter sorts first: "ab" against "ABC" gives
    // -1.
    return a.size() < b.size() ? -1 : 1;
}

bool Disk_c::isFile(const std::string& path) {
    struct stat st {};
    return usablePath(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Disk_c::isFolder(const std::string& path) {
    struct stat st {};
    return usablePath(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Disk_c::~Disk_c() { close(); }

bool Disk_c::openRead(const std::string& path) {
    // Closing first means a failed open leaves the object closed rather than still holding the
    // previous file.
    close();
    if (!usablePath(path) || platform::refuseOnAudioThread("opening a file")) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // fstat on the descriptor checks the file that was actually opened, so a folder or device is
    // rejected; the size taken here bounds every later readAt.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::int64_t>(st.st_size);
    return true;
}

void Disk_c::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool Disk_c::readAt(std::int64_t offset, void* out, int n) {
    if (fd_ < 0 || out == nullptr || n < 0 || offset < 0) return false;
    // Written as n > size_ - offset so the bound check cannot overflow offset + n.
    if (offset > size_ || static_cast<std::int64_t>(n) > size_ - offset) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    int done = 0;
    while (done < n) {
        // pread reads at the given offset without moving a shared file position; the loop repeats
        // until all n bytes have arrived.
        const ssize_t got = ::pread(fd_, bytes + done, static_cast<std::size_t>(n - done), offset + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // the file shrank meanwhile, or an error
        done += static_cast<int>(got);
    }
    return true;
}

bool Disk_c::writeWholeFile(const std::string& path, const void* bytes, int n) {
    if (platform::refuseOnAudioThread("writing a file")) return false;
    if (!usablePath(path) || n < 0 || (n > 0 && bytes == nullptr) || isFolder(path)) return false;
    // A name of our own beside the target; created with O_EXCL so that the process's umask gives it
    // the usual permissions.
    static std::atomic<unsigned> counter{0};
    // The process id and a per-process counter keep concurrent writes of the same target from
    // choosing the same temporary name; if the name exists anyway, O_EXCL makes the open fail and
    // the write returns false.
    const std::string temporary = path + ".tmp" + std::to_string(static_cast<long>(::getpid())) + "_" +
                                  std::to_string(counter.fetch_add(1));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const auto* p = static_cast<const unsigned char*>(bytes);
    bool ok = true;
    int done = 0;
    while (ok && done < n) {
        const ssize_t put = ::write(fd, p + done, static_cast<std::size_t>(n - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) ok = false;
        else done += static_cast<int>(put);
    }
    // The data is flushed before the rename, so the target's name never points at bytes still
    // unwritten.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    // rename replaces the target in one step, so readers see either the old file or the complete
    // new one.
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    // Any failure after the temporary was created removes it again.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}
