/*
 * Keeps named text values in a per-user file with machine-wide fallback files, all located from
 * the environment at each call. Reads parse the whole file and take the first entry whose name
 * matches without regard to ASCII case. Writes and removals go through change. It holds the
 * process mutex and then an flock on a lock file beside the configured path. It then reads and
 * parses the current file, edits the entry list and rewrites the file through a temporary file and
 * a rename. A file that parses with errors is first kept as a backup, then rewritten with only its
 * readable lines.
 */
#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/AudioThread.h"

namespace {

// Larger files are not ours; they are read no further and count as damaged.
constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;

// One mutex for every store in the process: flock alone would also separate two instances, but the
// mutex keeps the read-modify-write of threads in one process strictly one after the other.
std::mutex& processMutex() {
    // A function-local static is built on its first use, so a store used during another file's
    // static initialisation still finds the mutex constructed.
    static std::mutex m;
    return m;
}

std::string environment(const char* name) {
    // An unset variable and one set to the empty string both give an empty result, which callers
    // treat alike.
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string homeFolder() {
    // HOME wins over the password database; when both fail, the empty result makes userFile empty,
    // so writes fail and reads find nothing.
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    struct passwd pw;
    struct passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result != nullptr && pw.pw_dir != nullptr) {
        return pw.pw_dir;
    }
    return std::string();
}

// Only A to Z are folded, so the bytes of UTF-8 sequences compare exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// Reads the whole file. exists tells whether there was a file; damaged is set for a file that is too
// large or not a regular file. False only when an existing file could not be read.
bool readFile(const std::string& path, std::string& text, bool& exists, bool& damaged) {
    text.clear();
    exists = false;
    damaged = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file, or a missing folder on the way, is no error and reads as an absent file; any
    // other open failure returns false with exists still false.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
    exists = true;
    struct stat st;
    // A folder or device at the path counts as damaged and is never read; change then writes
    // nothing because false is returned.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        damaged = true;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        // Example: with 100 bytes left below the cap and 65536 more arriving, only 100 are
        // appended, the text ends exactly at the cap and the file is marked damaged.
        if (text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
            text.append(buffer, kMaxFileBytes - text.size());
            damaged = true;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop continues from where it stopped; an
    // interrupted call is retried.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    // Example: "/a/b/c" gives "/a/b", a bare name gives "." and "/x" gives "/".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates the folder and its parents (mode for the ones it creates).
bool makeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = folderOf(folder);
    // Example: for /home/u/.config/X with only /home/u present, the recursion climbs to /home/u,
    // then creates .config and X, each with mode 0700.
    if (parent != folder && !makeFolders(parent)) return false;
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    // mkdir losing a race to another process gives EEXIST, which counts as success once the name
    // is confirmed to be a folder.
    return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A settings file that is a symbolic link (kept by a dotfile manager, say) is replaced at its target.
std::string resolveTarget(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself; when realpath fails, as for a link whose target is missing,
    // the link path is used and the rename then replaces the link.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    }
    return path;
}

// Keeps the damaged file under a new name: a hard link when possible, else a copy.
bool keepBackup(const std::string& path, const std::string& text) {
    const long long now = static_cast<long long>(std::time(nullptr));
    // Names are path.bad-<seconds>, then path.bad-<seconds>-1 up to -99, so a second damaged file
    // in the same second still gets its own backup.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string backup = path + ".bad-" + std::to_string(now);
        if (attempt > 0) backup += "-" + std::to_string(attempt);
        // A hard link keeps the exact bytes without copying; on any failure other than a taken
        // name, the loaded text is written to a new file instead.
        if (::link(path.c_str(), backup.c_str()) == 0) return true;
        if (errno == EEXIST) continue;
        const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
        ::close(fd);
        return ok;
    }
    return false;
}

bool replaceFile(const std::string& path, const std::string& text) {
    // The temporary file sits in the same folder, so rename stays within one file system and swaps
    // the content in one step; mkostemp replaces the X's with a unique suffix.
    std::string pattern = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    // close can report a delayed write error, so its result joins ok; on any failure the temporary
    // file is removed and the old file stays as it was.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(pattern.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; failing to open or sync it does not fail
    // the write, since the new file is already in place.
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Names escape '=' because parse ends a name at the first unescaped '='; everything after that
// point is value, so values keep '=' as it is.
void appendEscaped(std::string& out, const std::string& text, bool isName) {
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            case '=':
                if (isName) out += "\\=";
                else out += c;
                break;
            default: out += c; break;
        }
    }
}

// Decodes one escaped field from line[pos]; stops at an unescaped '=' when stopAtEquals.
bool unescape(const std::string& line, std::size_t& pos, bool stopAtEquals, std::string& out) {
    // Example: from "a\=b=c\nd" a name pass stops at pos 4 with "a=b", and a value pass from pos 5
    // gives "c", a newline and "d".
    out.clear();
    while (pos < line.size()) {
        const char c = line[pos];
        if (c == '=' && stopAtEquals) return true;
        // A raw zero byte, a lone trailing backslash or an unknown escape makes the line damaged.
        if (c == '\0') return false;
        if (c != '\\') {
            out += c;
            ++pos;
            continue;
        }
        if (pos + 1 >= line.size()) return false;
        switch (line[pos + 1]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case '0': out += '\0'; break;
            case '=': out += '='; break;
            default: return false;
        }
        pos += 2;
    }
    // A value runs to the end of the line, while a name that meets no '=' makes the line damaged.
    return !stopAtEquals;  // a name must end at '='
}

}  // namespace

SettingsStore_c::SettingsStore_c(const char* key) {
    std::string k = key != nullptr ? key : "";
    const std::size_t cut = k.find_last_of("\\/");
    folderName_ = cut == std::string::npos ? k : k.substr(cut + 1);
    // Only the text after the last slash or backslash names the folder, so "Software\X" gives "X";
    // an empty, "." or ".." name is replaced by the default folder name.
    if (folderName_.empty() || folderName_ == "." || folderName_ == "..") folderName_ = "Morvane";
}

// Explicit files bypass the environment; userFile and systemFiles return them as given.
SettingsStore_c::SettingsStore_c(std::string userFile, std::vector<std::string> systemFiles)
    : explicitFiles_(true), userFile_(std::move(userFile)), systemFiles_(std::move(systemFiles)) {}

SettingsStore_c& SettingsStore_c::morvane() {
    static SettingsStore_c store("Software\\Morvane");
    return store;
}

std::string SettingsStore_c::userFile() const {
    if (explicitFiles_) return userFile_;
    std::string base = environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated like an unset one, falling back to HOME/.config.
    if (base.empty() || base[0] != '/') {
        const std::string home = homeFolder();
        if (home.empty()) return std::string();
        base = home + "/.config";
    }
    return base + "/" + folderName_ + "/settings.conf";
}

std::vector<std::string> SettingsStore_c::systemFiles() const {
    if (explicitFiles_) return systemFiles_;
    std::string dirs = environment("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    std::vector<std::string> files;
    std::size_t start = 0;
    // Using <= lets a trailing ':' give one last empty entry, which is skipped; "/a:rel::/b" gives
    // files under /a and /b only, in that order.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') files.push_back(dir + "/" + folderName_ + "/settings.conf");
        start = end + 1;
    }
    return files;
}

// Each line stands alone: a damaged line is skipped and only clears clean, so later good lines
// still count.
bool SettingsStore_c::parse(const std::string& text, std::vector<Entry>& entries) {
    entries.clear();
    bool clean = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // One trailing '\r' is dropped, so CRLF line ends parse like LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a '#' in the first column starts a comment; a '#' later in the line is ordinary
        // text.
        if (line.empty() || line[0] == '#') continue;
        Entry entry;
        std::size_t pos = 0;
        // An empty name, as in "=x", is damaged too.
        if (!unescape(line, pos, true, entry.name) || entry.name.empty()) {
            clean = false;
            continue;
        }
        ++pos;  // the '='
        if (!unescape(line, pos, false, entry.value)) {
            clean = false;
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return clean;
}

std::string SettingsStore_c::format(const std::vector<Entry>& entries) {
    // The header is a comment line, so parsing formatted text gives back the same entries.
    std::string out = "# Morvane settings: one name=value per line; \\\\ \\n \\r \\0 \\= are escapes.\n";
    for (const Entry& e : entries) {
        appendEscaped(out, e.name, true);
        out += '=';
        appendEscaped(out, e.value, false);
        out += '\n';
    }
    return out;
}

namespace {

// Read errors and damaged lines are ignored here: whatever parsed is searched, and the first
// matching line wins over later duplicates.
bool findIn(const std::string& path, const char* name, std::string& value) {
    if (path.empty()) return false;
    std::string text;
    bool exists = false;
    bool damaged = false;
    readFile(path, text, exists, damaged);
    if (!exists || text.empty()) return false;
    std::vector<SettingsStore_c::Entry> entries;
    SettingsStore_c::parse(text, entries);
    for (const SettingsStore_c::Entry& e : entries) {
        if (sameName(e.name, name)) {
            value = e.value;
            return true;
        }
    }
    return false;
}

}  // namespace

bool SettingsStore_c::readUser(const char* name, std::string& value) const {
    if (name == nullptr || name[0] == 0 || platform::refuseOnAudioThread("reading the settings")) return false;
    return findIn(userFile(), name, value);
}

bool SettingsStore_c::read(const char* name, std::string& value) const {
    if (name == nullptr || name[0] == 0 || platform::refuseOnAudioThread("reading the settings")) return false;
    // The user file comes first, then each fallback in order; the first file that has the name
    // decides, even when its value is empty.
    if (findIn(userFile(), name, value)) return true;
    for (const std::string& f : systemFiles()) {
        if (findIn(f, name, value)) return true;
    }
    return false;
}

bool SettingsStore_c::write(const char* name, const std::string& value) const { return change(name, &value); }

// A null value tells change to drop every entry of that name.
bool SettingsStore_c::remove(const char* name) const { return change(name, nullptr); }

bool SettingsStore_c::change(const char* name, const std::string* value) const {
    if (name == nullptr || name[0] == 0 || platform::refuseOnAudioThread("writing the settings")) return false;
    const std::string configured = userFile();
    if (configured.empty()) return false;
    // The mutex stays held until after the flock is released, so threads of this process queue on
    // the mutex, not on the file lock.
    std::lock_guard<std::mutex> guard(processMutex());
    if (!makeFolders(folderOf(configured))) return false;

    // The lock file sits beside the configured name, so every writer agrees on it even when the
    // settings file itself is a link.
    const std::string lockPath = configured + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return false;
    // flock waits until every other holder lets go; a signal only restarts the wait.
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(lockFd);
            return false;
        }
    }

    // Reading and replacing go to the link's target, so the rename swaps the target's content and
    // the link itself stays.
    const std::string path = resolveTarget(configured);
    bool ok = false;
    std::string text;
    bool exists = false;
    bool damaged = false;
    // A read error or a path that is not a regular file leaves ok false and the file untouched.
    if (readFile(path, text, exists, damaged)) {
        std::vector<Entry> entries;
        if (!parse(text, entries)) damaged = true;
        // A damaged file is kept before it is replaced; without a backup it is left alone.
        if (!exists || !damaged || keepBackup(path, text)) {
            bool found = false;
            // A damaged file counts as changed, so it is rewritten with only its readable lines
            // even when the value already matches.
            bool changed = damaged;
            std::vector<Entry> kept;
            kept.reserve(entries.size() + 1);
            for (Entry& e : entries) {
                if (sameName(e.name, name)) {
                    // Example: with entries a=1 and A=2, writing "a" as 3 keeps a=3 in the first
                    // place and drops A=2; a removal drops both.
                    const bool drop = found || value == nullptr;  // duplicates go; the first keeps its place
                    found = true;
                    if (drop) {
                        changed = true;
                        continue;
                    }
                    changed = changed || e.value != *value;
                    e.value = *value;
                }
                kept.push_back(std::move(e));
            }
            if (value != nullptr && !found) {
                kept.push_back(Entry{name, *value});
                changed = true;
            }
            // An unchanged file is not rewritten, so its content and times stay as they were and
            // no rename happens.
            if (!changed) {
                ok = true;  // the file already says so: it is not written again
            } else {
                ok = replaceFile(path, format(kept));
            }
        }
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return ok;
}
