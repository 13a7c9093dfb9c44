// An instance's life in a host: init, activate, processing on the host's audio thread, deactivate and
// destroy, with every host call on an allowed thread; the ports; voice info; many instances made and
// destroyed (the leak checker runs over this under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/clap/ClapTestHost.h"

namespace {

using clap_test::ClapTestHost_c;
using clap_test::EventList_c;
using clap_test::OutputList_c;

// Runs a whole life: the host's calls in their order, some audio with notes, the timer, a state save.
void liveOneLife(ClapTestHost_c& host) {
    ASSERT_TRUE(host.create());
    const auto* params = host.extension<clap::PluginParams>(clap::kExtParams);
    ASSERT_NE(params, nullptr);
    clap::ParamInfo info{};
    for (std::uint32_t i = 0; i < params->count(host.plugin()); ++i) ASSERT_TRUE(params->getInfo(host.plugin(), i, &info));
    ASSERT_TRUE(host.activate(48000.0, 256));
    EventList_c notes;
    notes.add(EventList_c::note(clap::kEventNoteOn, 10, 60, 0.9, 1));
    notes.add(EventList_c::note(clap::kEventNoteOn, 20, 64, 0.9, 2));
    std::vector<float> left, right;
    OutputList_c out;
    EXPECT_EQ(host.process(256, notes, left, right, &out), clap::kProcessContinue);
    const EventList_c none;
    for (int b = 0; b < 20; ++b) host.process(256, none, left, right, &out);
    host.tick();
    host.deactivate();
    host.destroy();
}

TEST(ClapLifecycle, EveryHostCallComesOnAnAllowedThread) {
    ClapTestHost_c host;
    liveOneLife(host);
    EXPECT_TRUE(host.strayCalls().empty()) << host.strayCalls().front();
    // The host's timer was asked for on the main thread and given back at destroy.
    EXPECT_EQ(host.count("timer.register"), 1);
    EXPECT_EQ(host.count("timer.unregister"), 1);
    EXPECT_TRUE(host.timers.empty());
    // No complaint about the host's threads (the plug-in logs one when a call comes off its thread).
    for (const std::string& line : host.logs) EXPECT_EQ(line.find("thread"), std::string::npos) << line;
}

TEST(ClapLifecycle, AMainThreadCallFromAnotherThreadIsReportedToTheHost) {
    ClapTestHost_c host;
    ASSERT_TRUE(host.create());
    const auto* params = host.extension<clap::PluginParams>(clap::kExtParams);
    ASSERT_NE(params, nullptr);
    // A misbehaving host: a main-thread call from its audio thread.
    host.runOnAudio([&] { params->count(host.plugin()); });
    bool told = false;
    for (const std::string& line : host.logs) told |= line.find("off the main thread") != std::string::npos;
    EXPECT_TRUE(told);
    host.destroy();
}

TEST(ClapLifecycle, HostsWithoutTimersOrThreadChecks) {
    ClapTestHost_c::Options_c bare;
    bare.timerSupport = false;
    bare.threadCheck = false;
    bare.gui = false;
    bare.params = false;
    ClapTestHost_c host(bare);
    liveOneLife(host);
    EXPECT_TRUE(host.strayCalls().empty()) << host.strayCalls().front();
    EXPECT_EQ(host.count("timer.register"), 0);
}

TEST(ClapLifecycle, PortsNoAudioInOneStereoOutNotesInAndOut) {
    ClapTestHost_c host;
    ASSERT_TRUE(host.create());
    const auto* audio = host.extension<clap::PluginAudioPorts>(clap::kExtAudioPorts);
    const auto* notes = host.extension<clap::PluginNotePorts>(clap::kExtNotePorts);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(notes, nullptr);
    const clap::Plugin* p = host.plugin();
    EXPECT_EQ(audio->count(p, true), 0u);
    ASSERT_EQ(audio->count(p, false), 1u);
    clap::AudioPortInfo port{};
    EXPECT_FALSE(audio->get(p, 0, true, &port));
    EXPECT_FALSE(audio->get(p, 1, false, &port));
    ASSERT_TRUE(audio->get(p, 0, false, &port));
    EXPECT_EQ(port.id, 0u);
    EXPECT_EQ(port.channelCount, 2u);
    EXPECT_EQ(port.flags & clap::kAudioPortIsMain, clap::kAudioPortIsMain);
    EXPECT_STREQ(port.portType, "stereo");
    EXPECT_EQ(port.inPlacePair, clap::kInvalidId);
    EXPECT_STREQ(port.name, "Output");

    ASSERT_EQ(notes->count(p, true), 1u);
    ASSERT_EQ(notes->count(p, false), 1u);
    clap::NotePortInfo in{}, out{};
    ASSERT_TRUE(notes->get(p, 0, true, &in));
    EXPECT_EQ(in.supportedDialects, clap::kNoteDialectClap | clap::kNoteDialectMidi);
    EXPECT_EQ(in.preferredDialect, clap::kNoteDialectClap);
    ASSERT_TRUE(notes->get(p, 0, false, &out));
    EXPECT_EQ(out.supportedDialects, clap::kNoteDialectMidi);
    EXPECT_FALSE(notes->get(p, 1, true, &in));

    const auto* latency = host.extension<clap::PluginLatency>(clap::kExtLatency);
    ASSERT_NE(latency, nullptr);
    ASSERT_TRUE(host.activate());
    EXPECT_EQ(latency->get(p), 0u);
    const auto* voices = host.extension<clap::PluginVoiceInfo>(clap::kExtVoiceInfo);
    ASSERT_NE(voices, nullptr);
    clap::VoiceInfo info{};
    ASSERT_TRUE(voices->get(p, &info));
    EXPECT_EQ(info.voiceCapacity, 8u);
    EXPECT_GE(info.voiceCount, 1u);
    EXPECT_LE(info.voiceCount, 8u);
    // Extensions it does not have, and the draft name of one it has.
    EXPECT_EQ(p->getExtension(p, "clap.no-such-extension"), nullptr);
    EXPECT_EQ(p->getExtension(p, nullptr), nullptr);
    EXPECT_EQ(p->getExtension(p, clap::kExtPresetLoadDraft), p->getExtension(p, clap::kExtPresetLoad));
    host.destroy();
}

// Twenty instances in turn, each with a whole life; under AddressSanitizer the leak checker reports
// anything an instance leaves behind.
TEST(ClapLifecycle, TwentyInstancesComeAndGo) {
    for (int i = 0; i < 20; ++i) {
        ClapTestHost_c host;
        liveOneLife(host);
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "instance " << i;
        EXPECT_TRUE(host.strayCalls().empty()) << "instance " << i;
    }
}

// Two instances side by side, processed alternately on the same audio thread.
TEST(ClapLifecycle, TwoInstancesAtOnce) {
    ClapTestHost_c a, b;
    ASSERT_TRUE(a.create());
    ASSERT_TRUE(b.create());
    ASSERT_TRUE(a.activate());
    ASSERT_TRUE(b.activate());
    EventList_c notes;
    notes.add(EventList_c::note(clap::kEventNoteOn, 0, 60));
    std::vector<float> l1, r1, l2, r2;
    a.process(512, notes, l1, r1);
    b.process(512, notes, l2, r2);
    EXPECT_EQ(clap_test::firstDifference(l1, l2), -1);
    a.destroy();
    b.destroy();
}

}  // namespace
