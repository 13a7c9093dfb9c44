// A host that closes the plug-in with its editor still open (shutting down with plug-in windows open,
// its GUI loop already stopped so nothing idles): the editor's fallback pump is running passes on the
// synth, and effClose must stop it before anything of the synth goes. Meant for ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "tests/common/XvfbSession.h"
#include "tools/host/AutomationThread.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/HostBehaviour.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

using namespace std::chrono_literals;

TEST(EditorClose, EffCloseWithTheEditorOpenStopsItsPumpFirst) {
    XvfbSession x;
    if (!x.running()) GTEST_SKIP() << x.error();
    for (int round = 0; round < 3; ++round) {
        VstHost_c host;
        LoadedPlugin_c plugin(host);
        ASSERT_EQ(plugin.load(ZELKA_PLUGIN_PATH), LoadStatus::Ok) << plugin.error();
        plugin.open();
        plugin.setSampleRate(44100.0f);
        plugin.setBlockSize(512);
        plugin.resume();
        auto editor = std::make_unique<EditorWindow_c>(plugin, HostBehaviour_c::forMode(HostMode::NoIdle));
        ASSERT_TRUE(editor->open()) << editor->error();
        {
            // The host automates while nothing idles: the pump's passes redraw the knobs.
            AutomationThread_c automation(plugin);
            ASSERT_TRUE(automation.start(2ms, 11 + round, {11, 12, 48}));
            editor->run(600ms);
        }
        plugin.close();  // no effEditClose first
        editor.reset();  // the host's windows go afterwards
    }
}

}  // namespace
