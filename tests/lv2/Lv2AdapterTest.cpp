// The adapter's own promises: it requires urid:map and nothing else (no options: it still renders as
// the VST 2.4 build), events outside the block or out of order are still played in order, and the
// event output is a well-formed sequence that never runs past the room the host gave, however much
// controller feedback the synth sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/SynGlo.h"
#include "formats/lv2/Lv2Plugin.h"
#include "lv2/atom/util.h"
#include "lv2/midi/midi.h"
#include "shell/Zelka.h"
#include "tests/lv2/Lv2TestHost.h"

namespace {

using lv2test::Instance_c;
using lv2test::InstanceConfig_c;
using lv2test::Render_c;

TEST(Lv2Adapter, WithoutUridMapThereIsNoInstance) {
    InstanceConfig_c config;
    config.giveMap = false;
    Instance_c instance(config);
    EXPECT_FALSE(instance.ok());
}

TEST(Lv2Adapter, WithoutOptionsItStillSoundsAsTheVstBuild) {
    InstanceConfig_c config;
    config.giveOptions = false;
    Instance_c lv2(config);
    ASSERT_TRUE(lv2.ok());
    lv2.activate();
    lv2test::VstInstance_c vst;
    const auto events = lv2test::chord({60, 63, 67}, 500, 9000);
    EXPECT_TRUE(lv2.render(events, 12000, 256) == vst.render(events, 12000, 256));
}

// A host that sends frames past the block or out of order: the notes still play, in order, inside it.
TEST(Lv2Adapter, EventsOutsideTheBlockOrOutOfOrderStillPlay) {
    Instance_c instance;
    instance.activate();
    instance.addMidi(200, {0x90, 64, 100});
    instance.addMidi(100, {0x90, 60, 100});
    instance.addMidi(5000, {0x90, 67, 100});
    instance.addMidi(3, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // SysEx: not read
    instance.run(256);
    Render_c tail = instance.render({}, 4800, 256);
    EXPECT_GT(tail.peak(), 0.05f);
}

// ---- The event output, in this process: a synth that sends a burst of controller feedback per block.

class FeedbackZelka_c : public Zelka_c {
public:
    int burst = 0;

protected:
    void renderInstruments(int frames, bool lastPart) override {
        Zelka_c::renderInstruments(frames, lastPart);
        for (int i = 0; i < burst; ++i) sendMidiController(i % 16, 1 + i % 100, i % 128);
    }
};

class Lv2EventOutput : public ::testing::Test {
protected:
    void SetUp() override {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle h, const char* uri) {
            auto& ids = static_cast<Lv2EventOutput*>(h)->ids_;
            return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
        };
        mapFeature_ = {LV2_URID__map, &map_};
        const LV2_Feature* features[] = {&mapFeature_, nullptr};
        auto synth = std::make_unique<FeedbackZelka_c>();
        synth_ = synth.get();
        plugin_ = Lv2Plugin_c::create(std::move(synth), 48000.0, features);
        ASSERT_TRUE(plugin_);
        plugin_->connectPort(1, left_.data());
        plugin_->connectPort(2, right_.data());
        plugin_->connectPort(3, out_.data());
        plugin_->activate();
        synth_->getSynGlo().setValue(0, SynGlo_c::kMidiCCMode, 1);  // "receive+send"
    }
    // One block with `room` bytes for the sequence's body; the events it holds.
    int runWithRoom(std::uint32_t room) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(out_.data());
        seq->atom.type = 0;
        seq->atom.size = room;
        // What lies beyond the room must stay untouched.
        auto* bytes = reinterpret_cast<unsigned char*>(out_.data());
        std::memset(bytes + sizeof(LV2_Atom) + room, 0xAB, out_.size() * 8 - sizeof(LV2_Atom) - room);
        plugin_->run(256);
        for (std::size_t i = sizeof(LV2_Atom) + room; i < out_.size() * 8; ++i)
            if (bytes[i] != 0xAB) {
                ADD_FAILURE() << "written past the room at byte " << i;
                break;
            }
        if (room < sizeof(LV2_Atom_Sequence_Body)) {
            EXPECT_EQ(seq->atom.size, 0u);
            return 0;
        }
        EXPECT_EQ(seq->atom.type, ids_[LV2_ATOM__Sequence]);
        EXPECT_LE(seq->atom.size, room);
        int count = 0;
        std::int64_t last = 0;
        LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
            EXPECT_EQ(ev->body.type, ids_[LV2_MIDI__MidiEvent]);
            EXPECT_EQ(ev->body.size, 3u);
            EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(ev + 1)[0] & 0xF0, 0xB0);
            EXPECT_GE(ev->time.frames, last);
            EXPECT_LT(ev->time.frames, 256);
            last = ev->time.frames;
            ++count;
        }
        return count;
    }

    std::unordered_map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_Feature mapFeature_{};
    FeedbackZelka_c* synth_ = nullptr;
    std::unique_ptr<Lv2Plugin_c> plugin_;
    std::vector<float> left_ = std::vector<float>(256);
    std::vector<float> right_ = std::vector<float>(256);
    std::vector<std::uint64_t> out_ = std::vector<std::uint64_t>(1024);
};

TEST_F(Lv2EventOutput, FeedbackFillsTheRoomTheHostGaveAndNoMore) {
    plugin_->run(256);  // the synth sends controller feedback once it has rendered
    synth_->burst = 40;
    constexpr std::uint32_t kEvent = 24;  // an event with a 3-byte message, padded to 8
    const struct Case {
        std::uint32_t room;
        int events;
    } cases[] = {{4, 0}, {8, 0}, {8 + kEvent - 1, 0}, {8 + kEvent, 1}, {8 + 5 * kEvent + 7, 5}, {4096, 40}};
    for (const Case& c : cases) EXPECT_EQ(runWithRoom(c.room), c.events) << "room " << c.room;
}

TEST_F(Lv2EventOutput, WithoutFeedbackTheSequenceIsEmpty) {
    EXPECT_EQ(runWithRoom(4096), 0);
}

}  // namespace
