// The host is called only on its own threads. Work our idle timer does for a host that never idles (a
// MIDI program change loads a preset there) tells the host at its next call on its UI thread, never
// from the timer's thread; and the timer stands down again once the host idles. Through the built
// plug-in, with the factory bank beside it.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/Clock.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

class HostThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.config().setCanDo("supplyIdle", 0);  // the timer does the idle work
        ASSERT_EQ(plugin.load(ZELKA_PLUGIN_PATH), LoadStatus::Ok) << plugin.error();
        plugin.open();
        plugin.setSampleRate(44100.0f);
        plugin.setBlockSize(512);
        plugin.resume();
        plugin.prepareAudio(512);
    }
    void TearDown() override { plugin.unload(); }

    // One block with a program change at its start, on a thread that plays the host's audio thread.
    void programChangeOnAudioThread(int program) {
        std::thread audio([this, program] {
            plugin.midi().add(0, 0xC0, static_cast<std::uint8_t>(program), 0);
            plugin.sendMidi();
            plugin.processReplacing(512);
        });
        audio.join();
    }
    void expectNoStrayCalls() {
        for (const HostCall_c& c : host.recorder().strayCalls())
            ADD_FAILURE() << "opcode " << c.opcode << " index " << c.index << " from "
                          << (c.fromAudioThread ? "the audio thread" : "a thread of the plug-in's");
    }
    // Waits (without calling the plug-in) until the condition holds or ms passed.
    static bool waitFor(const std::function<bool()>& condition, int ms) {
        const std::uint32_t t0 = platform::nowMs();
        while (!condition()) {
            if (platform::nowMs() - t0 > static_cast<std::uint32_t>(ms)) return false;
            platform::sleepMs(5);
        }
        return true;
    }

    VstHost_c host;
    LoadedPlugin_c plugin{host};
};

TEST_F(HostThreadsTest, TheIdleTimersWorkReachesTheHostAtItsNextCallOnItsOwnThread) {
    host.recorder().clear();
    programChangeOnAudioThread(5);
    // The timer loads the program and leaves the display refresh for the host; the host makes no call
    // meanwhile (the recorder sees every attempt to call it).
    platform::sleepMs(1500);
    expectNoStrayCalls();
    const int refreshes = host.recorder().count(vst::audioMasterUpdateDisplay);
    EXPECT_EQ(plugin.getProgram(), 5) << "the idle timer did not load the program";
    EXPECT_GT(host.recorder().count(vst::audioMasterUpdateDisplay), refreshes) << "no refresh at the host's call";
    expectNoStrayCalls();
}

// Once the host idles again, the timer stands by: a program change waits for the host's own idle.
TEST_F(HostThreadsTest, TheIdleTimerStandsDownWhenHostIdlesReturn) {
    for (int i = 0; i < 10; ++i) {
        plugin.idle();
        platform::sleepMs(30);
    }
    programChangeOnAudioThread(7);
    platform::sleepMs(300);  // many timer ticks, and no host idle
    EXPECT_NE(plugin.getProgram(), 7) << "the timer worked although the host idles";
    plugin.idle();
    EXPECT_EQ(plugin.getProgram(), 7);
    expectNoStrayCalls();
}

}  // namespace
