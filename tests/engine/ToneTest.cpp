/*
 * Tests a voice of the instrument through FakeTone_c. The areas are note-start values (key
 * position, velocity curve, bend ranges), connecting, range checks on registered sources and
 * destinations, the rate-dependent smoothing coefficient and the 64-sample control grid. Most
 * tests cover compiling the modulation matrix into four route lists, per block or per step, each
 * added or scaled. MatrixRig wires one voice the way the instrument does. Its slot() writes three
 * global parameters per matrix slot, and its start() runs the same order the voice uses: note
 * start, matrix compile, then block modulations. After that, beginControlStep applies the per-step
 * routes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "InstrumentFixture.h"

namespace {

// A child module that records the note start it receives.
class RecordingModule_c : public Part_c {
public:
    // Recording the arguments and counting calls lets tests check which children received a note
    // start and with which clamped note.
    void noteOn(int set, Note_c n, bool keep, bool leg) override {
        lastSet = set;
        lastNote = n;
        keepState = keep;
        legato = leg;
        ++starts;
    }
    // Starting at -99 separates "never called" from a call with set 0.
    int lastSet = -99;
    Note_c lastNote;
    bool keepState = false;
    bool legato = false;
    int starts = 0;
};

// Source and destination numbers of the matrix lists.
enum { kSrcVelocity = 2, kSrcLfo1 = 15, kSrcConstant = 16 };
// The depth destinations 10, 11 and 12 are wired by MatrixRig onto the amount cells of slots 0, 1
// and 2.
enum { kDstOsc1Pitch = 1, kDstCutoff = 6, kDstResonance = 7, kDstDepth1 = 10, kDstDepth2 = 11 };

// A voice wired like the instrument's voice: a 15-float destination block, sources for velocity
// (per block), LFO 1 and the constant (per step), the three depth destinations on the slot amounts.
struct MatrixRig : SynthRig {
    MatrixRig() {
        // The byte size is sizeof(block), which is 15 floats or 60 bytes, and the voice index is
        // 0.
        tone.connect(&core, &global, 0, block, snapshot, sizeof(block), 12);
        // The third argument chooses the rate: 1 for velocity (per block), 0 for LFO 1 and the
        // constant (per step).
        tone.registerSource(kSrcVelocity, &velocity, 1, 0);
        tone.registerSource(kSrcLfo1, &lfo, 0, 0);
        tone.registerSource(kSrcConstant, &one, 0, 0);
        // For destinations the third argument is 1 for pitch and cutoff, which the matrix tests
        // treat as added, and 0 for resonance, which they treat as scaled.
        tone.registerDestination(kDstOsc1Pitch, &block[2], 1, 0, 0);
        tone.registerDestination(kDstCutoff, &block[6], 1, 0, 0);
        tone.registerDestination(kDstResonance, &block[7], 0, 0, 0);
        // Routing to kDstDepth1 therefore changes slot 0's amount before slot 0 itself is applied.
        for (int d = 0; d < 3; ++d) tone.registerDestination(kDstDepth1 + d, tone.getAmountCell(d), 1, 0, 0);
    }
    // Amounts are stored as whole numbers scaled by 10000, so 0.0208 becomes 208 and -0.5 becomes
    // -5000.
    void slot(int s, int source, float amount, int destination) {
        global.setValue(0, 4 + s, source);
        global.setValue(0, 28 + s, static_cast<int>(std::lround(amount * 10000.0f)));
        global.setValue(0, 52 + s, destination);
    }
    // Note start, then one block start the way the voice does it.
    void start() {
        tone.noteOn(0, NoteC_c(60, 100, 0), false, false);
        // The arguments repeat the rig's layout: source, amount and destination bases 4, 28 and
        // 52, the first depth destination 10, seven slots and three depth destinations.
        tone.compileMatrix(4, 28, 52, 10, 7, 3);
        blockStart();
    }
    void blockStart() {
        // Amount cells are reloaded from the global parameters and the block is reset at each
        // block start, so block routes add onto fresh bases instead of onto last block's results.
        for (int s = 0; s < 7; ++s) *tone.getAmountCell(s) = global.getFloat(0, 28 + s);
        for (float& v : block) v = 0.0f;
        block[7] = 0.5f;  // resonance base
        tone.applyBlockModulations();
    }
    int listLength(int kind) {
        int n = 0;
        // Each route list ends with an entry whose source is null.
        for (const Tone_c::Route* r = tone.getRoutes(kind); r->source != nullptr; ++r) ++n;
        return n;
    }
    FakeTone_c tone;
    float block[15] = {};
    float snapshot[15] = {};
    float velocity = 0.5f;
    float lfo = 0.0f;
    float one = 1.0f;
};

}  // namespace

// ---- Note start values.

TEST(ToneNote, KeyValues) {
    struct Case {
        int note;
        float linear, squared, pitch;
    };
    // The expected values fit linear = note/127 × 2 − 1 and pitch = (note − 60)/48. They also fit
    // squared = 2·x·|x| clamped to ±1: at 96, 2 × 0.5118² ≈ 0.5239, while at 127 the 2 clamps to
    // 1.
    const Case cases[] = {
        {60, 60.0f / 127.0f * 2.0f - 1.0f, -0.006076f, 0.0f},
        {127, 1.0f, 1.0f, 67.0f / 48.0f},
        {0, -1.0f, -1.0f, -1.25f},
        {96, 96.0f / 127.0f * 2.0f - 1.0f, 0.52390f, 0.75f},
    };
    for (const Case& c : cases) {
        SynthRig rig;
        rig.voices[0].noteOn(0, NoteC_c(c.note, 100, 0), false, false);
        EXPECT_NEAR(rig.voices[0].getKeyLinear(), c.linear, 1e-6f) << c.note;
        EXPECT_NEAR(rig.voices[0].getKeySquared(), c.squared, 1e-4f) << c.note;
        EXPECT_NEAR(rig.voices[0].getKeyPitch(), c.pitch, 1e-5f) << c.note;
    }
}

TEST(ToneNote, VelocityCurve) {
    struct Case {
        int curve, velocity;
        float value;
    };
    // Curve 0 is linear, v/127. Curve 9 fits e^((v − 127)/20), so 107 gives e^-1 and 0 gives
    // e^-6.35. The bipolar value is checked as 2v − 1.
    const Case cases[] = {
        {0, 127, 1.0f}, {5, 127, 1.0f}, {9, 127, 1.0f}, {0, 0, 0.0f}, {0, 64, 64.0f / 127.0f},
        {9, 107, 0.3679f},  // e^-1
        {9, 0, 0.0017f},    // e^-6.35
    };
    for (const Case& c : cases) {
        SynthRig rig;
        rig.core.getSynGlo().setValue(0, SynGlo_c::kVelCurve, c.curve);
        rig.voices[0].noteOn(0, NoteC_c(60, c.velocity, 0), false, false);
        EXPECT_NEAR(rig.voices[0].getVelocityValue(), c.value, 1e-4f) << c.curve << " " << c.velocity;
        EXPECT_NEAR(rig.voices[0].getVelocityBipolar(), 2.0f * c.value - 1.0f, 2e-4f);
    }
}

TEST(ToneNote, BendRanges) {
    struct Case {
        int up, down;
        float bendUp, bendDown;
    };
    // Bend ranges are in semitones divided by 48, so 12 gives 0.25. A down range of -1 takes the
    // up range.
    const Case cases[] = {
        {12, -1, 0.25f, 0.25f},  // "link" copies the up range
        {2, 5, 2.0f / 48.0f, 5.0f / 48.0f},
        {0, -1, 0.0f, 0.0f},
        {24, 0, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SynthRig rig;
        rig.core.getSynGloIns().setValue(0, SynGloIns_c::kPitchBendUp, c.up);
        rig.core.getSynGloIns().setValue(0, SynGloIns_c::kPitchBendDown, c.down);
        rig.voices[0].noteOn(0, NoteC_c(60, 100, 0), false, false);
        EXPECT_NEAR(rig.voices[0].getBendUp(), c.bendUp, 1e-6f) << c.up << " " << c.down;
        EXPECT_NEAR(rig.voices[0].getBendDown(), c.bendDown, 1e-6f) << c.up << " " << c.down;
    }
}

TEST(ToneNote, StoresTheNoteAndStartsEnabledModulesWithAClampedNote) {
    SynthRig rig;
    RecordingModule_c a, b;
    b.disable();
    FakeTone_c& tone = rig.voices[3];
    tone.setChild(0, &a);
    tone.setChild(1, &b);
    rig.instrument.setChannelPressure(0.25f);
    tone.setPolyPressure(0.5f);
    // The tone keeps the raw note 200, but children receive note and velocity clamped to 127.
    // Index 5 falls back to 0 because the rig has a single instrument.
    tone.noteOn(5, NoteC_c(200, 300, 2), true, false);  // instrument index beyond the last: the last
    EXPECT_EQ(tone.getInstrumentIndex(), 0);
    EXPECT_EQ(tone.getInstrument(), &rig.instrument);
    EXPECT_EQ(tone.getNote().note, 200);
    EXPECT_EQ(tone.getNote().channel, 2);
    EXPECT_EQ(a.starts, 1);
    EXPECT_EQ(a.lastSet, 0);
    EXPECT_EQ(a.lastNote.note, 127);
    EXPECT_EQ(a.lastNote.velocity, 127);
    EXPECT_TRUE(a.keepState);
    EXPECT_EQ(b.starts, 0);
    // Pressure: the instrument's channel pressure, no poly pressure left from the last note.
    EXPECT_FLOAT_EQ(tone.getChannelPressure(), 0.25f);
    // The note start clears poly pressure and starts the smoothed pressure at the instrument's
    // channel pressure.
    EXPECT_FLOAT_EQ(tone.getPolyPressure(), 0.0f);
    EXPECT_FLOAT_EQ(tone.getSmoothedPressure(), 0.25f);
    EXPECT_EQ(tone.getNotePolarity(), rig.instrument.getNotePolarity());
    EXPECT_EQ(tone.getGlobalParameters(), rig.global.getParameterSet()->getParameters(0));
}

TEST(ToneNote, NothingWithoutASynth) {
    FakeTone_c tone;
    RecordingModule_c a;
    tone.setChild(0, &a);
    // An unconnected voice ignores the note start, keeps note -1 and starts no children.
    tone.noteOn(0, NoteC_c(60, 100, 0), false, false);
    EXPECT_EQ(tone.getNote().note, -1);
    EXPECT_EQ(a.starts, 0);
}

TEST(ToneConnect, MissingObjectsLeaveTheVoiceUnconnected) {
    SynthRig rig;
    float block[15];
    struct Case {
        SynthCore_c* synth;
        Part_c* global;
        float* block;
        float* snapshot;
        int bytes;
        bool connected;
    };
    // A voice connects only with both a synth and a global module, and with block and snapshot
    // both given or both null with 0 bytes. A voice that fails to connect keeps voice index -1.
    const Case cases[] = {
        {nullptr, &rig.global, block, block, 60, false}, {&rig.core, nullptr, block, block, 60, false},
        {&rig.core, &rig.global, nullptr, block, 60, false}, {&rig.core, &rig.global, block, nullptr, 60, false},
        {&rig.core, &rig.global, nullptr, nullptr, 0, true}, {&rig.core, &rig.global, block, block, 60, true},
    };
    for (const Case& c : cases) {
        FakeTone_c tone;
        tone.connect(c.synth, c.global, 4, c.block, c.snapshot, c.bytes, 12);
        EXPECT_EQ(tone.getSynth() != nullptr, c.connected);
        EXPECT_EQ(tone.getVoiceIndex(), c.connected ? 4 : -1);
    }
}

TEST(ToneRegisters, OutOfRangeIsIgnored) {
    FakeTone_c tone;
    float cell = 3.0f;
    // Unregistered destinations all return this shared dummy cell, and registering a null cell
    // keeps the dummy.
    float* dummy = tone.getDestination(0);
    ASSERT_NE(dummy, nullptr);
    tone.registerDestination(64, &cell, 1, 0, 0);
    tone.registerDestination(-1, &cell, 1, 0, 0);
    tone.registerDestination(5, nullptr, 1, 0, 0);
    EXPECT_EQ(tone.getDestination(5), dummy);
    EXPECT_EQ(tone.getDestination(64), nullptr);
    tone.registerDestination(63, &cell, 1, 2, 3);
    EXPECT_EQ(tone.getDestination(63), &cell);
    EXPECT_EQ(tone.destinationEntry(63).flagC, 3);
    // Valid indices shown are destinations 0–63, sources 0–47 and amount cells 0–23. Out-of-range
    // registrations change nothing, and an unregistered source reads the constant 1.0.
    tone.registerSource(48, &cell, 1, 1);
    EXPECT_FLOAT_EQ(*tone.sourceEntry(47).cell, 1.0f);  // unregistered: the constant 1.0
    tone.registerSource(47, &cell, 1, 1);
    EXPECT_EQ(tone.sourceEntry(47).cell, &cell);
    EXPECT_EQ(tone.getAmountCell(24), nullptr);
    EXPECT_NE(tone.getAmountCell(23), nullptr);
}

// ---- Rate and control steps.

TEST(ToneSteps, SmoothingCoefficientFollowsTheRate) {
    FakeTone_c tone;
    EXPECT_FLOAT_EQ(tone.getSmoothingCoefficient(), 0.0025f);
    // The coefficient is 1400/rate clamped to 0.0025…0.25. For example, 2000 Hz gives 0.7, which
    // clamps to 0.25, and 1 MHz gives 0.0014, which clamps up to 0.0025. Before any rate is set it
    // is 0.0025.
    const float cases[][2] = {{44100.0f, 1400.0f / 44100.0f}, {2000.0f, 0.25f}, {1.0e6f, 0.0025f}};
    for (const auto& c : cases) {
        tone.setSampleRate(c[0]);
        EXPECT_FLOAT_EQ(tone.getSmoothingCoefficient(), c[1]) << c[0];
    }
}

// The controller steps follow the voice's own 64-sample grid, not the chunk's.
TEST(ToneSteps, ControllerStepsAdvance64SamplesAfterTheVoiceStarts) {
    SynthRig rig;
    // The status byte 0xE0 is a MIDI pitch-bend message at full range, which the instrument
    // smooths into per-step values.
    rig.now(0xE0, 0x7F, 0x7F);
    rig.instrument.smoothControllers(256);
    FakeTone_c& tone = rig.voices[0];
    tone.noteOn(0, NoteC_c(60, 100, 0), false, false);
    for (int step = 1; step <= 7; ++step) {
        tone.advanceControlStep();
        EXPECT_EQ(rig.instrument.getStepIndex(), 0) << step;
    }
    // Each advance moves the counter by 8 samples, so the eighth call reaches 64. Only then does
    // the instrument's step index move to 1, and its bend equals step 0's smoothed value.
    tone.advanceControlStep();
    EXPECT_EQ(tone.getStepCounter(), 64);
    EXPECT_EQ(rig.instrument.getStepIndex(), 1);
    EXPECT_FLOAT_EQ(rig.instrument.getBend(), rig.instrument.getControllerStep(Instrument_c::kBend, 0));
}

TEST(ToneSteps, PressureIsSmoothedOncePer64Samples) {
    SynthRig rig;
    FakeTone_c& tone = rig.voices[0];
    tone.noteOn(0, NoteC_c(60, 100, 0), false, false);
    tone.setPolyPressure(1.0f);
    const float k = tone.getSmoothingCoefficient();
    tone.advanceControlStep();  // counter 0: a smoothing step
    // Smoothing starts from zero pressure: 0 + (1 − 0)·k = k. The next smoothing step, at 64,
    // gives k + (1 − k)·k.
    EXPECT_FLOAT_EQ(tone.getSmoothedPressure(), k);
    for (int i = 0; i < 7; ++i) tone.advanceControlStep();
    EXPECT_FLOAT_EQ(tone.getSmoothedPressure(), k);
    tone.advanceControlStep();  // counter 64
    EXPECT_FLOAT_EQ(tone.getSmoothedPressure(), k + (1.0f - k) * k);
}

// ---- Modulation matrix.

TEST(ToneMatrix, PerBlockAndPerStepRoutes) {
    MatrixRig rig;
    rig.slot(0, kSrcVelocity, 0.5f, kDstCutoff);   // per block, added
    rig.slot(1, kSrcLfo1, 0.0208f, kDstOsc1Pitch);  // per step, added
    rig.slot(2, kSrcConstant, -1.0f, kDstResonance);  // per step, scaled
    rig.lfo = 1.0f;
    rig.start();
    EXPECT_EQ(rig.listLength(Tone_c::kBlockAdded), 1);
    EXPECT_EQ(rig.listLength(Tone_c::kStepAdded), 1);
    EXPECT_EQ(rig.listLength(Tone_c::kStepScaled), 1);
    EXPECT_EQ(rig.listLength(Tone_c::kBlockScaled), 0);
    // At block start, cutoff = velocity 0.5 × amount 0.5 = 0.25.
    EXPECT_FLOAT_EQ(rig.block[6], 0.25f);
    for (int step = 0; step < 3; ++step) {
        rig.tone.beginControlStep();
        // Per-step modulation never accumulates from one step to the next.
        EXPECT_FLOAT_EQ(rig.block[2], 0.0208f) << step;
        EXPECT_FLOAT_EQ(rig.block[6], 0.25f) << step;
        // With amount -1 and constant source 1, the resonance base of 0.5 ends at 0.
        EXPECT_FLOAT_EQ(rig.block[7], 0.0f) << step;  // -1 silences a scaled destination
    }
    rig.lfo = -1.0f;
    rig.tone.beginControlStep();
    EXPECT_FLOAT_EQ(rig.block[2], -0.0208f);
}

TEST(ToneMatrix, DepthSlotRunsFirstAndCancelsTheSlotItModulates) {
    MatrixRig rig;
    rig.slot(0, kSrcVelocity, 0.5f, kDstCutoff);
    rig.slot(1, kSrcConstant, -0.5f, kDstDepth1);
    rig.start();
    // Slot 0 is per step now (its depth moves per step); slot 1 runs first.
    EXPECT_EQ(rig.listLength(Tone_c::kBlockAdded), 0);
    ASSERT_EQ(rig.listLength(Tone_c::kStepAdded), 2);
    // The first per-step route reads slot 1's amount cell, so the depth route runs before slot 0
    // and changes slot 0's amount. Slot 0's amount is 0.5 + (-0.5) = 0, so cutoff stays 0.
    EXPECT_EQ(rig.tone.getRoutes(Tone_c::kStepAdded)[0].amount, rig.tone.getAmountCell(1));
    for (int step = 0; step < 2; ++step) {
        rig.tone.beginControlStep();
        EXPECT_FLOAT_EQ(*rig.tone.getAmountCell(0), 0.0f);
        EXPECT_FLOAT_EQ(rig.block[6], 0.0f);
    }
}

TEST(ToneMatrix, PerStepDepthSourceMakesTheTargetSlotPerStep) {
    MatrixRig rig;
    rig.slot(0, kSrcVelocity, 0.5f, kDstCutoff);
    rig.slot(1, kSrcLfo1, 0.5f, kDstDepth1);
    rig.start();
    EXPECT_EQ(rig.listLength(Tone_c::kBlockAdded), 0);
    EXPECT_EQ(rig.listLength(Tone_c::kStepAdded), 2);

    // Because both sources here are per block, the depth route and its target stay in the
    // per-block list.
    MatrixRig perBlock;  // a per-block depth source keeps both per block
    perBlock.slot(0, kSrcVelocity, 0.5f, kDstCutoff);
    perBlock.slot(1, kSrcVelocity, 0.5f, kDstDepth1);
    perBlock.start();
    EXPECT_EQ(perBlock.listLength(Tone_c::kBlockAdded), 2);
    EXPECT_EQ(perBlock.listLength(Tone_c::kStepAdded), 0);
    // amount 0 = 0.5 + 0.5 x 0.5 = 0.75; cutoff = 0.5 x 0.75
    EXPECT_FLOAT_EQ(perBlock.block[6], 0.375f);
    perBlock.tone.beginControlStep();
    EXPECT_FLOAT_EQ(perBlock.block[6], 0.375f);
}

TEST(ToneMatrix, SlotsModulatingEachOthersDepthCompile) {
    MatrixRig rig;
    // Slot 0 modulates slot 1's depth and slot 1 modulates slot 0's, forming a cycle. The compile
    // still finishes with three per-step routes, and the result stays finite.
    rig.slot(0, kSrcConstant, 0.1f, kDstDepth2);
    rig.slot(1, kSrcConstant, 0.1f, kDstDepth1);
    rig.slot(2, kSrcConstant, 0.1f, kDstCutoff);
    rig.start();
    EXPECT_EQ(rig.listLength(Tone_c::kStepAdded), 3);
    rig.tone.beginControlStep();
    EXPECT_TRUE(std::isfinite(rig.block[6]));
}

TEST(ToneMatrix, SlotsThatAreOffOrBeyondSevenNeverAct) {
    MatrixRig rig;
    // A source or destination of -1 turns a slot off, and slots 7 and 23 lie beyond the seven
    // slots compiled.
    rig.slot(0, -1, 1.0f, kDstCutoff);
    rig.slot(1, kSrcConstant, 1.0f, -1);
    rig.slot(7, kSrcConstant, 1.0f, kDstCutoff);
    rig.slot(23, kSrcConstant, 1.0f, kDstCutoff);
    rig.start();
    for (int kind = 0; kind < Tone_c::kListKinds; ++kind) EXPECT_EQ(rig.listLength(kind), 0) << kind;
    rig.tone.beginControlStep();
    EXPECT_FLOAT_EQ(rig.block[6], 0.0f);
}

TEST(ToneMatrix, CompileWithoutGlobalParametersBuildsEmptyLists) {
    FakeTone_c tone;
    // Without connect there are no global parameters, so every list is empty, and both apply calls
    // run on the empty lists.
    tone.compileMatrix(4, 28, 52, 10, 7, 3);
    for (int kind = 0; kind < Tone_c::kListKinds; ++kind) EXPECT_EQ(tone.getRoutes(kind)[0].source, nullptr);
    tone.applyBlockModulations();
    tone.beginControlStep();
}
