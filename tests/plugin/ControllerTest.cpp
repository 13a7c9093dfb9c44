// MIDI controllers as a host sends them: the factory assignments, the table the user stored, the
// controller feedback the plug-in sends back, and NRPN preset stepping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/TempSettingsFolder.h"
#include "tests/plugin/StoredControllerTable.h"
#include "tests/plugin/ZelkaFixture.h"

namespace zelka_test {
namespace {

constexpr int kCutoff = 11;
constexpr int kLfo3Attack = 28;
constexpr int kMainVolume = 48;

class ControllerTest : public ZelkaTest {
protected:
    // Loaded, opened, rate set and resumed, and one block rendered (so that feedback is sent).
    bool startOrFail() {
        if (!loadOrFail()) return false;
        zelka.start(44100.0f, 512);
        return zelka.plugin().processReplacing(512);
    }
    void cc(int channel, int controller, int value) { zelka.plugin().midi().controlChange(0, channel, controller, value); }
    // Sends the pending MIDI and renders a block, in which the plug-in handles it.
    void block() {
        zelka.plugin().sendMidi();
        zelka.plugin().processReplacing(512);
    }
    std::vector<vst::VstMidiEvent> sent() { return zelka.host().recorder().midiOut(); }

    TempSettingsFolder settings;  // the plug-in's settings store for this test
};

TEST_F(ControllerTest, FactoryControllersMoveTheirParametersOnChannelOne) {
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    p.setParameter(kCutoff, 0.5f);
    const float half = p.getParameter(kCutoff);  // 0.5 as the cutoff's steps give it
    cc(0, 80, 127);
    block();
    EXPECT_EQ(p.getParameter(kCutoff), 1.0f);
    cc(0, 80, 0);
    block();
    EXPECT_EQ(p.getParameter(kCutoff), 0.0f);
    cc(0, 80, 64);
    block();
    EXPECT_EQ(p.getParameter(kCutoff), half);
    cc(1, 80, 127);  // MIDI channel 2: no assignment there
    block();
    EXPECT_EQ(p.getParameter(kCutoff), half);

    cc(0, 12, 0);
    block();
    EXPECT_EQ(p.getParameter(kMainVolume), 0.0f);
    cc(0, 12, 127);
    block();
    EXPECT_EQ(p.getParameter(kMainVolume), 1.0f);
}

// The table the user made comes back from the settings store when an instance opens, and replaces the
// factory table.
TEST_F(ControllerTest, TheStoredTableReplacesTheFactoryTable) {
    TempSettingsFolder::writeFile(settings.userFile(),
                                  "ZelkaECS2=" + storedTable({{3, kLfo3Attack, 3}, {80, kMainVolume, 0}}) + "\n");
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    const float cutoff = p.getParameter(kCutoff);
    cc(3, 3, 127);
    cc(0, 80, 0);
    block();
    EXPECT_EQ(p.getParameter(kLfo3Attack), 1.0f);
    EXPECT_EQ(p.getParameter(kMainVolume), 0.0f);
    EXPECT_EQ(p.getParameter(kCutoff), cutoff);
    cc(3, 3, 0);
    block();
    EXPECT_EQ(p.getParameter(kLfo3Attack), 0.0f);
}

TEST_F(ControllerTest, AParameterChangeIsSentBackAsItsController) {
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    struct Case {
        float value;
        int expected;
    };
    for (const Case& k : {Case{1.0f, 127}, Case{0.5f, 64}, Case{0.0f, 0}}) {
        zelka.host().recorder().clear();
        p.setParameter(kCutoff, k.value);
        EXPECT_TRUE(sent().empty()) << k.value;  // sent from the next process call
        p.processReplacing(512);
        const std::vector<vst::VstMidiEvent> out = sent();
        ASSERT_EQ(out.size(), 1u) << k.value;
        EXPECT_EQ(static_cast<unsigned char>(out[0].midiData[0]), 0xB0);
        EXPECT_EQ(out[0].midiData[1], 80);
        EXPECT_EQ(out[0].midiData[2], k.expected) << k.value;
    }
    // An entry without an assignment sends nothing.
    zelka.host().recorder().clear();
    p.setParameter(kLfo3Attack, 0.3f);
    p.processReplacing(512);
    EXPECT_TRUE(sent().empty());
}

// NRPN 8/1 with data entry 64 steps to the next preset, 63 does nothing, and a data entry more than
// a second after the number is a plain controller 6 (here assigned to "LFO 3 Attack").
TEST_F(ControllerTest, NrpnStepsPresetsWhileTheSelectionIsFresh) {
    TempSettingsFolder::writeFile(settings.userFile(), "ZelkaECS2=" + storedTable({{6, kLfo3Attack, 0}}) + "\n");
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    // Stepping needs a next preset: the factory bank beside the plug-in.
    ASSERT_NE(p.programNameIndexed(1).text, "unknown") << "build the factory bank (target zelka_factory_bank)";
    const int first = static_cast<int>(p.getProgram());
    p.setParameter(kLfo3Attack, 0.0f);
    const float attack = p.getParameter(kLfo3Attack);

    cc(0, 99, 8);
    cc(0, 98, 1);
    cc(0, 6, 63);
    block();
    p.idle();
    EXPECT_EQ(p.getProgram(), first);
    EXPECT_EQ(p.getParameter(kLfo3Attack), attack);  // a completed NRPN goes no further

    cc(0, 6, 64);  // the selection stays after a data entry
    block();
    p.idle();
    EXPECT_EQ(p.getProgram(), first + 1);
    p.setParameter(kLfo3Attack, 0.0f);

    cc(0, 99, 8);
    cc(0, 98, 1);
    block();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    cc(0, 6, 127);
    block();
    p.idle();
    EXPECT_EQ(p.getProgram(), first + 1);
    EXPECT_EQ(p.getParameter(kLfo3Attack), 1.0f);
}

}  // namespace
}  // namespace zelka_test
