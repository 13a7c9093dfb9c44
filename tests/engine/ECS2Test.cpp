/*
 * Tests the controller assignment table, a parameter set of 1415 values that maps MIDI controllers
 * and NRPN numbers onto a host's parameter entries. It covers controller and parameter windows,
 * inversion by a negative entry index, groups, learning, clearing, feedback messages, and storage
 * in a settings value or a module file. TableHost plays the synth behind ControllerHost_c and
 * records every set, sent message and file action. Answers replaces the message handler with a
 * fixed Yes or No. The fixture builds one table with the factory assignments over a temporary
 * settings folder, declared before the table so the folder exists first and is destroyed last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ProgramRig.h"
#include "tests/common/TempSettingsFolder.h"
#include "framework/ParaSet.h"
#include "midi/ControllerHost.h"
#include "midi/ECS2.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "presets/ModuleFile.h"
#include "settings/SettingsAccess.h"

namespace {

// A synth stand-in: 110 parameter entries, entry e is parameter e of one set. Most run 0..127;
// entry 11 runs 0..1000 and entry 20 is a switch. It records what the table sets and sends.
class TableHost : public ControllerHost_c {
public:
    // One set of kEntries parameters; every define comes before finishDefinition, with entries 11
    // and 20 redefined after the common 0..127 default of 64.
    TableHost() : set(makeModuleId("TEST"), 1, kEntries) {
        Parameter_c* p = set.getParameters(0);
        for (int e = 0; e < kEntries; ++e) p[e].define("P", "", 0.0f, 0, 127, 0, 64, 0);
        p[11].define("Cutoff", "", 0.0f, 0, 1000, 0, 500, 0);
        p[20].defineSwitch("Switch", 0);
        set.finishDefinition();
    }
    // Entries outside 0..kEntries−1 get a default-constructed state. Others report their
    // normalized value, raw range (127, or 1000 for entry 11) and the magnitude of one step.
    EntryState_c describeControllerEntry(int, int entry) override {
        EntryState_c s;
        if (entry < 0 || entry >= kEntries) return s;
        const Parameter_c* p = set.getParameter(0, entry);
        s.bound = true;
        s.value = p->getNormalized();
        s.range = p->getMax() - p->getMin();
        s.step = std::fabs(p->getStep(1));
        return s;
    }
    // Every call is recorded, out-of-range ones included, but only valid entries reach the
    // parameter set.
    void setControllerEntry(int instrument, int entry, float value) override {
        sets.emplace_back(instrument, entry, value);
        if (entry >= 0 && entry < kEntries) set.setNormalized(0, entry, value);
    }
    void sendControllerMessage(int channel, int controller, int value) override {
        sent.emplace_back(channel, controller, value);
    }
    // The clock the table reads; tests move it to choose between slow and fast increments.
    std::uint32_t controllerTimeMs() override { return now; }
    // Forwards to the module manager when one is attached. Otherwise it calls the completion
    // directly, so the caller's follow-up still runs.
    void controllerFileAction(Part_c* module, int action, const char* kind, std::function<void()> finished) override {
        fileActions.emplace_back(action, kind);
        if (manager != nullptr)
            manager->moduleFileAction(module, 0, action, kind, std::move(finished));
        else if (finished)
            finished();
    }

    float normalized(int entry) { return set.getNormalized(0, entry); }
    int raw(int entry) { return set.getValue(0, entry); }

    static constexpr int kEntries = 110;
    ParaSet_c set;
    std::uint32_t now = 1000;
    std::vector<std::tuple<int, int, float>> sets;
    std::vector<std::tuple<int, int, int>> sent;
    std::vector<std::pair<int, std::string>> fileActions;
    ModuleManager_c* manager = nullptr;
};

// Answers the Yes/No questions and records them.
struct Answers {
    // Installs a handler that logs "title: text" and replies with the current yes, keeping the
    // previous handler so the destructor can put it back.
    Answers() {
        previous = platform::setMessageHandler([this](const platform::Message& m) {
            asked.push_back(m.title + ": " + m.text);
            return yes;
        });
    }
    ~Answers() { platform::setMessageHandler(previous); }
    bool yes = false;
    std::vector<std::string> asked;
    platform::MessageHandler previous;
};

// One table with the factory assignments, its own settings store and a stand-in synth.
class ECS2Test : public ::testing::Test {
protected:
    // The factory pairs fill entries 0..54 with 55 live assignments.
    void SetUp() override {
        ecs.defineSingleParameters(&shared);
        ecs.setControllerHost(&host);
        ecs.setupFactoryTable(ECS2_c::kFactoryPairs, ECS2_c::kFactoryPairCount);
    }
    void controller(int channel, int cc, int value) { ecs.applyControllerValue(channel, cc, value); }
    void mode(int action) { ecs.setValue(0, ECS2_c::kMode, action); }
    // An entry counts as live when its mode is non-zero.
    int liveCount() {
        int n = 0;
        for (int i = 0; i < ECS2_c::kEntries; ++i) n += ecs.readEntry(i).mode != 0;
        return n;
    }
    // Returns an empty string when no value is stored under the table's name.
    std::string stored() {
        std::string v;
        return SettingsStore_c::morvane().read("ZelkaECS2", v) ? v : std::string();
    }

    TempSettingsFolder settings;
    TableHost host;
    ParaSet_c* shared = nullptr;
    ECS2_c ecs;
};

}  // namespace

TEST_F(ECS2Test, TheParameterSetIsTheTable) {
    ASSERT_NE(shared, nullptr);
    // The table's whole state is this one parameter set of 1415 values.
    EXPECT_EQ(shared->getCount(), 1415);
    EXPECT_EQ(ecs.getModuleId(), 0x45435332);  // "ECS2"
    EXPECT_STREQ(ecs.getValueName(), "ZelkaECS2");
    char text[64];
    shared->getDisplay(0, ECS2_c::kMode, text, sizeof text);
    // The display text of mode Off is padded with spaces.
    EXPECT_STREQ(text, "Off      ");
    // The index 7 + 11 × 127 + 9 = 1413 names the "Max CC" field.
    ecs.getName(0, 7 + 11 * 127 + 9, text);
    EXPECT_STREQ(text, "Max CC");
    // The whole block fits the 16383 hexadecimal characters the store is read with.
    EXPECT_LE(shared->getDataSize(0) * 2, kMaxHexSettingChars);
}

// Each factory assignment is absolute (mode 1) on channel 0 with full controller and parameter
// windows; entry 55 is the first free one.
TEST_F(ECS2Test, FactoryTableHas55ControllersOnChannelOne) {
    EXPECT_EQ(liveCount(), 55);
    struct Row {
        int index, cc, entry;
    };
    for (const Row& r : {Row{0, 12, 48}, Row{26, 80, 11}, Row{21, 75, 17}, Row{25, 79, 25}, Row{54, 109, 43}}) {
        const ControllerAssignment_c a = ecs.readEntry(r.index);
        EXPECT_EQ(a.ccIdx, r.cc) << r.index;
        EXPECT_EQ(a.editIdx, r.entry) << r.index;
        EXPECT_EQ(a.mode, 1) << r.index;
        EXPECT_EQ(a.midiChannel, 0) << r.index;
        EXPECT_EQ(a.minCC, 0) << r.index;
        EXPECT_EQ(a.maxCC, 127) << r.index;
        EXPECT_EQ(a.minPar, 0.0f) << r.index;
        EXPECT_EQ(a.maxPar, 1.0f) << r.index;
    }
    EXPECT_EQ(ecs.readEntry(55).mode, 0);
}

TEST_F(ECS2Test, AbsoluteControllersSetTheirEntryOnTheirChannelOnly) {
    controller(0, 80, 64);
    // Controller value 64 over the full window lands exactly on 0.5, raw 500 of 0..1000.
    EXPECT_EQ(host.normalized(11), 0.5f);
    controller(0, 80, 127);
    EXPECT_EQ(host.normalized(11), 1.0f);
    controller(0, 80, 0);
    EXPECT_EQ(host.normalized(11), 0.0f);
    host.sets.clear();
    // Unassigned channels and controllers reach the host not at all, not even with an unchanged
    // value.
    controller(1, 80, 100);  // MIDI channel 2: no assignment
    controller(0, 1, 100);   // a controller without assignment
    EXPECT_TRUE(host.sets.empty());
    controller(0, 12, 127);
    ASSERT_EQ(host.sets.size(), 1u);
    // The host receives instrument 0, entry 48 and the normalized value.
    EXPECT_EQ(host.sets[0], std::make_tuple(0, 48, 1.0f));
}

TEST_F(ECS2Test, ControllerWindowMapping) {
    struct Case {
        int minCC, maxCC, cc;
        float expected;
    };
    // A zero-width window (10..10) gives 0.5. Values outside a window clamp to its ends (5 → 0 and
    // 50 → 1 for 20..40). A reversed window inverts: for 127..0, 127 gives 0, 0 gives 1 and 64
    // gives 0.5.
    const Case cases[] = {
        {0, 127, 64, 0.5f},  {0, 127, 0, 0.0f},    {0, 127, 127, 1.0f}, {0, 127, 32, 0.25f},
        {0, 126, 63, 0.5f},  {0, 126, 126, 1.0f},   {10, 10, 90, 0.5f},  {20, 40, 5, 0.0f},
        {20, 40, 50, 1.0f},  {0, 1, 1, 1.0f},       {0, 1, 0, 0.0f},     {127, 0, 127, 0.0f},
        {127, 0, 0, 1.0f},   {127, 0, 64, 0.5f},
    };
    for (const Case& k : cases) {
        ControllerAssignment_c a = ecs.readEntry(0);
        a.minCC = k.minCC;
        a.maxCC = k.maxCC;
        ecs.writeEntry(0, a);
        EXPECT_FLOAT_EQ(ecs.controllerToValue(0, k.cc), k.expected) << k.minCC << ".." << k.maxCC << " cc " << k.cc;
    }
    // A two-value window reaches both ends of a switch.
    ControllerAssignment_c a = ecs.readEntry(0);
    a.minCC = 0;
    a.maxCC = 1;
    a.editIdx = 20;
    ecs.writeEntry(0, a);
    controller(0, 12, 1);
    EXPECT_EQ(host.raw(20), 1);
}

TEST_F(ECS2Test, ParameterWindowAndInversion) {
    // The parameter window 0.2..0.8 passes 0.5 and clamps 2.0 to 0.8. The full controller range
    // then spans raw 200..800 of 0..1000.
    ControllerAssignment_c a = ecs.readEntry(26);  // controller 80 -> entry 11
    a.minPar = 0.2f;
    a.maxPar = 0.8f;
    ecs.writeEntry(26, a);
    EXPECT_FLOAT_EQ(ecs.applyWindow(26, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(ecs.applyWindow(26, 2.0f), 0.8f);
    controller(0, 80, 0);
    EXPECT_EQ(host.raw(11), 200);
    controller(0, 80, 127);
    EXPECT_EQ(host.raw(11), 800);
    // A negative entry index inverts: 127 gives raw 0, and 32 (0.25) gives 1 − 0.25 = 0.75, raw
    // 750.
    a.editIdx = -11;
    a.minPar = 0.0f;
    a.maxPar = 1.0f;
    ecs.writeEntry(26, a);
    controller(0, 80, 127);
    EXPECT_EQ(host.raw(11), 0);
    controller(0, 80, 32);
    EXPECT_EQ(host.raw(11), 750);
}

// Learning for an entry that already has an assignment rewrites its controller, channel and entry.
// The windows stay, and the selection ends (learn entry −1), so a second message learns nothing.
TEST_F(ECS2Test, LearningRewritesAnAssignmentOrFillsTheFirstFreeEntry) {
    // A window on the factory cutoff assignment that learning must keep.
    ControllerAssignment_c a = ecs.readEntry(26);
    a.minPar = 0.1f;
    a.minCC = 5;
    ecs.writeEntry(26, a);
    mode(ECS2_c::kLearn);
    EXPECT_TRUE(ecs.isActive());
    ecs.selectLearnTarget(0, 11);
    ecs.learnController(2, 1, 50);
    a = ecs.readEntry(26);
    EXPECT_EQ(a.ccIdx, 1);
    EXPECT_EQ(a.midiChannel, 2);
    EXPECT_EQ(a.editIdx, 11);
    EXPECT_FLOAT_EQ(a.minPar, 0.1f);
    EXPECT_EQ(a.minCC, 5);
    EXPECT_EQ(ecs.getLearnEntry(), -1);
    ecs.learnController(2, 7, 50);  // nothing selected any more
    EXPECT_EQ(ecs.readEntry(55).mode, 0);

    // Entry 28 has no assignment: the first free entry takes it. NRPN number bytes learn nothing yet;
    // the increment that follows learns the NRPN number 1 x 128 + 2.
    ecs.selectLearnTarget(0, 28);
    ecs.learnController(0, 99, 1);
    ecs.learnController(0, 98, 2);
    EXPECT_EQ(ecs.readEntry(55).mode, 0);
    ecs.learnController(0, 96, 0);
    a = ecs.readEntry(55);
    EXPECT_EQ(a.mode, 1);
    EXPECT_EQ(a.ccIdx, 130);
    EXPECT_EQ(a.editIdx, 28);

    // Learning is off outside "Learn"; the old controller 80 no longer moves the cutoff.
    mode(ECS2_c::kOff);
    EXPECT_FALSE(ecs.isActive());
    ecs.selectLearnTarget(0, 30);
    ecs.learnController(0, 9, 1);
    EXPECT_EQ(ecs.readEntry(56).mode, 0);
    host.sets.clear();
    controller(0, 80, 100);
    EXPECT_TRUE(host.sets.empty());
    controller(2, 1, 127);
    EXPECT_EQ(host.raw(11), 1000);
    // "Off" stored the table.
    EXPECT_EQ(stored().rfind("32534345", 0), 0u);
}

TEST_F(ECS2Test, ClearRemovesEveryAssignmentOfTheTouchedEntry) {
    // Channel 3, controller 90, entry 11 inverted, group 0; it lands at the first free entry, 55.
    ecs.addAssignment(3, 90, 0, -11, true, 0);  // a second, inverted assignment of entry 11 at 55
    const int behind = ecs.readEntry(27).ccIdx;  // controller 81, right after cutoff's
    // In clear mode, selecting an entry deletes every assignment of it, inverted ones included.
    // Later entries move up, so 26 now holds what was 27, and the live count drops from 56 to 54.
    mode(ECS2_c::kClear);
    EXPECT_TRUE(ecs.isClearMode());
    ecs.selectLearnTarget(0, 11);
    EXPECT_EQ(liveCount(), 54);
    EXPECT_EQ(ecs.readEntry(26).ccIdx, behind);
    for (int i = 0; i < ECS2_c::kEntries; ++i) {
        const ControllerAssignment_c a = ecs.readEntry(i);
        EXPECT_FALSE(a.mode != 0 && std::abs(a.editIdx) == 11) << i;
    }
    // Entry 0 ("Osc 1 Wave 1"): its one assignment goes, the free entries stay free.
    ecs.selectLearnTarget(0, 0);
    EXPECT_EQ(liveCount(), 53);
    EXPECT_EQ(ecs.readEntry(52).mode, 1);
    EXPECT_EQ(ecs.readEntry(53).mode, 0);
    // Another parameter change ends clear mode.
    ecs.setValue(0, ECS2_c::kActiveGroup, 2);
    EXPECT_FALSE(ecs.isClearMode());
}

TEST_F(ECS2Test, StepControllersMoveOneRawStepSlowlyAndFivePercentFast) {
    // Controller 130 is NRPN 1/2; controller 96 then increments and 97 decrements entry 28, which
    // starts at 64.
    const int index = ecs.addAssignment(0, 130, 0, 28, true, 0);  // NRPN 1/2 -> entry 28 (0..127)
    ASSERT_EQ(index, 55);
    controller(0, 99, 1);
    controller(0, 98, 2);
    host.now = 1000;
    controller(0, 96, 1);
    // Measured on the 0..127 entry: the first message adds one raw step (65); 25 ms later a fast
    // step adds 6 (71); after 500 ms one step again (72); 10 ms later a fast decrement falls to
    // 65.
    EXPECT_EQ(host.raw(28), 65);  // first message: one raw step
    host.now = 1025;
    controller(0, 96, 1);
    EXPECT_EQ(host.raw(28), 71);  // 25 ms later: 5 % of the range
    host.now = 1525;
    controller(0, 96, 1);
    EXPECT_EQ(host.raw(28), 72);  // half a second later: one raw step
    host.now = 1535;
    controller(0, 97, 1);
    EXPECT_EQ(host.raw(28), 65);  // 10 ms later: a fast step down by 5 %

    // An increment at the top of the parameter window stays there, and an inverted assignment moves
    // its parameter down.
    ControllerAssignment_c a = ecs.readEntry(index);
    a.maxPar = 0.8f;
    ecs.writeEntry(index, a);
    host.set.setValue(0, 28, 102);  // 0.8 of 127, rounded up
    host.now = 5000;
    controller(0, 96, 1);
    EXPECT_LE(host.raw(28), 102);
    EXPECT_GE(host.raw(28), 101);
    a.maxPar = 1.0f;
    a.editIdx = -28;
    ecs.writeEntry(index, a);
    host.set.setValue(0, 28, 64);
    host.now = 9000;
    controller(0, 96, 1);
    EXPECT_EQ(host.raw(28), 63);
}

TEST_F(ECS2Test, GroupsFollowTheActiveGroup) {
    // The first assignment is in group 2, the second in group 0, both on controller 3. Until the
    // active group is set to 2 only the group 0 one reacts.
    ecs.addAssignment(0, 3, 0, 30, true, 2);
    ecs.addAssignment(0, 3, 0, 31, true, 0);
    controller(0, 3, 127);
    EXPECT_EQ(host.raw(30), 64);   // group 2 sleeps while group 1 is active
    EXPECT_EQ(host.raw(31), 127);  // group 0 always reacts
    ecs.setValue(0, ECS2_c::kActiveGroup, 2);
    controller(0, 3, 0);
    EXPECT_EQ(host.raw(30), 0);
    EXPECT_EQ(host.raw(31), 0);
}

TEST_F(ECS2Test, FeedbackSendsEachAssignmentsControllerValue) {
    struct Case {
        int raw;
        int expected;
    };
    // Feedback maps raw values back onto 0..127 with rounding: 500 → 63.5 → 64 and 250 → 31.75 →
    // 32.
    for (const Case& k : {Case{500, 64}, Case{1000, 127}, Case{0, 0}, Case{250, 32}}) {
        host.set.setValue(0, 11, k.raw);
        host.sent.clear();
        ecs.sendParameterAsController(0, 11);
        ASSERT_EQ(host.sent.size(), 1u) << k.raw;
        EXPECT_EQ(host.sent[0], std::make_tuple(0, 80, k.expected)) << k.raw;
    }
    // Further assignments of the entry send in table order; inverted ones upside down; NRPN keys not.
    ecs.addAssignment(4, 40, 0, -11, true, 0);
    ecs.addAssignment(0, 300, 0, 11, true, 0);
    host.set.setValue(0, 11, 1000);
    host.sent.clear();
    ecs.sendParameterAsController(0, 11);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[1], std::make_tuple(4, 40, 0));
    int channel = -1, cc = -1, index = -1;
    ASSERT_TRUE(ecs.findSendAssignment(0, 11, 1, channel, cc, index));
    EXPECT_EQ(index, 55);
    EXPECT_FALSE(ecs.findSendAssignment(0, 11, 3, channel, cc, index));

    // Windows: a parameter window maps onto the whole controller range; an odd controller window.
    ControllerAssignment_c a = ecs.readEntry(26);
    a.minPar = 0.2f;
    a.maxPar = 0.8f;
    ecs.writeEntry(26, a);
    EXPECT_EQ(ecs.valueToController(26, 0.8f), 127);
    EXPECT_EQ(ecs.valueToController(26, 0.1f), 0);
    a.minPar = 0.0f;
    a.maxPar = 1.0f;
    a.maxCC = 126;
    ecs.writeEntry(26, a);
    EXPECT_EQ(ecs.valueToController(26, 1.0f), 126);
    a.minCC = 127;
    a.maxCC = 0;
    ecs.writeEntry(26, a);
    EXPECT_EQ(ecs.valueToController(26, 1.0f), 0);
    EXPECT_EQ(ecs.valueToController(26, 0.0f), 127);
}

TEST_F(ECS2Test, SendingAllStopsAtTheFirstFreeEntry) {
    // Sending walks from entry 0 and stops at the first free entry, 56. It skips the NRPN key at
    // 55 and never reaches 57, so 55 messages go out, each at its entry's current value (default
    // 64 of 0..127 or 500 of 0..1000 both give 64).
    ecs.addAssignment(0, 300, 0, 5, true, 0);  // NRPN key at 55: skipped
    ControllerAssignment_c late;
    late.mode = 1;
    late.ccIdx = 3;
    late.editIdx = 7;
    ecs.writeEntry(57, late);  // behind the free entry 56: never reached
    ecs.sendAllControllers();
    ASSERT_EQ(host.sent.size(), 55u);
    EXPECT_EQ(host.sent[0], std::make_tuple(0, 12, 64));  // entry 48 at its default 64 of 0..127
    EXPECT_EQ(host.sent[26], std::make_tuple(0, 80, 64));
}

TEST_F(ECS2Test, TheStoredTableComesBackInAnotherInstance) {
    // Learning controller 14 on channel 5 for entry 28 fills entry 55, and Off stores the table as
    // uppercase hexadecimal, two characters per data byte.
    mode(ECS2_c::kLearn);
    ecs.selectLearnTarget(0, 28);
    ecs.learnController(5, 14, 1);
    mode(ECS2_c::kOff);
    const std::string value = stored();
    ASSERT_EQ(value.size(), static_cast<std::size_t>(shared->getDataSize(0)) * 2);
    EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    TableHost otherHost;
    ParaSet_c* otherSet = nullptr;
    ECS2_c other;
    other.defineSingleParameters(&otherSet);
    other.setControllerHost(&otherHost);
    other.setupFactoryTable(ECS2_c::kFactoryPairs, ECS2_c::kFactoryPairCount);
    // A second instance over the same settings folder loads the stored table when switched on from
    // outside. Switching off and loading again shows the factory entries and the learned one,
    // which now moves entry 28 on channel 5.
    other.setValue(0, ECS2_c::kOnOff, 1);  // from outside: loads the stored table and stays on
    EXPECT_EQ(other.getValue(0, ECS2_c::kOnOff), 1);
    EXPECT_TRUE(other.isActive());
    other.setValue(0, ECS2_c::kOnOff, 0);
    ASSERT_TRUE(other.loadFromSettings());
    EXPECT_EQ(other.getValue(0, ECS2_c::kMode), 0);
    const ControllerAssignment_c a = other.readEntry(2);  // entry 59 (Spread) had controller 14
    EXPECT_EQ(a.editIdx, 59);
    const ControllerAssignment_c learned = other.readEntry(55);
    EXPECT_EQ(learned.ccIdx, 14);
    EXPECT_EQ(learned.midiChannel, 5);
    EXPECT_EQ(learned.editIdx, 28);
    other.applyControllerValue(5, 14, 127);
    EXPECT_EQ(otherHost.raw(28), 127);
}

TEST_F(ECS2Test, AForeignOrMissingStoredValueLeavesTheFactoryTable) {
    // Without a stored value, and with foreign or non-hexadecimal text under the table's name,
    // loading fails and the factory table stays.
    EXPECT_FALSE(ecs.loadFromSettings());
    // A system settings block under the table's name, and hexadecimal garbage.
    for (const char* text : {"5350595318000000000000000000000000000000", "ZZZZ", ""}) {
        ASSERT_TRUE(writeSetting("ZelkaECS2", text));
        EXPECT_FALSE(ecs.loadFromSettings()) << text;
        EXPECT_EQ(liveCount(), 55) << text;
        EXPECT_EQ(ecs.readEntry(26).ccIdx, 80) << text;
    }
}

TEST_F(ECS2Test, ClearAllAndRestoreFactoryAskFirst) {
    // Each question is answered No first. Clear All then keeps all 55 assignments, and with Yes it
    // empties the table and stores it. Restore Factory with No keeps the empty table, and with Yes
    // brings back the 55 factory assignments. The mode returns to 0 each time.
    Answers answers;
    mode(ECS2_c::kClearAll);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0], "Clear ECS: Do you want to clear all Controller Assigments of this instrument?");
    EXPECT_EQ(liveCount(), 55);  // "No"
    EXPECT_EQ(ecs.getValue(0, ECS2_c::kMode), 0);
    answers.yes = true;
    mode(ECS2_c::kClearAll);
    EXPECT_EQ(liveCount(), 0);
    EXPECT_EQ(ecs.getValue(0, ECS2_c::kMode), 0);
    EXPECT_FALSE(stored().empty());

    answers.yes = false;
    mode(ECS2_c::kRestoreFactory);
    EXPECT_EQ(answers.asked.back(), "Restore Factory ECS: Do you want to restore the ECS factory settings?");
    EXPECT_EQ(liveCount(), 0);
    answers.yes = true;
    mode(ECS2_c::kRestoreFactory);
    EXPECT_EQ(liveCount(), 55);
    EXPECT_EQ(ecs.readEntry(26).ccIdx, 80);
    EXPECT_EQ(ecs.getValue(0, ECS2_c::kMode), 0);
    EXPECT_EQ(ecs.getValue(0, ECS2_c::kOnOff), 0);
}

TEST_F(ECS2Test, AFullTableLearnsNothing) {
    // Entries 55 to kEntries − 1 are filled, so a new assignment finds no free entry and
    // addAssignment returns kEntries.
    for (int i = 55; i < ECS2_c::kEntries; ++i) ecs.addAssignment(0, 1, 0, 100, true, 0);
    EXPECT_EQ(ecs.addAssignment(0, 2, 0, 101, false, 0), ECS2_c::kEntries);
    // With the fifth argument false, the existing assignment of entry 11 at 26 is rewritten in
    // place, so a full table still accepts it.
    EXPECT_EQ(ecs.addAssignment(0, 2, 0, 11, false, 0), 26);  // an existing assignment is still rewritten
}

TEST(ECS2Files, TheTableSurvivesAnEcsFileAndOtherModuleFilesChangeNothing) {
    ProgramRig rig;
    TempFolder folder;
    // The host passes the table's file actions to this manager, which saves and loads the module
    // file through the file dialog.
    ModuleManager_c manager(rig.core, rig.host);
    TableHost host;
    host.manager = &manager;
    ParaSet_c* shared = nullptr;
    ECS2_c ecs;
    ecs.defineSingleParameters(&shared);
    ecs.setControllerHost(&host);
    ecs.setupFactoryTable(ECS2_c::kFactoryPairs, ECS2_c::kFactoryPairCount);
    // Channel 9, controller 131, entry 40 inverted, group 3; it lands at entry 55 and must survive
    // the file round trip.
    ecs.addAssignment(9, 131, 0, -40, true, 3);

    std::string answer = folder.path("mine.MOD");
    std::vector<FileDialog_c::Request> requests;
    // The dialog runner records every request and answers with the current path; an empty path
    // would count as a cancel.
    const FileDialog_c::Runner previous = FileDialog_c::setRunner([&](const FileDialog_c::Request& r, std::string& path) {
        requests.push_back(r);
        path = answer;
        return !answer.empty();
    });
    // Save writes exactly the set's data bytes, starting with the tag "ECS2", and the host sees
    // one file action (1, "ECS").
    ecs.setValue(0, ECS2_c::kMode, ECS2_c::kSave);
    const std::vector<unsigned char> file = TempFolder::read(answer);
    ASSERT_EQ(static_cast<int>(file.size()), shared->getDataSize(0));
    EXPECT_EQ(wordAt(file, 0), tag("ECS2"));
    ASSERT_EQ(host.fileActions.size(), 1u);
    EXPECT_EQ(host.fileActions[0], std::make_pair(1, std::string("ECS")));

    // resetTable followed by Load brings back both the factory cutoff assignment and the added
    // one, with mode and on/off at 0.
    ecs.resetTable();
    ecs.setValue(0, ECS2_c::kMode, ECS2_c::kLoad);
    EXPECT_EQ(ecs.readEntry(26).ccIdx, 80);
    const ControllerAssignment_c a = ecs.readEntry(55);
    EXPECT_EQ(a.ccIdx, 131);
    EXPECT_EQ(a.editIdx, -40);
    EXPECT_EQ(a.midiChannel, 9);
    EXPECT_EQ(a.group, 3);
    EXPECT_EQ(ecs.getValue(0, ECS2_c::kMode), 0);
    EXPECT_EQ(ecs.getValue(0, ECS2_c::kOnOff), 0);

    // A filter module's file under the same dialog: refused, the table stays.
    Part_c* filter = rig.core.getModuleGroup(ZelkaAssembly_c::kGroupFilter)->getModule(0);
    // Another module's file, chosen in the same dialog, is refused, and the table keeps its
    // assignments.
    ASSERT_TRUE(manager.saveModuleFile(filter, folder.path("filter.MOD"), 0));
    answer = folder.path("filter.MOD");
    ecs.setValue(0, ECS2_c::kMode, ECS2_c::kLoad);
    EXPECT_EQ(ecs.readEntry(55).ccIdx, 131);
    EXPECT_EQ(ecs.readEntry(26).ccIdx, 80);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().title, "ECS Module Parameters");
    FileDialog_c::setRunner(previous);
}
