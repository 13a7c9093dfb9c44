// The CLAP build's process() allocates nothing: notes with ids and their NOTE_END reports, parameter
// values and per-note modulation, note expressions, MIDI (controllers, pitch bend, a program change)
// and the host's tempo, block after block.
//
// A host of this test's own, whose callbacks and output list allocate nothing, so that only the
// plug-in's allocations are counted (tests/common/AllocationCounter), on the test's thread and only
// around process().
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/clap/Clap.h"
#include "tests/clap/ClapTestHost.h"
#include "tests/common/AllocationCounter.h"

namespace {

using clap_test::ClapLibrary_c;
using clap_test::EventList_c;

const void* noExtension(const clap::Host*, const char*) { return nullptr; }
void nothing(const clap::Host*) {}

// Output events are only counted: a fixed list, as a real-time host keeps one.
struct CountingOutput_c {
    clap::OutputEvents list{this, &push};
    int pushed = 0;
    static bool push(const clap::OutputEvents* list, const clap::EventHeader*) {
        ++static_cast<CountingOutput_c*>(list->ctx)->pushed;
        return true;
    }
};

TEST(ClapAlloc, ProcessAllocatesNothing) {
    const clap::PluginFactory* factory = ClapLibrary_c::factory();
    ASSERT_NE(factory, nullptr) << ClapLibrary_c::error();
    clap::Host host{clap::kVersion, nullptr, "zelka-clap-alloc-test", "Morvane", "", "1", &noExtension,
                    &nothing, &nothing, &nothing};
    const clap::Plugin* plugin = factory->createPlugin(factory, &host, "com.morvane.zelka");
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->init(plugin));
    ASSERT_TRUE(plugin->activate(plugin, 44100.0, 1, 256));
    ASSERT_TRUE(plugin->startProcessing(plugin));

    std::vector<float> left(256), right(256);
    float* channels[2] = {left.data(), right.data()};
    clap::AudioBuffer out{};
    out.data32 = channels;
    out.channelCount = 2;
    clap::EventTransport transport{};
    transport.header = {sizeof transport, 0, 0, clap::kEventTransport, 0};
    transport.flags = clap::kTransportHasTempo | clap::kTransportHasTimeSignature | clap::kTransportIsPlaying;
    transport.tsigNum = 4;
    transport.tsigDenom = 4;
    CountingOutput_c output;

    // Every block's events, made before anything is counted.
    constexpr int kBlocks = 400;
    std::vector<EventList_c> blocks(kBlocks);
    for (int b = 0; b < kBlocks; ++b) {
        EventList_c& e = blocks[static_cast<std::size_t>(b)];
        const int key = 40 + b % 40;
        const auto step = static_cast<std::uint8_t>(b % 100);
        e.add(EventList_c::note(clap::kEventNoteOn, 3, key, 0.7, b));
        e.add(EventList_c::paramMod(10, 11, -1000.0 * (b % 3), b));          // the cutoff of that note
        e.add(EventList_c::expression(20, clap::kExpressionTuning, 0.1 * (b % 5), b));
        e.add(EventList_c::note(clap::kEventNoteOff, 100, 40 + (b + 20) % 40, 0.0, b - 20));
        e.add(EventList_c::paramValue(110, 11, 200.0 + 50.0 * (b % 200)));   // the cutoff itself
        e.add(EventList_c::paramValue(115, 0, static_cast<double>(b % 30)));  // OSC 1's first wave
        e.add(EventList_c::midi(120, 0xB0, 1, step));                         // the modulation wheel
        e.add(EventList_c::midi(130, 0xE0, 0, step));                         // pitch bend
        if (b == 200) e.add(EventList_c::midi(140, 0xC0, 8, 0));               // applied off the audio thread
    }
    clap::Process p{};
    p.steadyTime = -1;
    p.framesCount = 256;
    p.transport = &transport;
    p.audioOutputs = &out;
    p.audioOutputsCount = 1;
    p.outEvents = &output.list;
    const auto run = [&](int b) {
        transport.tempo = 100.0 + b % 50;
        p.inEvents = blocks[static_cast<std::size_t>(b)].list();
        return plugin->process(plugin, &p);
    };
    // A first pass unarmed: what any first use sets up once is not the audio path's business.
    for (int b = 0; b < 8; ++b) run(b);
    alloccount::reset();
    float peak = 0.0f;
    for (int b = 8; b < kBlocks; ++b) {
        alloccount::arm();
        const std::int32_t status = run(b);
        alloccount::disarm();
        ASSERT_NE(status, clap::kProcessError);
        for (const float x : left) peak = std::max(peak, std::abs(x));
    }
    EXPECT_EQ(alloccount::allocations(), 0) << "sizes:" << alloccount::sizes();
    EXPECT_GT(peak, 0.01f) << "the notes sounded";
    EXPECT_GT(output.pushed, 0) << "NOTE_END and other reports went out";

    plugin->stopProcessing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
}

}  // namespace
