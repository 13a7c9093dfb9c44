/*
 * Runs one file dialog per start as a Session_c shared by whoever still waits for its answer.
 * start copies the dialog's settings and the stored folder into a new session, builds a Request,
 * and either asks an installed runner at once or spawns zenity or kdialog through startChild. The
 * answer goes to Session_c::chosen, which for saves adds the default extension and may ask the
 * overwrite question, then to finish, which stores the folder, records the result and hands it to
 * done. A process-wide table maps each owner to the X window its dialogs attach to.
 */
#include "platform/FileDialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/AudioThread.h"
#include "platform/ChildProcess.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

namespace {

std::mutex runnerMutex;
FileDialog_c::Runner currentRunner;  // guarded by runnerMutex

// The patterns with their upper-case forms too: file names on Linux keep their case.
std::vector<std::string> bothCases(const std::vector<std::string>& patterns) {
    std::vector<std::string> all;
    for (const std::string& p : patterns) {
        all.push_back(p);
        std::string upper = p;
        // ASCII-only upper-casing: "*.fxp" adds "*.FXP", while a pattern that has no lower-case
        // letters, such as "*.*", is not doubled.
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != p) all.push_back(upper);
    }
    return all;
}

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string text;
    for (const std::string& p : parts) {
        // The separator goes only between parts, so an empty list gives "".
        if (!text.empty()) text += separator;
        text += p;
    }
    return text;
}

// The dialog program's arguments for a request; none (and a line on stderr) without a desktop or
// a dialog program.
std::vector<std::string> dialogArguments(const FileDialog_c::Request& request) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An unset or an empty variable counts as absent; either an X or a Wayland display is enough.
    if ((display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0)) {
        std::fprintf(stderr, "Zelka: %s: no desktop for a file dialog\n", request.title.c_str());
        return {};
    }
    const std::vector<std::string> patterns = bothCases(request.patterns);
    std::string start = request.startFolder;
    // Ends the start folder in '/', e.g. "/home/u" becomes "/home/u/".
    if (!start.empty() && start.back() != '/') start += '/';
    std::vector<std::string> args;
    std::string program = platform::findProgram("zenity");
    if (!program.empty()) {
        args = {program, "--file-selection", "--title=" + request.title};
        if (request.mode == FileDialog_c::kSave) args.push_back("--save");
        if (request.mode == FileDialog_c::kFolder) args.push_back("--directory");
        if (!start.empty()) args.push_back("--filename=" + start);
        if (request.parentWindow != 0) args.push_back("--attach=" + std::to_string(request.parentWindow));
        // Folder mode shows no filters; otherwise the caller's patterns come first, e.g. "Standard
        // FXP format | *.fxp *.FXP", then a catch-all filter.
        if (request.mode != FileDialog_c::kFolder && !patterns.empty()) {
            args.push_back("--file-filter=" + request.description + " | " + joined(patterns, ' '));
            args.push_back("--file-filter=All files | *");
        }
        return args;
    }
    program = platform::findProgram("kdialog");
    if (!program.empty()) {
        args = {program, "--title", request.title};
        // kdialog takes each option and its value as separate arguments, where zenity joins them
        // with '='.
        if (request.parentWindow != 0) args.insert(args.end(), {"--attach", std::to_string(request.parentWindow)});
        // kdialog's filter is the patterns, then '|', then the description, e.g. "*.fxp
        // *.FXP|Standard FXP format".
        const std::string filter = joined(patterns, ' ') + "|" + request.description;
        // The mode argument needs a place, so with no start folder the current directory "." is
        // passed.
        const std::string where = start.empty() ? std::string(".") : start;
        if (request.mode == FileDialog_c::kOpen) args.insert(args.end(), {"--getopenfilename", where, filter});
        else if (request.mode == FileDialog_c::kSave) args.insert(args.end(), {"--getsavefilename", where, filter});
        else args.insert(args.end(), {"--getexistingdirectory", where});
        return args;
    }
    std::fprintf(stderr, "Zelka: %s: no file dialog program (zenity or kdialog) found\n", request.title.c_str());
    return {};
}

// The path a dialog program printed: one line; "" for anything else.
std::string printedPath(bool ok, std::string output) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    // After trailing line ends are stripped, a non-zero exit, empty output or more than one line
    // all read as no choice.
    if (!ok || output.empty() || output.find('\n') != std::string::npos) return std::string();
    return output;
}

// The runner is copied out under the lock and called after it is released, so a runner may itself
// call setRunner.
FileDialog_c::Runner currentRunnerCopy() {
    std::lock_guard<std::mutex> guard(runnerMutex);
    return currentRunner;
}

std::string folderOf(const std::string& path) {
    const std::size_t k = path.rfind('/');
    if (k == std::string::npos) return std::string();
    // A file directly under the root keeps "/" as its folder; a bare name without '/' has none.
    return k == 0 ? std::string("/") : path.substr(0, k);
}

bool exists(const std::string& path) {
    // Existence here means openable for reading.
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

struct FileDialog_c::Session_c : std::enable_shared_from_this<Session_c> {
    Mode mode = kOpen;
    std::string title;
    std::vector<std::string> patterns;
    std::string registryName;
    platform::ChildOwner owner = nullptr;
    Done done;
    std::string rememberedFolder;
    std::string result;
    // True from creation until finish; isOpen reads it so that a second start is refused.
    bool busy = true;

    void chosen(std::string path) {
        if (path.empty()) {
            finish(path);
            return;
        }
        if (mode == kSave) {
            // The default extension: the first pattern without its "*.".
            const std::string first = patterns.empty() ? std::string() : patterns[0];
            const std::size_t slash = path.rfind('/');
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            // With pattern "*.fxp" and name "song", every test passes and ".fxp" is appended,
            // giving "song.fxp"; a name that already has a dot, or a pattern such as "*.*" or "*",
            // leaves the path unchanged.
            if (first.size() > 2 && first.compare(0, 2, "*.") == 0 && first.find('*', 2) == std::string::npos &&
                name.find('.') == std::string::npos)
                path += first.substr(1);
            // The check runs on the extended path, so "song" is looked up as "song.fxp".
            if (exists(path)) {
                platform::askYesNo(owner, kOverwriteQuestion, title.c_str(),
                                   [self = shared_from_this(), path](bool yes) { self->finish(yes ? path : std::string()); });
                return;
            }
        }
        finish(path);
    }

    void finish(const std::string& path) {
        // A path longer than kMaxPath counts as no choice: nothing is remembered, result stays
        // empty, and done still runs.
        if (!path.empty() && static_cast<int>(path.size()) <= kMaxPath) {
            rememberedFolder = mode == kFolder ? path : folderOf(path);
            if (!rememberedFolder.empty() && !registryName.empty())
                SettingsStore_c::morvane().write(registryName.c_str(), rememberedFolder);
            result = path;
        }
        busy = false;
        // done is moved out and cleared before the call, so it runs at most once per session.
        Done call = std::move(done);
        done = nullptr;
        if (call) call(result);
    }
};

FileDialog_c::FileDialog_c() = default;

FileDialog_c::~FileDialog_c() {
    // The latest session's folder is written again on destruction; a session still open writes its
    // own when it finishes.
    if (session_ && !session_->rememberedFolder.empty() && !registryName_.empty())
        SettingsStore_c::morvane().write(registryName_.c_str(), session_->rememberedFolder);
}

bool FileDialog_c::isOpen() const { return session_ && session_->busy; }

const std::string& FileDialog_c::getRememberedFolder() const {
    static const std::string none;
    // Both getters return a static empty string before the first start, so the returned reference
    // stays valid.
    return session_ ? session_->rememberedFolder : none;
}

const std::string& FileDialog_c::getResult() const {
    static const std::string none;
    return session_ ? session_->result : none;
}

void FileDialog_c::setFilter(const std::string& description, const std::string& pattern) {
    description_ = description;
    patterns_.assign(1, pattern);
}

std::string FileDialog_c::filterText() const {
    std::string text = description_;
    // std::string keeps the embedded zeros: "Any File" and "*.*" give "Any File\0*.*\0".
    text += '\0';
    text += joined(patterns_, ';');
    text += '\0';
    return text;
}

bool FileDialog_c::start(platform::ChildOwner owner, Done done) {
    if (isOpen() || platform::refuseOnAudioThread("a file dialog")) return false;
    auto session = std::make_shared<Session_c>();
    session->mode = mode_;
    session->title = title_;
    session->patterns = patterns_;
    session->registryName = registryName_;
    session->owner = owner;
    session->done = std::move(done);
    std::string stored;
    // A failed read, or a stored folder longer than kMaxPath, leaves no remembered folder.
    if (SettingsStore_c::morvane().read(registryName_.c_str(), stored) && static_cast<int>(stored.size()) <= kMaxPath)
        session->rememberedFolder = stored;
    // Set before any answer can arrive, so the getters follow the newest dialog even when a runner
    // answers within this call.
    session_ = session;
    Request request;
    request.mode = mode_;
    request.title = title_;
    request.description = description_;
    request.patterns = patterns_;
    // defaultFolder_ is used only when nothing was remembered.
    request.startFolder = session->rememberedFolder.empty() ? defaultFolder_ : session->rememberedFolder;
    request.parentWindow = platform::dialogParentWindow(owner);
    if (Runner runner = currentRunnerCopy()) {
        std::string path;
        // A runner's false discards whatever it wrote to path, so cancellation reaches chosen as
        // "".
        if (!runner(request, path)) path.clear();
        session->chosen(path);
        return true;
    }
    const std::vector<std::string> args = dialogArguments(request);
    // The completion captures the session, keeping it alive until pollChildren delivers the
    // answer; cancelChildren drops the completion and that reference with it.
    if (args.empty() || !platform::startChild(owner, args, [session](bool ok, const std::string& output) {
            session->chosen(printedPath(ok, output));
        })) {
        // With no arguments or no child, done runs at once with "" and start still returns true.
        session->finish(std::string());
    }
    return true;
}

namespace platform {
namespace {
std::mutex parentsMutex;
std::vector<std::pair<ChildOwner, std::uint32_t>> parents;  // guarded by parentsMutex
}  // namespace

void setDialogParentWindow(ChildOwner owner, std::uint32_t window) {
    std::lock_guard<std::mutex> guard(parentsMutex);
    // At most one entry per owner: the old one is removed first, and window 0 leaves none, which
    // dialogParentWindow then reports as 0.
    std::erase_if(parents, [owner](const auto& p) { return p.first == owner; });
    if (window != 0) parents.emplace_back(owner, window);
}

std::uint32_t dialogParentWindow(ChildOwner owner) {
    std::lock_guard<std::mutex> guard(parentsMutex);
    for (const auto& p : parents)
        if (p.first == owner) return p.second;
    return 0;
}
}  // namespace platform
