/*
 * Tests for Part_c, the module base, using TestModule_c as a small module with three parameters
 * per set and FakeHost_c as an owner that forwards parameter changes to every instance sharing the
 * same parameter set and current set. The fixture defines three modules against one shared
 * ParaSet_c of 440 sets; the first call creates and owns it and the others reuse it. Changes are
 * stored but not reported until a module is prepared, which the fixture does through
 * setSampleRate. Further tests cover note start, outputs, velocity, key tracking, tempo, tuning,
 * reporting, linked pairs, child groups and sample buffers.
 */
#include "framework/Part.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/NoteFreqTable.h"
#include "framework/NormalizedListener.h"

namespace {

using Call = std::tuple<int, int, int>;  // reason, set, index

// A module with per-program sets: Version, a cutoff and a switch.
class TestModule_c : public Part_c {
public:
    // Slot kVersion is filled by beginDefinition from its last argument, 310, which displays as
    // 3.10.
    enum { kVersion, kCutoff, kSwitch, kCount };
    // Packs the four characters into one int, first character in the high byte, checked as
    // 0x54535430.
    std::int32_t getModuleId() override { return makeModuleId("TST0"); }
    void defineParameters(ParaSet_c** shared, int setCount) override {
        // A null return skips the definitions; in the fixture only the first module owns the
        // shared set.
        Parameter_c* p = beginDefinition(shared, setCount, kCount, 310);
        if (p == nullptr) return;
        p[kCutoff].define("Cutoff", "%", 0.0f, 0, 1000, 1, 500, 0);
        p[kSwitch].defineSwitch("Sync", 0);
        endDefinition();
    }
    // Records every change call so tests can compare the exact reason, set and index sequence.
    void parametersChanged(int reason, int set, int index) override { calls.emplace_back(reason, set, index); }
    // Records, then calls the base so the change still reaches any children.
    void parameterChanged(int set, int index) override {
        notified.emplace_back(0, set, index);
        Part_c::parameterChanged(set, index);
    }
    void setRouteOnStart(bool on) { routeOnStart = on; }
    const unsigned char* state() const { return noteState; }
    unsigned char* mutableState() { return noteState; }

    std::vector<Call> calls;
    std::vector<Call> notified;
};

// The owner as the synth plays it: instances of a kind are the modules sharing a parameter set.
class FakeHost_c : public ModuleHost_c {
public:
    // Counts each report and calls parametersChanged with kChangeParameter on each instance whose
    // parameter set and current set match the sender's; the sender itself is included when it
    // matches.
    void moduleParameterChanged(Part_c* module, int set, int index) override {
        ++changeReports;
        for (Part_c* m : instances) {
            if (m->getParameterSet() == module->getParameterSet() && m->getCurrentSet() == set) {
                m->parametersChanged(Part_c::kChangeParameter, set, index);
            }
        }
    }
    void routeModuleOutputs(Part_c* module, int set) override { routed.emplace_back(module, set); }
    AudioPatchBay_c* getAudioPatchBay() override { return nullptr; }
    NoteFreqTable_c* getTuningTable() override { return nullptr; }

    std::vector<Part_c*> instances;
    std::vector<std::pair<Part_c*, int>> routed;
    int changeReports = 0;
};

class PartFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& v : voices) {
            v = std::make_unique<TestModule_c>();
            // The first call creates shared; the two later modules receive the same pointer.
            v->defineParameters(&shared, 440);
            v->attach(&host, nullptr);
            host.instances.push_back(v.get());
        }
    }
    FakeHost_c host;
    ParaSet_c* shared = nullptr;
    std::unique_ptr<TestModule_c> voices[3];
};

TEST_F(PartFixture, FirstModuleOwnsAndDefinesTheSharedSet) {
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(voices[0]->ownsParameters());
    EXPECT_FALSE(voices[1]->ownsParameters());
    EXPECT_EQ(voices[2]->getParameterSet(), shared);
    EXPECT_EQ(shared->getModuleId(), 0x54535430);
    EXPECT_EQ(shared->getSetCount(), 440);
    // Every set gets the version value 310, including the last, 439, and any module can read it.
    EXPECT_EQ(voices[1]->getValue(439, TestModule_c::kVersion), 310);
    char text[24];
    voices[1]->getDisplay(7, TestModule_c::kVersion, text, sizeof(text));
    EXPECT_STREQ(text, "3.10");
    EXPECT_STREQ(voices[0]->getIdText(), "TST0");
}

TEST_F(PartFixture, ParameterChangeReachesInstancesOnThatSet) {
    // Voices sit on sets 2, 3 and 3, so a change to set 3 must reach voices 1 and 2 but not voice
    // 0.
    voices[0]->startNote(2, Note_c(60, 100), false);
    voices[1]->startNote(3, Note_c(60, 100), false);
    voices[2]->startNote(3, Note_c(64, 100), false);
    // Not prepared: the change is stored but nobody is told.
    voices[0]->setValue(3, TestModule_c::kCutoff, 700);
    EXPECT_EQ(host.changeReports, 0);
    EXPECT_EQ(voices[1]->getValue(3, TestModule_c::kCutoff), 700);

    for (auto& v : voices) {
        v->setSampleRate(48000.0f);
        // Preparing through setSampleRate sends exactly one kChangeRate call with set and index
        // -1.
        EXPECT_EQ(v->calls, std::vector<Call>{Call(Part_c::kChangeRate, -1, -1)});
        v->calls.clear();
    }
    voices[0]->setValue(3, TestModule_c::kCutoff, 800);
    EXPECT_EQ(host.changeReports, 1);
    EXPECT_TRUE(voices[0]->calls.empty());
    EXPECT_EQ(voices[1]->calls, std::vector<Call>{Call(1, 3, TestModule_c::kCutoff)});
    EXPECT_EQ(voices[2]->calls, std::vector<Call>{Call(1, 3, TestModule_c::kCutoff)});

    // Every edit operation notifies; setMaximum and setMinimum do not.
    voices[1]->calls.clear();
    voices[0]->setNormalized(3, TestModule_c::kCutoff, 0.25f);
    voices[0]->setBool(3, TestModule_c::kSwitch, true);
    voices[0]->setString(3, TestModule_c::kSwitch, "x");
    voices[0]->setMaximum(3, TestModule_c::kCutoff, 900);
    voices[0]->setMinimum(3, TestModule_c::kCutoff, 10);
    // setNormalized, setBool and setString each report once, and setMaximum and setMinimum not at
    // all; 0.25 of 0..1000 with a linear curve stores 250.
    EXPECT_EQ(voices[1]->calls, (std::vector<Call>{Call(1, 3, 1), Call(1, 3, 2), Call(1, 3, 2)}));
    EXPECT_EQ(voices[1]->getValue(3, TestModule_c::kCutoff), 250);
    // A module without an owner keeps its changes to itself.
    TestModule_c loose;
    ParaSet_c* own = nullptr;
    loose.defineParameters(&own, 1);
    loose.prepare();
    loose.setValue(0, 1, 5);
    EXPECT_EQ(loose.getValue(0, 1), 5);
}

TEST_F(PartFixture, WholeSetChangesAndResetsNotifyChildren) {
    TestModule_c parent, child;
    ParaSet_c* parentSet = nullptr;
    parent.defineParameters(&parentSet, 4);
    child.defineParameters(&shared, 440);
    parent.setChild(0, &child);
    // Index -1 announces a whole-set change, passed on unchanged to the child.
    parent.parameterChanged(2, -1);
    EXPECT_EQ(child.notified, std::vector<Call>{Call(0, 2, -1)});

    parent.setValue(1, TestModule_c::kCutoff, 900);
    parent.setValue(2, TestModule_c::kCutoff, 900);
    parent.setValue(3, TestModule_c::kCutoff, 900);
    child.notified.clear();
    parent.notified.clear();
    // The end set is exclusive: sets 1 and 2 return to the default 500 while set 3 keeps 900.
    parent.resetSets(1, 3);
    EXPECT_EQ(parent.getValue(1, TestModule_c::kCutoff), 500);
    EXPECT_EQ(parent.getValue(2, TestModule_c::kCutoff), 500);
    EXPECT_EQ(parent.getValue(3, TestModule_c::kCutoff), 900);
    // Sets 1 and 2 are announced; each announcement passes on to the child.
    EXPECT_EQ(parent.notified, (std::vector<Call>{Call(0, 1, -1), Call(0, 2, -1)}));
    EXPECT_EQ(child.notified, (std::vector<Call>{Call(0, 1, -1), Call(0, 2, -1)}));
}

TEST_F(PartFixture, StartNoteClampsAndRoutes) {
    TestModule_c& m = *voices[0];
    struct Case {
        int set;
        int expected;
    } const cases[] = {{500, 439}, {-3, 0}, {17, 17}};
    for (const Case& c : cases) {
        // Marks a note-state byte so the test can see startNote clear it.
        m.mutableState()[10] = 0xAB;
        m.startNote(c.set, Note_c(60, 100), false);
        EXPECT_EQ(m.getCurrentSet(), c.expected) << c.set;
        EXPECT_EQ(m.getCurrentParameters(), shared->getParameters(c.expected));
        EXPECT_EQ(m.state()[10], 0);
        EXPECT_TRUE(m.isNoteHeld());
    }
    m.noteOff(17, Note_c(60, 0));
    EXPECT_FALSE(m.isNoteHeld());
    // The note is clamped before use.
    m.startNote(0, Note_c(200, -5), false);
    EXPECT_EQ(m.getCurrentNote().note, 127);
    EXPECT_EQ(m.getCurrentNote().velocity, 0);
    // Routing: only modules that ask for it and have no fixed output.
    EXPECT_TRUE(host.routed.empty());
    m.setRouteOnStart(true);
    m.startNote(5, Note_c(60, 100), false);
    ASSERT_EQ(host.routed.size(), 1u);
    EXPECT_EQ(host.routed[0], std::make_pair(static_cast<Part_c*>(&m), 5));
    // After setOutput, even with null buffers, startNote no longer asks the host to route.
    m.setOutput(nullptr, nullptr);
    m.startNote(5, Note_c(60, 100), false);
    EXPECT_EQ(host.routed.size(), 1u);
    // Without a parameter set nothing but the clamp happens.
    TestModule_c bare;
    bare.startNote(3, Note_c(60, 100), false);
    EXPECT_EQ(bare.getCurrentSet(), -1);
    EXPECT_EQ(bare.getCurrentParameters(), nullptr);
}

TEST_F(PartFixture, OutputsForSetFollowTheCurrentSet) {
    TestModule_c& m = *voices[0];
    auto* a = reinterpret_cast<InBuffer2_c*>(0x1000);
    auto* b = reinterpret_cast<InBuffer2_c*>(0x2000);
    m.startNote(4, Note_c(60, 100), false);
    // An output for set 5 does not apply while the module plays set 4; setOutputForSet also does
    // not count as an explicit output.
    m.setOutputForSet(5, a, b);
    EXPECT_EQ(m.getOutputChannel(true), nullptr);
    m.setOutputForSet(4, a, b);
    EXPECT_EQ(m.getOutputChannel(true), a);
    EXPECT_EQ(m.getOutputChannel(false), b);
    EXPECT_FALSE(m.hasExplicitOutput());
    m.setInput(b);
    m.setInputRight(a);
    EXPECT_EQ(m.getInput(), b);
    EXPECT_EQ(m.getInputChannel(false), a);
}

TEST(PartVelocity, CurveAndScaling) {
    struct Case {
        int velocity;
        float factor;
    } const cases[] = {{0, 0.25085f}, {64, 1.0110f}, {127, 4.0240f}};
    TestModule_c m;
    ParaSet_c* set = nullptr;
    m.defineParameters(&set, 1);
    for (const Case& c : cases) {
        m.startNote(0, Note_c(60, c.velocity), false);
        EXPECT_NEAR(m.getVelocityFactor(), c.factor, 1e-3f) << c.velocity;
    }
    m.startNote(0, Note_c(60, 0), false);
    const float f = m.getVelocityFactor();
    struct Scale {
        float value, amount, expected;
    } const scales[] = {
        {1.0f, 1.0f, f},          // scaled by the factor
        {1.0f, -1.0f, 1.0f / f},  // divided by it
        {1.0f, 0.0f, 1.0f},
        {2.0f, 0.5f, 2.0f * ((f - 1.0f) * 0.5f + 1.0f)},
        {-3.0f, 0.0f, 0.0f},      // never negative
        {1e12f, 0.0f, 1e9f},      // never above 1e9
    };
    for (const Scale& s : scales) {
        float v = s.value;
        m.applyVelocity(v, s.amount);
        EXPECT_NEAR(v, s.expected, std::fabs(s.expected) * 1e-5f) << s.value << " " << s.amount;
    }
    float nan = std::nanf("");
    m.applyVelocity(nan, 1.0f);
    EXPECT_EQ(nan, 0.0f);
}

TEST(PartKeyTracking, OctavesAroundTheCenter) {
    TestModule_c m;
    ParaSet_c* set = nullptr;
    m.defineParameters(&set, 1);
    struct Case {
        int center, note;
        float amount, factor;
    } const cases[] = {
        {60, 72, 1.0f, 2.0f}, {60, 48, 1.0f, 0.5f}, {60, 84, 0.5f, 2.0f}, {60, 72, 0.0f, 1.0f},
        {10, 36, 1.0f, 2.0f},   // center clamped to 24
        {120, 84, 1.0f, 0.5f},  // center clamped to 96
    };
    for (const Case& c : cases) {
        m.setKeyTrackCenter(c.center);
        m.startNote(0, Note_c(c.note, 100), false);
        float v = 100.0f;
        m.applyKeyTracking(v, c.amount);
        EXPECT_NEAR(v, 100.0f * c.factor, 1e-3f) << c.center << " " << c.note;
    }
}

TEST(PartTempo, ChangesSyncRatesAndIgnoresSmallSteps) {
    TestModule_c m;
    ParaSet_c* set = nullptr;
    m.defineParameters(&set, 1);
    m.prepare();
    struct Case {
        float bpm, tempo;
        bool reinit;
    } const cases[] = {{120.005f, 120.0f, false}, {3.0f, 120.0f, false}, {140.0f, 140.0f, true}, {4.0f, 4.0f, true}};
    for (const Case& c : cases) {
        m.calls.clear();
        m.setTempo(c.bpm);
        EXPECT_EQ(m.getTempo(), c.tempo) << c.bpm;
        EXPECT_EQ(m.calls.size(), c.reinit ? 1u : 0u) << c.bpm;
    }
    m.setTempo(120.0f);
    struct Sync {
        int code;
        float hz;
    } const syncs[] = {{7, 2.0f}, {-11, 0.03125f}, {-12, 2.0f / 96.0f}, {18, 32.0f}, {26, 2.0f / 3.75f},
                       {-13, 2.0f}, {27, 2.0f}};
    for (const Sync& s : syncs) EXPECT_NEAR(m.syncFrequency(s.code), s.hz, s.hz * 1e-5f) << s.code;
    EXPECT_FLOAT_EQ(Part_c::noteValueBeats(-10), 42.6666f);
    EXPECT_FLOAT_EQ(Part_c::noteValueBeats(17), 0.0833f);
    // At 120 bpm a beat lasts 0.5 s, and four sixteenths make one beat.
    EXPECT_NEAR(m.sixteenthsToSeconds(4.0f), 0.5f, 1e-6f);
}

TEST(PartTuning, NoteToFrequencyInterpolatesAndExtrapolates) {
    float f[129];
    // 8.175799 Hz is note 0 in equal tuning with A at 440 Hz, so f[69] is 440.
    for (int n = 0; n <= 128; ++n) f[n] = 8.175799f * std::exp2(n / 12.0f);
    struct Case {
        float note, expected;
    } const cases[] = {
        {69.0f, f[69]},
        {60.5f, (f[60] + f[61]) * 0.5f},
        {127.0f, f[127]},
        {130.0f, f[126] + (f[127] - f[126]) * 4.0f},
        {-1.0f, f[0] - (f[1] - f[0])},
        {0.25f, f[0] + (f[1] - f[0]) * 0.25f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Part_c::interpolateFrequency(f, c.note), c.expected, c.expected * 1e-5f) << c.note;
    }
    EXPECT_EQ(Part_c::interpolateFrequency(nullptr, 60.0f), 0.0f);

    TestModule_c m;
    // With no tuning table, note 60 returns 440.
    EXPECT_EQ(m.noteToFrequency(60.0f), 440.0f);  // no tuning table
    NoteFreqTable_c table;
    FakeHost_c host;
    m.attach(&host, &table);
    // A tuning table whose frequencies were not yet defined gives 0.
    EXPECT_EQ(m.noteToFrequency(60.0f), 0.0f);  // a table without frequencies yet
    ParaSet_c* tuningSet = nullptr;
    table.defineSingleParameters(&tuningSet);
    EXPECT_NEAR(m.noteToFrequency(69.0f), 440.0f, 1e-3f);
    EXPECT_NEAR(m.noteToFrequency(68.5f), (table.frequencies()[68] + 440.0f) * 0.5f, 1e-3f);
}

class Listener_c : public NormalizedListener_c {
public:
    void receiveNormalized(int set, int tag, float normalized) override { got.emplace_back(set, tag, normalized); }
    std::vector<std::tuple<int, int, float>> got;
};

TEST(PartMisc, ReportLinkedPairsChildrenAndBuffers) {
    TestModule_c m;
    ParaSet_c* set = nullptr;
    m.defineParameters(&set, 2);
    m.setValue(1, TestModule_c::kCutoff, 250);
    Listener_c listener;
    struct Case {
        int onlyIndex, index;
        bool reported;
    } const cases[] = {{-1, 1, true}, {1, 1, true}, {2, -1, true}, {2, 1, false}};
    for (const Case& c : cases) {
        listener.got.clear();
        m.reportNormalized(1, c.onlyIndex, c.index, &listener, 42);
        EXPECT_EQ(listener.got.size(), c.reported ? 1u : 0u) << c.onlyIndex << " " << c.index;
    }
    m.reportNormalized(1, -1, 1, nullptr, 0);
    listener.got.clear();
    m.reportNormalized(1, 1, 1, &listener, 42);
    // Cutoff 250 of 0..1000 is reported as 0.25 with the caller's tag 42 and set 1.
    EXPECT_EQ(listener.got[0], std::make_tuple(1, 42, 0.25f));

    // Linked pairs: parameter 1 with parameter 2.
    const std::int32_t pairs[] = {1, -1, 99};
    m.setLinkedPairs(pairs);
    m.setValue(0, 1, 1);
    m.setValue(0, 2, 0);
    // Copying one way writes parameter 1 into 2; the false direction copies 2 back into 1.
    m.copyLinkedPairs(0, true);
    EXPECT_EQ(m.getValue(0, 2), 1);
    m.setValue(0, 2, 0);
    m.copyLinkedPairs(0, false);
    EXPECT_EQ(m.getValue(0, 1), 0);
    m.setValue(0, 1, 640);
    // A snapshot saves the linked values so restoreLinked can bring back 640 after the edit to 3.
    m.snapshotLinked(0, false);
    m.setValue(0, 1, 3);
    m.restoreLinked(0, false);
    EXPECT_EQ(m.getValue(0, 1), 640);

    // Children: index clamped, disabled children skip note calls.
    TestModule_c a, b;
    ParaSet_c* childSet = nullptr;
    a.defineParameters(&childSet, 1);
    b.defineParameters(&childSet, 1);
    PartGroup_c group;
    // Child indices clamp to 0..63, so 70 lands at 63 and -2 at 0, and the group reports 64 slots.
    group.setChild(70, &a);
    group.setChild(-2, &b);
    EXPECT_EQ(group.getChildCount(), 64);
    EXPECT_EQ(group.getChild(63), &a);
    EXPECT_EQ(group.getChild(0), &b);
    b.disable();
    EXPECT_FALSE(b.isEnabled());
    // The disabled child skips the note, so only the first child holds a note.
    group.noteOn(0, Note_c(60, 100), false, false);
    EXPECT_TRUE(a.isNoteHeld());
    EXPECT_FALSE(b.isNoteHeld());
    b.enable();
    // A zero rate gives an inverse of 1e9 and is passed on to the children.
    group.setSampleRate(0.0f);
    EXPECT_EQ(group.getInvSampleRate(), 1e9f);
    EXPECT_EQ(a.getSampleRate(), 0.0f);

    float* buffer = Part_c::allocateBuffer(8);
    ASSERT_NE(buffer, nullptr);
    // A request for eight frames returns at least 24 floats, all zero.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(buffer[i], 0.0f);
    float* cursor = buffer;
    // addSample advances the cursor after each sample, so 1.5 lands in buffer[0] and 2.0 in
    // buffer[1].
    m.addSample(cursor, 1.5f);
    m.addSample(cursor, 2.0f);
    cursor = buffer + 1;
    // writeSample overwrites rather than adds, replacing 2.0 with 5.0, and advances the cursor to
    // buffer + 2.
    m.writeSample(cursor, 5.0f);
    EXPECT_EQ(buffer[0], 1.5f);
    EXPECT_EQ(buffer[1], 5.0f);
    EXPECT_EQ(cursor, buffer + 2);
    delete[] buffer;
    EXPECT_EQ(Part_c::allocateBuffer(-1), nullptr);
}

}  // namespace
