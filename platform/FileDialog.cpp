#include "platform/FileDialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

extern char** environ;

namespace {

std::mutex runnerMutex;
FileDialog_c::Runner currentRunner;  // guarded by runnerMutex

bool findProgram(const char* name, std::string& path) {
    const char* envPath = std::getenv("PATH");
    const std::string all = envPath != nullptr ? envPath : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string candidate = all.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Runs a program, collects what it writes to its standard output and waits for it. True when it
// ran and exited with status 0.
bool runForOutput(const std::vector<std::string>& args, std::string& output) {
    output.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output.size() < 65536) output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The patterns with their upper-case forms too: file names on Linux keep their case.
std::vector<std::string> bothCases(const std::vector<std::string>& patterns) {
    std::vector<std::string> all;
    for (const std::string& p : patterns) {
        all.push_back(p);
        std::string upper = p;
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != p) all.push_back(upper);
    }
    return all;
}

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string text;
    for (const std::string& p : parts) {
        if (!text.empty()) text += separator;
        text += p;
    }
    return text;
}

bool desktopRunner(const FileDialog_c::Request& request, std::string& path) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0)) {
        std::fprintf(stderr, "Zelka: %s: no desktop for a file dialog\n", request.title.c_str());
        return false;
    }
    const std::vector<std::string> patterns = bothCases(request.patterns);
    std::string start = request.startFolder;
    if (!start.empty() && start.back() != '/') start += '/';
    std::string program;
    std::vector<std::string> args;
    if (findProgram("zenity", program)) {
        args = {program, "--file-selection", "--title=" + request.title};
        if (request.mode == FileDialog_c::kSave) args.push_back("--save");
        if (request.mode == FileDialog_c::kFolder) args.push_back("--directory");
        if (!start.empty()) args.push_back("--filename=" + start);
        if (request.mode != FileDialog_c::kFolder && !patterns.empty()) {
            args.push_back("--file-filter=" + request.description + " | " + joined(patterns, ' '));
            args.push_back("--file-filter=All files | *");
        }
    } else if (findProgram("kdialog", program)) {
        args = {program, "--title", request.title};
        const std::string filter = joined(patterns, ' ') + "|" + request.description;
        const std::string where = start.empty() ? std::string(".") : start;
        if (request.mode == FileDialog_c::kOpen) args.insert(args.end(), {"--getopenfilename", where, filter});
        else if (request.mode == FileDialog_c::kSave) args.insert(args.end(), {"--getsavefilename", where, filter});
        else args.insert(args.end(), {"--getexistingdirectory", where});
    } else {
        std::fprintf(stderr, "Zelka: %s: no file dialog program (zenity or kdialog) found\n", request.title.c_str());
        return false;
    }
    std::string output;
    if (!runForOutput(args, output)) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty() || output.find('\n') != std::string::npos) return false;
    path = output;
    return true;
}

bool deliver(const FileDialog_c::Request& request, std::string& path) {
    FileDialog_c::Runner runner;
    {
        std::lock_guard<std::mutex> guard(runnerMutex);
        runner = currentRunner;
    }
    return runner ? runner(request, path) : desktopRunner(request, path);
}

std::string folderOf(const std::string& path) {
    const std::size_t k = path.rfind('/');
    if (k == std::string::npos) return std::string();
    return k == 0 ? std::string("/") : path.substr(0, k);
}

bool exists(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

FileDialog_c::Runner FileDialog_c::setRunner(Runner runner) {
    std::lock_guard<std::mutex> guard(runnerMutex);
    Runner previous = std::move(currentRunner);
    currentRunner = std::move(runner);
    return previous;
}

FileDialog_c::FileDialog_c() = default;

FileDialog_c::~FileDialog_c() {
    if (!rememberedFolder_.empty() && !registryName_.empty())
        SettingsStore_c::morvane().write(registryName_.c_str(), rememberedFolder_);
}

void FileDialog_c::setFilter(const std::string& description, const std::string& pattern) {
    description_ = description;
    patterns_.assign(1, pattern);
}

std::string FileDialog_c::filterText() const {
    std::string text = description_;
    text += '\0';
    text += joined(patterns_, ';');
    text += '\0';
    return text;
}

std::string FileDialog_c::run() {
    result_.clear();
    std::string stored;
    if (SettingsStore_c::morvane().read(registryName_.c_str(), stored) && static_cast<int>(stored.size()) <= kMaxPath)
        rememberedFolder_ = stored;
    Request request;
    request.mode = mode_;
    request.title = title_;
    request.description = description_;
    request.patterns = patterns_;
    request.startFolder = rememberedFolder_;
    std::string path;
    if (!deliver(request, path) || path.empty()) return result_;
    if (mode_ == kSave) {
        // The default extension: the first pattern without its "*.".
        const std::string first = patterns_.empty() ? std::string() : patterns_[0];
        const std::size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (first.size() > 2 && first.compare(0, 2, "*.") == 0 && first.find('*', 2) == std::string::npos &&
            name.find('.') == std::string::npos)
            path += first.substr(1);
        if (exists(path) && !platform::askYesNo(kOverwriteQuestion, title_.c_str())) return result_;
    }
    if (static_cast<int>(path.size()) > kMaxPath) return result_;
    rememberedFolder_ = mode_ == kFolder ? path : folderOf(path);
    if (!rememberedFolder_.empty() && !registryName_.empty())
        SettingsStore_c::morvane().write(registryName_.c_str(), rememberedFolder_);
    result_ = path;
    return result_;
}
