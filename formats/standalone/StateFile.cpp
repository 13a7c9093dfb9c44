/*
 * Reads and writes the standalone program's state file, a big-endian VST bank container around the
 * synth's chunk, and reads the sound out of preset files. Writing builds the whole file in memory
 * with bankBytes, writes it to a temporary file beside the target, syncs it, renames it over the
 * target and then syncs the folder. Reading loads the whole file through readWhole, which caps its
 * size before allocating, then checks the container with parseBank. Errors come back as plain
 * sentences built from the path and strerror, and keepAside moves a bad state out of the way
 * before a later write replaces it.
 */
#include "formats/standalone/StateFile.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SettingsStore.h"
#include "presets/ChunkFormat.h"
#include "presets/FxpFile.h"

namespace {

// "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives "."; makeFolder ends its recursion
// because "/" and "." map to themselves.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool readWhole(const std::string& path, std::vector<unsigned char>& bytes, int& error, std::size_t limit) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return false;
    }
    // Directories, devices and pipes are refused before any read. A directory gets EISDIR so the
    // message reads naturally, anything else EINVAL.
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    // The size is checked before resize, so an oversized file is never allocated.
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        error = EFBIG;
        ::close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted read is retried. A return of 0 before the expected size means the file
        // shrank after fstat, which is reported as EIO.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero return counts as failure so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string reason(int error) { return std::strerror(error); }

// The largest file either reader takes: a bank chunk the synth could hand out, and its header.
constexpr std::size_t kLargestFile = static_cast<std::size_t>(ChunkFormat_c::kChunkBufferSize) + 1024;

}  // namespace

std::string StateFile_c::pathIn(const std::string& folder, const std::string& clientName) {
    // With client "Zelka" or "" the name is /cfg/zelka-standalone.fxb; "Bass/2" gives
    // /cfg/zelka-standalone-Bass_2.fxb, so the name cannot add a folder level.
    if (clientName == "Zelka" || clientName.empty()) return folder + "/" + kFileName;
    std::string name = clientName;
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return folder + "/zelka-standalone-" + name + ".fxb";
}

std::string StateFile_c::settingsFolder() { return folderOf(SettingsStore_c::morvane().userFile()); }

bool StateFile_c::makeFolder(const std::string& folder, std::string& error) {
    if (folder.empty()) {
        error = "no folder";
        return false;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = folder + " is a file, not a folder";
        return false;
    }
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolder(parent, error)) return false;
    // New folders get mode 0700. EEXIST is accepted when the path has become a directory since the
    // stat.
    if (::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return true;
    error = "cannot make the folder " + folder + ": " + reason(errno);
    return false;
}

std::vector<unsigned char> StateFile_c::bankBytes(const void* chunk, int size, std::uint32_t pluginVersion,
                                                  int programCount) {
    // The vector starts zeroed, which leaves the unused bytes 28 to 155 at zero.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(kBankHeaderBytes) + static_cast<std::size_t>(size), 0);
    unsigned char* h = bytes.data();
    std::memcpy(h, "CcnK", 4);
    // The size field counts everything after itself: a 1000-byte chunk makes a 1160-byte file and
    // stores 1152 here.
    FxpFile_c::putBigEndian(h, 4, static_cast<std::uint32_t>(bytes.size() - 8));
    std::memcpy(h + 8, "FBCh", 4);
    FxpFile_c::putBigEndian(h, 12, 1);
    FxpFile_c::putBigEndian(h, 16, FxpFile_c::kUniqueId);
    FxpFile_c::putBigEndian(h, 20, pluginVersion);
    FxpFile_c::putBigEndian(h, 24, static_cast<std::uint32_t>(programCount));
    FxpFile_c::putBigEndian(h, 156, static_cast<std::uint32_t>(size));
    if (size > 0) std::memcpy(h + kBankHeaderBytes, chunk, static_cast<std::size_t>(size));
    return bytes;
}

bool StateFile_c::parseBank(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& chunk,
                            std::string& error) {
    chunk.clear();
    const unsigned char* b = bytes.data();
    if (bytes.size() < static_cast<std::size_t>(kBankHeaderBytes) || std::memcmp(b, "CcnK", 4) != 0 ||
        std::memcmp(b + 8, "FBCh", 4) != 0) {
        error = "it is not a bank file of ours";
        return false;
    }
    if (!FxpFile_c::isAcceptedId(FxpFile_c::bigEndianAt(b, 16), FxpFile_c::kAcceptedIds)) {
        error = "it belongs to another instrument";
        return false;
    }
    const std::uint32_t size = FxpFile_c::bigEndianAt(b, 156);
    // bytes.size() is at least 160 here, so the subtraction cannot wrap. Bytes after the chunk are
    // ignored.
    if (size == 0 || size > static_cast<std::uint32_t>(ChunkFormat_c::kChunkBufferSize) ||
        size > bytes.size() - static_cast<std::size_t>(kBankHeaderBytes)) {
        error = "it is cut short or damaged";
        return false;
    }
    chunk.assign(b + kBankHeaderBytes, b + kBankHeaderBytes + size);
    return true;
}

bool StateFile_c::writeBank(const std::string& path, const void* chunk, int size, std::uint32_t pluginVersion,
                            int programCount, std::string& error) {
    if (chunk == nullptr || size <= 0) {
        error = "the synth handed out no state to save";
        return false;
    }
    const std::string folder = folderOf(path);
    if (!makeFolder(folder, error)) return false;
    const std::vector<unsigned char> bytes = bankBytes(chunk, size, pluginVersion, programCount);
    std::string temporary = path + ".tmp-XXXXXX";
    // mkostemp rewrites the XXXXXX in temporary in place and creates the file exclusively, so the
    // string then names the file to rename or remove.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write in " + folder + ": " + reason(errno);
        return false;
    }
    // fsync before rename puts the data on disk before the new name can point at it. errno is
    // captured here, before close can change it, and a close failure counts only when everything
    // before it succeeded.
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    // On any failure the temporary file is removed and the target keeps its old contents. EIO is
    // reported when errno gave nothing, as when write returned 0.
    if (!ok) {
        ::unlink(temporary.c_str());
        error = "cannot write " + path + ": " + reason(failure != 0 ? failure : EIO);
        return false;
    }
    // Syncing the folder makes the rename itself durable. Whether this open or sync succeeds does
    // not change the result, since the file is already in place.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool StateFile_c::readBank(const std::string& path, std::vector<unsigned char>& chunk, bool& missing,
                           std::string& error) {
    missing = false;
    std::vector<unsigned char> bytes;
    int failure = 0;
    if (!readWhole(path, bytes, failure, kLargestFile)) {
        // missing is true only for ENOENT. A file that exists but cannot be read (no permission, a
        // directory, too large) leaves it false, so the caller can tell a first start from a bad
        // state.
        missing = failure == ENOENT;
        error = "cannot read " + path + ": " + reason(failure);
        return false;
    }
    std::string why;
    if (!parseBank(bytes, chunk, why)) {
        error = path + " does not hold a Zelka state: " + why;
        return false;
    }
    return true;
}

std::string StateFile_c::keepAside(const std::string& path) {
    // Tries path.bad-<seconds>, then path.bad-<seconds>-1 up to -99 while a name is taken. lstat
    // counts even a dangling symbolic link as taken. A failed rename returns "" at once.
    const long long now = static_cast<long long>(std::time(nullptr));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string aside = path + ".bad-" + std::to_string(now);
        if (attempt > 0) aside += "-" + std::to_string(attempt);
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
        return {};
    }
    return {};
}

bool StateFile_c::readPreset(const std::string& path, std::vector<unsigned char>& sound, std::string& error) {
    sound.clear();
    std::vector<unsigned char> bytes;
    int failure = 0;
    if (!readWhole(path, bytes, failure, kLargestFile)) {
        error = "cannot read " + path + ": " + reason(failure);
        return false;
    }
    const unsigned char* b = bytes.data();
    // Twelve bytes cover the magic word and the type at offset 8, the only fields read before the
    // type is known. The full header length is checked once the type is FPCh.
    if (bytes.size() < 12 || std::memcmp(b, "CcnK", 4) != 0) {
        error = path + " is not a preset file (.fxp)";
        return false;
    }
    if (std::memcmp(b + 8, "FBCh", 4) == 0 || std::memcmp(b + 8, "FxBk", 4) == 0) {
        error = path + " is a bank file (.fxb), not a preset (.fxp)";
        return false;
    }
    if (std::memcmp(b + 8, "FPCh", 4) != 0) {
        error = path + " holds a list of parameter values, not a Zelka sound";
        return false;
    }
    if (bytes.size() < static_cast<std::size_t>(FxpFile_c::kHeaderBytes)) {
        error = path + " is cut short";
        return false;
    }
    if (!FxpFile_c::isAcceptedId(FxpFile_c::bigEndianAt(b, 16), FxpFile_c::kAcceptedIds)) {
        error = path + " is a preset of another instrument";
        return false;
    }
    // A result of zero or below counts as a cut or damaged file. The sound is the bytes right
    // after the header.
    const int size = FxpFile_c::soundSizeFromHeader(b, static_cast<std::int64_t>(bytes.size()), FxpFile_c::kAcceptedIds);
    if (size <= 0) {
        error = path + " is cut short or damaged";
        return false;
    }
    sound.assign(b + FxpFile_c::kHeaderBytes, b + FxpFile_c::kHeaderBytes + size);
    return true;
}
