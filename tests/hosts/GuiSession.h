// What the editor host tests share: the plug-ins they run against, one started instance of a plug-in
// with audio running, and the EditorProbe queries.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hosts/EditorProbe.h"
#include "tools/host/AudioThread.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace zelka_gui {

// Set by the Xvfb environment: why the private X server did not start (empty when it runs).
inline std::string& xvfbError() {
    static std::string error;
    return error;
}

// A plug-in the editor tests run against. Any VST 2.4 plug-in with an X11 editor fits; the checks that
// need the EditorProbe answers are left out for plug-ins that do not give them.
struct GuiPlugin_c {
    std::string name;  // a test-name part: letters and digits only
    std::string path;
    std::vector<int> automated;  // parameters the automation thread moves while the editor is open (empty: all)
};

inline void PrintTo(const GuiPlugin_c& plugin, std::ostream* out) { *out << plugin.name << " (" << plugin.path << ")"; }

// The fixture plug-in, plus every path in $ZELKA_GUI_PLUGINS (colon-separated), for example
// ZELKA_GUI_PLUGINS=build/plugin/Zelka.so to run the same table against our synth's editor.
inline std::vector<GuiPlugin_c> guiPlugins() {
    // The fixture's parameter 0 resizes its editor; only the colour is automated. Our synth's
    // editor passes the same table, with every visible parameter automated.
    std::vector<GuiPlugin_c> plugins = {{"Fixture", ZELKA_GUI_FIXTURE_PATH, {1}}, {"Zelka", ZELKA_PLUGIN_PATH, {}}};
    if (const char* extra = std::getenv("ZELKA_GUI_PLUGINS")) {
        std::stringstream list(extra);
        std::string path;
        int n = 0;
        while (std::getline(list, path, ':')) {
            if (!path.empty()) plugins.push_back({"Extra" + std::to_string(++n), path, {}});
        }
    }
    return plugins;
}

inline int openFileDescriptors() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr) ++count;
        closedir(folder);
    }
    return count;
}

// One loaded and started plug-in (effOpen, 44.1 kHz, 512-frame blocks, resumed) with audio running.
class StartedPlugin_c {
public:
    explicit StartedPlugin_c(const std::string& path) : plugin_(host_) {
        status_ = plugin_.load(path);
        if (status_ != LoadStatus::Ok) return;
        plugin_.open();
        plugin_.setSampleRate(44100.0f);
        plugin_.setBlockSize(512);
        plugin_.resume();
        plugin_.prepareAudio(512);
        audio_ = std::make_unique<AudioThread_c>(plugin_);
        audio_->start(512, 44100.0, true);
    }
    ~StartedPlugin_c() {
        audio_.reset();
        plugin_.unload();
    }

    bool loaded() const { return status_ == LoadStatus::Ok; }
    const std::string& error() const { return plugin_.error(); }
    LoadedPlugin_c& plugin() { return plugin_; }
    VstHost_c& host() { return host_; }
    AudioThread_c& audio() { return *audio_; }

    // An EditorProbe answer (0 when the editor does not answer).
    long probe(EditorProbeQuery query) {
        return static_cast<long>(plugin_.dispatch(vst::effVendorSpecific, kEditorProbeIndex, query));
    }
    bool answersProbe() { return probe(kProbeAnswers) == 1; }

private:
    VstHost_c host_;
    LoadedPlugin_c plugin_;
    LoadStatus status_ = LoadStatus::FileMissing;
    std::unique_ptr<AudioThread_c> audio_;
};

}  // namespace zelka_gui
