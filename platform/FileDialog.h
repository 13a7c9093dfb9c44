// The file dialog of the editor's import and export and of the module files: open a file, save a
// file (asking "Overwrite existing file ?" when the chosen file exists) or choose a folder, starting
// in a folder remembered in the settings store under a value name of the caller's.
//
// On a Linux desktop (DISPLAY or WAYLAND_DISPLAY set) the dialog is a child process, zenity or else
// kdialog, whose answer is read from its output, so no GUI toolkit is ever linked into the plug-in.
// Nobody waits for it: start returns at once and the answer arrives when the owner's idle side polls
// (platform::pollChildren). Without a desktop or a dialog program the answer is an empty path at
// once (a line on stderr tells why). Tests install a runner, which answers at once (setRunner).
//
// Threads: UI thread (the settings store does file I/O); never the audio thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

class FileDialog_c {
public:
    enum Mode { kOpen = 0, kSave = 1, kFolder = 2 };
    static constexpr int kMaxPath = 318;
    static constexpr const char* kOverwriteQuestion = "Overwrite existing file ?";

    // What a dialog is asked to show.
    struct Request {
        Mode mode = kOpen;
        std::string title;
        std::string description;            // the filter's description, e.g. "Standard FXP format"
        std::vector<std::string> patterns;  // e.g. "*.fxp"
        std::string startFolder;            // the remembered folder ("" for none)
        std::uint32_t parentWindow = 0;     // the X window the dialog stays above (0: none)
    };
    // Shows the dialog; true and the chosen path, or false when it was cancelled or none could be shown.
    using Runner = std::function<bool(const Request&, std::string& path)>;
    // Replaces the runner of every dialog in the process; an empty runner restores the desktop one.
    // Returns the previous runner.
    static Runner setRunner(Runner runner);

    FileDialog_c();
    // The remembered folder is written to the settings store.
    ~FileDialog_c();
    FileDialog_c(const FileDialog_c&) = delete;
    FileDialog_c& operator=(const FileDialog_c&) = delete;

    void setTitle(const std::string& title) { title_ = title; }
    // The description and the first pattern (further ones with addPattern).
    void setFilter(const std::string& description, const std::string& pattern);
    void addPattern(const std::string& pattern) { patterns_.push_back(pattern); }
    void setMode(Mode mode) { mode_ = mode; }
    void setRegistryName(const std::string& name) { registryName_ = name; }

    // Called with the chosen path, or "" when cancelled, refused (a save over an existing file
    // answered No) or impossible.
    using Done = std::function<void(const std::string& path)>;
    // Shows the dialog; done runs once it is answered (inside platform::pollChildren(owner), or at
    // once when there is no dialog to wait for). On success the chosen file's folder (the folder
    // itself in folder mode) is remembered under the registry name. A save path without an extension
    // gets the first pattern's ("*.fxp" gives ".fxp"). False (done is not run) while a dialog of this
    // object is still open. A dialog outlives this object: its answer still reaches done, unless the
    // owner cancels it (platform::cancelChildren), which drops done with it. Where no folder was
    // remembered yet, the dialog opens in defaultFolder (when given).
    bool start(platform::ChildOwner owner, Done done);
    bool isOpen() const;
    void setDefaultFolder(const std::string& folder) { defaultFolder_ = folder; }

    const std::string& getTitle() const { return title_; }
    const std::string& getRegistryName() const { return registryName_; }
    const std::string& getRememberedFolder() const;
    const std::string& getResult() const;
    // The filter as the system dialogs take it: description, zero, the patterns joined by ';', zero.
    std::string filterText() const;

private:
    // One dialog from start to answer; owned by whoever waits for it (the child's completion, the
    // overwrite question), so that it lives on when this object goes.
    struct Session_c;

    std::string title_ = "File Dialog";
    std::string description_ = "Any File";
    std::vector<std::string> patterns_{"*.*"};
    Mode mode_ = kOpen;
    std::string registryName_ = "FileDialog";
    std::string defaultFolder_;
    std::shared_ptr<Session_c> session_;  // the latest dialog
};

namespace platform {
// The X window that the dialogs and questions asked for owner stay above (0: none). Any thread.
void setDialogParentWindow(ChildOwner owner, std::uint32_t window);
std::uint32_t dialogParentWindow(ChildOwner owner);
}  // namespace platform
