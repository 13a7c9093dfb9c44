/*
 * Tests FilterSV3_c, a per-voice filter module whose parameters live in one ParaSet_c shared by
 * every voice that defines them. The tests also cover the VariatorTone_c level/pan stage, the
 * VariatorBase_c tail logic, and routing from InBuffer2_c inputs into an output buffer. The
 * fixture sets the filter up in a fixed order: it defines the parameters, binds the control
 * arrays, then sets the sample rate. start() then begins a note in a chosen program before values
 * are read back or audio is rendered. One filter is compared sample by sample with a twin that
 * renders from plain arrays, so buffer routing must not change the filtered signal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/DenormalPattern.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "modules/FilterSV3.h"

namespace {

// One voice's filter with its own control buffers, defined on a shared set of 4 programs.
struct FilterModule : ::testing::Test {
    // Starts null so that the first defineParameters call creates the set. A later filter passing
    // the same pointer keeps the existing set.
    ParaSet_c* shared = nullptr;
    FilterSV3_c filter;
    // The filter gets these arrays by pointer, so a test can change the controls in place after
    // setup without binding them again.
    float cutoff[32], resonance[32], amplitude[32], pan[32];

    void SetUp() override {
        // Defines four programs, 0 to 3; the tests use each of them.
        filter.defineParameters(&shared, 4);
        for (int i = 0; i < 32; ++i) cutoff[i] = 0.5f, resonance[i] = 0.0f, amplitude[i] = 1.0f, pan[i] = 0.0f;
        filter.setControlBuffers(cutoff, resonance, amplitude, pan);
        // 44100 is above the 22050 threshold that isPrepared needs.
        filter.setSampleRate(44100.0f);
    }
    // Velocity is always 100 and the last noteOn flag is always false; only the program, the key
    // and keepState vary.
    void start(int set, int note, bool keepState = false) { filter.noteOn(set, Note_c(note, 100), keepState, false); }
};

}  // namespace

TEST_F(FilterModule, DefinesItsParametersAsStored) {
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(filter.getModuleId(), 1447449392);
    // There are seven parameters, one per row below.
    EXPECT_EQ(shared->getCount(), 7);
    // The names must match exactly, including the trailing space in "Type ". Only Cutoff has a
    // nonzero curve (4).
    const struct { int index; const char* name; int kind, min, max, decimals, def; float curve; } rows[] = {
        {0, "Version", kParamNumber, 200, 9900, 2, 200, 0.0f},
        {1, "OffOn", kParamSwitch, 0, 1, 3, 1, 0.0f},
        {2, "Type ", kParamEnum, 1, 8, 4, 1, 0.0f},
        {3, "Cutoff", kParamNumber, 40, 20000, 0, 20000, 4.0f},
        {4, "Resonance", kParamNumber, 0, 100, 0, 0, 0.0f},
        {5, "RoutBal", kParamNumber, -100, 100, 2, 0, 0.0f},
        {6, "Cut KeyF", kParamNumber, 0, 100, 2, 0, 0.0f},
    };
    for (const auto& r : rows) {
        // Program 3 is the last one defined, so the defaults must hold in every program, not only
        // the first.
        const Parameter_c* p = filter.getParameter(3, r.index);
        ASSERT_NE(p, nullptr) << r.index;
        char name[24];
        p->getName(name, sizeof name);
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(p->getKind(), r.kind) << r.name;
        EXPECT_EQ(p->getMin(), r.min) << r.name;
        EXPECT_EQ(p->getMax(), r.max) << r.name;
        EXPECT_EQ(p->getDecimals(), r.decimals) << r.name;
        EXPECT_EQ(p->getValue(), r.def) << r.name;
        EXPECT_FLOAT_EQ(p->getCurve(), r.curve) << r.name;
    }
    char entry[16];
    // 8 is Type's maximum, so this reads the text of its last entry.
    filter.setValue(0, FilterSV3_c::kType, 8);
    filter.getParameter(0, FilterSV3_c::kType)->getEntryText(entry, sizeof entry);
    EXPECT_STREQ(entry, "BR24");
    // A second voice's filter shares the set without redefining it.
    FilterSV3_c second;
    ParaSet_c* before = shared;
    second.defineParameters(&shared, 4);
    EXPECT_EQ(shared, before);
    EXPECT_EQ(second.getParameterSet(), before);
}

TEST_F(FilterModule, PreparedOnlyWithItsBuffersAndAbove22k) {
    EXPECT_TRUE(filter.isPrepared());
    // 22000 fails and 22050 passes, so the cutoff lies between them.
    filter.setSampleRate(22000.0f);
    EXPECT_FALSE(filter.isPrepared());
    filter.setSampleRate(22050.0f);
    EXPECT_TRUE(filter.isPrepared());
    filter.setControlBuffers(cutoff, nullptr, amplitude, pan);
    EXPECT_FALSE(filter.isPrepared());
    filter.setControlBuffers(cutoff, resonance, amplitude, nullptr);   // pan is optional
    EXPECT_TRUE(filter.isPrepared());

    // Unprepared, nothing is rendered.
    filter.setSampleRate(22000.0f);
    start(0, 60);
    std::vector<float> in(64, 0.5f), out(64, 0.0f);
    // Rendering while unprepared leaves the output at its zeros.
    filter.render(in.data(), nullptr, out.data(), 64);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
}

TEST_F(FilterModule, DisplayValuesGiveLogCutoffAndResonance) {
    const struct { int hz, resonance; float logCutoff; } cases[] = {
        {20000, 0, 1.0f}, {10000, 50, 0.875f}, {40, 100, 1.0f + std::log2(40.0f / 20000.0f) / 8.0f}};
    for (const auto& c : cases) {
        filter.setValue(1, FilterSV3_c::kCutoff, c.hz);
        filter.setValue(1, FilterSV3_c::kResonance, c.resonance);
        start(1, 60);
        EXPECT_NEAR(filter.getDisplayValue(0), c.logCutoff, 1e-5) << c.hz;
        // Resonance is shown as its percentage times 0.01, so 50 shows as 0.5.
        EXPECT_NEAR(filter.getDisplayValue(1), c.resonance * 0.01f, 1e-6) << c.hz;
        EXPECT_EQ(filter.getDisplayValue(2), 0.0f);
    }
}

TEST_F(FilterModule, KeyFollowAddsAnEighthPerOctave) {
    filter.setValue(2, FilterSV3_c::kCutoff, 5000);
    filter.setValue(2, FilterSV3_c::kCutKeyF, 100);
    // base = 1 + log2(0.25)/8 = 0.75. Key 72 gives 0.875, key 48 gives 0.625, and 50% follow at
    // key 72 gives 0.8125.
    const float base = 1.0f + std::log2(5000.0f / 20000.0f) / 8.0f;
    start(2, 60);
    EXPECT_NEAR(filter.getDisplayValue(0), base, 1e-5);
    start(2, 72);   // one octave above the key centre doubles the ratio
    EXPECT_NEAR(filter.getDisplayValue(0), base + 0.125f, 1e-5);
    start(2, 48);
    EXPECT_NEAR(filter.getDisplayValue(0), base - 0.125f, 1e-5);
    filter.setValue(2, FilterSV3_c::kCutKeyF, 50);   // half follow
    start(2, 72);
    EXPECT_NEAR(filter.getDisplayValue(0), base + 0.0625f, 1e-5);
}

TEST_F(FilterModule, ParameterChangesReachTheKernel) {
    start(0, 60);
    filter.setValue(0, FilterSV3_c::kType, FilterSV3Kernel_c::kHP24);
    // The change notice is sent explicitly after setValue, with the same arguments an owner would
    // pass.
    filter.parametersChanged(Part_c::kChangeParameter, 0, FilterSV3_c::kType);   // as the owner does
    EXPECT_EQ(filter.getType(), FilterSV3Kernel_c::kHP24);
    // High-pass: DC is removed.
    std::vector<float> in(2048, 0.5f), out(2048, 0.0f);
    // 2048 samples of constant 0.5 are rendered in 256-sample blocks. The last sample must be
    // within 1e-3 of zero.
    for (int pos = 0; pos < 2048; pos += 256) filter.render(in.data() + pos, nullptr, out.data() + pos, 256);
    EXPECT_NEAR(out.back(), 0.0f, 1e-3);
    EXPECT_EQ(filter.kernel().type(), FilterSV3Kernel_c::kHP24);
}

TEST_F(FilterModule, NoteStartClearsTheFilterUnlessKeepingState) {
    start(0, 60);
    std::vector<float> in(256, 0.5f), out(256, 0.0f);
    filter.render(in.data(), nullptr, out.data(), 256);
    // With amplitude 1, the level rises above 0.99 within one 256-sample block.
    EXPECT_GT(filter.kernel().level(), 0.99f);
    start(0, 62, true);   // keep-state: level and filter state continue
    EXPECT_GT(filter.kernel().level(), 0.99f);
    // A note start without keepState resets the level to 0 and the FM value to 1.
    start(0, 64, false);
    EXPECT_EQ(filter.kernel().level(), 0.0f);
    EXPECT_EQ(filter.kernel().fmValue(), 1.0f);
}

TEST_F(FilterModule, FmInputSwitchAndTailTime) {
    EXPECT_FALSE(filter.isFmInputOn());
    filter.setFmInput(true);
    EXPECT_TRUE(filter.isFmInputOn());
    EXPECT_FLOAT_EQ(filter.getTailTime(), 0.1f);
}

TEST(VariatorTone, LevelAndPanStageSplitsTheSignal) {
    // The expected gains are 1 - pan on the left and 1 + pan on the right. For pan 0.5: left =
    // 0.25 * 0.5 * 0.5 = 0.0625 and right = 0.25 * 0.5 * 1.5 = 0.1875.
    const struct { float pan, left, right; } cases[] = {{0.0f, 1.0f, 1.0f}, {-1.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 2.0f},
                                                        {0.5f, 0.5f, 1.5f}};
    for (const auto& c : cases) {
        std::vector<float> in(64, 0.25f), left(64, 0.0f), right(64, 0.0f);
        float level[8], pan[8];
        for (int i = 0; i < 8; ++i) level[i] = 0.5f, pan[i] = c.pan;
        // The states start at their targets, so no ramp is applied and every sample uses the final
        // gains.
        float levelState = 0.5f, panState = c.pan;
        VariatorTone_c::levelPanStage(in.data(), left.data(), right.data(), 64, level, pan, levelState, panState);
        EXPECT_NEAR(left[63], 0.25f * 0.5f * c.left, 1e-6) << c.pan;
        EXPECT_NEAR(right[63], 0.25f * 0.5f * c.right, 1e-6) << c.pan;
    }
    // Level and pan ramp over the control step.
    std::vector<float> in(8, 1.0f), left(8, 0.0f), right(8, 0.0f);
    float level[1] = {1.0f}, pan[1] = {0.0f};
    float levelState = 0.0f, panState = 0.0f;
    // The level ramps from state 0 to target 1 over eight samples, so sample i gets (i+1)/8, and
    // the state ends at the target.
    VariatorTone_c::levelPanStage(in.data(), left.data(), right.data(), 8, level, pan, levelState, panState);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(left[i], (i + 1) / 8.0f, 1e-6) << i;
    EXPECT_FLOAT_EQ(levelState, 1.0f);
}

TEST(VariatorBase, TailRunsForTheTailTimeAfterTheInputStops) {
    struct Counting : VariatorBase_c {
        int processed = 0;
        void process(int count) override { processed += count; }
    } v;
    v.setSampleRate(44100.0f);   // tail 0.1 s = 4410 samples
    EXPECT_FALSE(v.processWithTail(false, 256));   // idle from the start
    EXPECT_EQ(v.processed, 0);
    // The first active block sets the restart flag.
    EXPECT_TRUE(v.processWithTail(true, 256));
    EXPECT_TRUE(v.hasRestartFlag());
    int tailBlocks = 0;
    while (v.processWithTail(false, 256)) ++tailBlocks;
    // (4410 + 255) / 256 = 18 tail blocks. 17 blocks would cover only 4352 samples, fewer than
    // 4410.
    EXPECT_EQ(tailBlocks, (4410 + 255) / 256);
    // 19 blocks of 256 gives 4864 processed samples: one active block plus 18 tail blocks.
    EXPECT_EQ(v.processed, 256 * (1 + tailBlocks));
    EXPECT_FALSE(v.processWithTail(false, 256));
    // Active again after a silent stretch.
    EXPECT_TRUE(v.processWithTail(true, 64));
    // Input that stops again starts a new tail.
    EXPECT_TRUE(v.processWithTail(false, 64));   // the tail starts over
}

// The voice's road: "FilBuf0" (and "FilBufx" for FM) through the filter, added into "EffBuf0".
TEST_F(FilterModule, ProcessReadsItsInputsAndAddsIntoItsOutput) {
    InBuffer2_c filBuf, fmBuf, effBuf;
    filBuf.create("FilBuf0", 256, 1, denormalPattern(), true, false);
    fmBuf.create("FilBufx", 256, 1, denormalPattern(), true, false);
    effBuf.create("EffBuf0", 256, 1, denormalPattern(), false, true);
    filter.setInput(&filBuf);
    filter.setInputRight(&fmBuf);
    filter.setOutput(&effBuf, nullptr);
    filter.setValue(0, FilterSV3_c::kCutoff, 20000);
    start(0, 60);
    // Written after the note starts; the twin shares these arrays, so both filters see cutoff 1.
    for (float& c : cutoff) c = 1.0f;

    const std::vector<float> dc(128, 0.5f), fm(128, 1.0f);
    std::vector<float> reference(128, 0.0f);
    FilterSV3_c twin;   // the same filter on plain arrays
    ParaSet_c* twinSet = nullptr;
    // The twin has its own one-program set, so changing values on the fixture's filter leaves it
    // alone.
    twin.defineParameters(&twinSet, 1);
    twin.setControlBuffers(cutoff, resonance, amplitude, pan);
    twin.setSampleRate(44100.0f);
    twin.noteOn(0, Note_c(60, 100), false, false);
    // Pass 0 runs without FM and pass 1 with FM. Both filters keep their state from pass 0, so
    // their histories stay the same.
    for (int pass = 0; pass < 2; ++pass) {
        const bool withFm = pass == 1;
        filter.setFmInput(withFm);
        filBuf.prepareBlock(128);
        fmBuf.prepareBlock(128);
        effBuf.prepareBlock(128);
        filBuf.writeMono(dc.data(), 128);
        fmBuf.writeMono(fm.data(), 128);
        filter.process(128);
        // Seeded with the denormal pattern that prepareBlock leaves in the output, so both sides
        // start from the same contents.
        std::vector<float> expected(denormalPattern(), denormalPattern() + 128);
        twin.render(dc.data(), withFm ? fm.data() : nullptr, expected.data(), 128);
        EXPECT_TRUE(effBuf.holdsMonoContent());
        for (int i = 0; i < 128; ++i) ASSERT_FLOAT_EQ(effBuf.channelAt(0)[i], expected[i]) << pass << " " << i;
    }
    // A block longer than the buffers hold is cut to them.
    effBuf.prepareBlock(64);
    filBuf.prepareBlock(64);
    // Only checks that the output still holds mono content after a request longer than the
    // prepared 64 samples.
    filter.process(200);
    EXPECT_TRUE(effBuf.holdsMonoContent());
}
