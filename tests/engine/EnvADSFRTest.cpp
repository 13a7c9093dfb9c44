#include <gtest/gtest.h>

#include <cmath>

#include "modules/EnvCurve.h"

namespace {

constexpr float kControlRate44k = 44100.0f / 8.0f;  // 5512.5 control steps per second

int totalSteps(const EnvCurve_c& curve) {
    int sum = 0;
    for (int i = 0; i < curve.count(); ++i) sum += curve.piece(i).steps;
    return sum;
}

// Runs the pieces as the voice does and returns the level reached.
float runPieces(const EnvCurve_c& curve, float start) {
    float value = start;
    for (int i = curve.index(); i < curve.count(); ++i)
        for (int s = 0; s < curve.piece(i).steps; ++s) value += curve.piece(i).increment;
    return value;
}

}  // namespace

TEST(EnvCurve, PieceCountFollowsStageLengthAndIsCappedAt32) {
    struct Case {
        float start, target;
        int n;
        int pieces;
    } cases[] = {
        {0.0f, 1.0f, 5, 1},       // 0.001 s: shorter than one 12.5 ms piece
        {0.0f, 1.0f, 500, 7},     // trunc(500 / 68 + 0.5)
        {1.0f, 0.0f, 5512, 32},   // 1 s would be 81 pieces
        {0.5f, 0.51f, 5000, 1},   // a step of 0.02 or less is one piece
    };
    for (const Case& c : cases) {
        EnvCurve_c curve;
        ASSERT_TRUE(curve.build(c.start, c.target, c.n, 0.33f, kControlRate44k));
        EXPECT_EQ(curve.count(), c.pieces) << c.n;
        EXPECT_EQ(totalSteps(curve), c.n) << c.n;
    }
}

TEST(EnvCurve, ShapesFollowTheCurveValue) {
    // cv 0.33: 1 - (1 - r)^3.03, fast first; cv 1: straight; cv 1.85: r^6.67, slow first.
    const int n = 3200;  // 32 pieces of 100 steps
    for (float cv : {0.33f, 1.0f, 1.85f}) {
        EnvCurve_c curve;
        ASSERT_TRUE(curve.build(0.0f, 1.0f, n, cv, kControlRate44k));
        ASSERT_EQ(curve.count(), 32);
        const double e = cv <= 1.0f ? 1.0 / cv : 1.0 / (2.0 - cv);
        for (int i = 0; i < 32; ++i) {
            const double r = (i + 1) * (0.999999 / 32);
            const double f = cv <= 1.0f ? 1.0 - std::pow(1.0 - r, e) : std::pow(r, e);
            EXPECT_NEAR(curve.piece(i).endLevel, f, 1e-6) << cv << " piece " << i;
            EXPECT_EQ(curve.piece(i).steps, 100);
        }
        // Halfway through the time the fast curve is far past the middle, the slow one far below.
        const float mid = curve.piece(15).endLevel;
        if (cv < 1.0f) {
            EXPECT_GT(mid, 0.85f);
        } else if (cv == 1.0f) {
            EXPECT_NEAR(mid, 0.5f, 1e-5f);
        } else {
            EXPECT_LT(mid, 0.02f);
        }
        EXPECT_NEAR(runPieces(curve, 0.0f), curve.piece(31).endLevel, 1e-4f);
    }
    // A slow-first stage ends a hair short of its target.
    EnvCurve_c slow;
    ASSERT_TRUE(slow.build(0.0f, 1.0f, n, 1.85f, kControlRate44k));
    EXPECT_NEAR(slow.piece(31).endLevel, 0.9999933f, 2e-7f);
}

TEST(EnvCurve, TooLowControlRateBuildsNothing) {
    EnvCurve_c curve;
    EXPECT_FALSE(curve.build(0.0f, 1.0f, 100, 0.5f, 70.0f));  // less than one step per 12.5 ms
    EXPECT_EQ(curve.count(), 0);
}

TEST(EnvCurve, EnteringAtALowerLevelKeepsTheRemainingTime) {
    // A straight release computed from 1 and entered at 0.5 lasts about half as long.
    EnvCurve_c curve;
    ASSERT_TRUE(curve.build(1.0f, 0.0f, 3200, 1.0f, kControlRate44k));
    curve.enterAt(0.5f);
    int remaining = 0;
    for (int i = curve.index(); i < curve.count(); ++i) remaining += curve.piece(i).steps;
    EXPECT_NEAR(remaining, 1600, 2);
    EXPECT_NEAR(runPieces(curve, 0.5f), 0.0f, 0.002f);

    // A level outside every piece: the last piece with one flat step.
    EnvCurve_c rising;
    ASSERT_TRUE(rising.build(1.0f, 0.0f, 3200, 0.33f, kControlRate44k));
    rising.enterAt(1.5f);
    EXPECT_EQ(rising.index(), rising.count() - 1);
    EXPECT_EQ(rising.current().steps, 1);
    EXPECT_EQ(rising.current().increment, 0.0f);
}

// ---- The envelope module

#include <cstdint>
#include <cstring>

#include "modules/EnvADSFR.h"

namespace {

// An envelope with its own cells, stepped the way a voice steps its modulators at 44.1 kHz.
class EnvelopeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ParaSet_c* shared = nullptr;
        env.defineParameters(&shared, 2);
        env.setSampleRate(44100.0f);
        env.connectOutput(&value, &increment, &counter);
    }

    void set(int index, int v) { env.setValue(0, index, v); }
    void start(int note = 60, int velocity = 100, bool keep = false) { env.noteOn(0, Note_c(note, velocity), keep, false); }
    void stop() { env.noteOff(0, Note_c(60, 0)); }

    // One control step: serve an expired counter, then add the increment.
    void step() {
        for (int guard = 0; counter < 1 && guard < 4; ++guard) env.nextSegment();
        value += increment;
        --counter;
    }
    // Steps until the stage changes (or the envelope finishes); returns the steps taken.
    int runStage(int limit = 1000000) {
        const int s = env.getStage();
        int n = 0;
        while (env.getStage() == s && !env.isFinished() && n < limit) {
            step();
            ++n;
            if (counter < 1) env.nextSegment();
        }
        return n;
    }

    EnvADSFR_c env;
    float value = -1.0f;
    float increment = -1.0f;
    int counter = -1;
};

int steps44k(double seconds) { return static_cast<int>(seconds * 5512.5); }

}  // namespace

TEST(EnvADSFR, ParametersAsStoredProgramsExpectThem) {
    EnvADSFR_c env;
    ParaSet_c* shared = nullptr;
    env.defineParameters(&shared, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(env.getModuleId(), 1296379955);
    EXPECT_EQ(shared->getCount(), 19);
    struct Row {
        const char* name;
        int min, max, def, decimals;
    } rows[] = {
        {"Version", 200, 9900, 200, 2}, {"A Time", 1, 10000, 1, 3},    {"D Time", 1, 10000, 1, 3},
        {"S Level", 0, 1000, 1000, 3},  {"F Time", -1000, 1000, 0, 2}, {"R Time", 1, 10000, 1, 3},
        {"Pitch Scal", -100, 100, 0, 0}, {"Veloc.Scal", -100, 100, 0, 0}, {"Velocity Attack", 0, 1, 1, 3},
        {"Log Decay", 0, 1, 1, 3},      {"A c", 15, 185, 71, 2},       {"D c", 15, 185, 33, 2},
        {"F c", 15, 185, 90, 2},        {"R c", 15, 185, 33, 2},       {"Sync", 0, 1, 0, 3},
        {"ASync", 0, 9600, 100, 2},     {"DSync", 0, 9600, 100, 2},    {"FSync", -9600, 9600, 0, 2},
        {"RSync", 0, 9600, 100, 2},
    };
    for (int i = 0; i < 19; ++i) {
        const Parameter_c* p = shared->getParameter(0, i);
        char name[24];
        p->getName(name, 24);
        EXPECT_STREQ(name, rows[i].name) << i;
        EXPECT_EQ(p->getMin(), rows[i].min) << rows[i].name;
        EXPECT_EQ(p->getMax(), rows[i].max) << rows[i].name;
        EXPECT_EQ(p->getValue(), rows[i].def) << rows[i].name;
        EXPECT_EQ(p->getDecimals(), rows[i].decimals) << rows[i].name;
    }
    EXPECT_FLOAT_EQ(shared->getParameter(0, EnvADSFR_c::kATime)->getCurve(), 4.0f);
    EXPECT_FLOAT_EQ(shared->getParameter(0, EnvADSFR_c::kSLevel)->getCurve(), 2.0f);
    char unit[24];
    shared->getParameter(0, EnvADSFR_c::kASync)->getUnit(unit, 24);
    EXPECT_STREQ(unit, "16th");
}

TEST_F(EnvelopeFixture, DefaultsRunFiveStepStagesAndHoldUntilNoteEnd) {
    start();
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(env.getStage(), EnvADSFR_c::kAttack);
    EXPECT_EQ(env.getCurve().count(), 1);  // one piece
    EXPECT_EQ(runStage(), 5);
    EXPECT_NEAR(value, 1.0f, 1e-5f);
    EXPECT_EQ(runStage(), 5);  // decay to the sustain level 1
    EXPECT_EQ(env.getStage(), EnvADSFR_c::kSustain);
    for (int i = 0; i < 100000; ++i) step();
    EXPECT_NEAR(value, 1.0f, 1e-5f);
    EXPECT_FALSE(env.isFinished());
    stop();
    EXPECT_EQ(runStage(), 5);
    EXPECT_TRUE(env.isFinished());
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(counter, Modulator_c::kNever);
    stop();  // a note end after the end changes nothing more
    EXPECT_EQ(counter, Modulator_c::kNever);
}

TEST_F(EnvelopeFixture, StageDurationsMatchTheirTimesWithAndWithoutCurves) {
    // A 0.5 s, D 0.25 s to S 0.5, fade -5.00 (5.01 s to 0), and after a second start R 2 s.
    set(EnvADSFR_c::kATime, 500);
    set(EnvADSFR_c::kDTime, 250);
    set(EnvADSFR_c::kSLevel, 500);
    set(EnvADSFR_c::kFTime, -500);
    set(EnvADSFR_c::kRTime, 2000);
    for (int curved = 0; curved < 2; ++curved) {
        set(EnvADSFR_c::kLogDecay, curved);
        start();
        EXPECT_EQ(runStage(), steps44k(0.5)) << curved;
        EXPECT_EQ(runStage(), steps44k(0.25)) << curved;
        EXPECT_NEAR(value, 0.5f, 1e-4f);
        EXPECT_EQ(runStage(), static_cast<int>(static_cast<double>(10.01f - 5.0f) * 5512.5)) << curved;
        EXPECT_TRUE(env.isFinished());  // the fade reached 0

        start();
        runStage();
        runStage();
        stop();
        EXPECT_EQ(runStage(), steps44k(2.0)) << curved;
        EXPECT_TRUE(env.isFinished());
    }
}

TEST_F(EnvelopeFixture, CurvesBendTheDecay) {
    // D 1 s to 0: halfway through the time the default curve (0.33) is near (1 - 0.5)^3.03, a straight
    // decay at 0.5.
    set(EnvADSFR_c::kDTime, 1000);
    set(EnvADSFR_c::kSLevel, 0);
    const int half = steps44k(1.0) / 2;
    struct Case {
        int logDecay, curve;
        float expected;
    } cases[] = {{1, 33, 0.1224f}, {0, 33, 0.5f}, {1, 100, 0.5f}, {1, 185, 0.99f}};
    for (const Case& c : cases) {
        set(EnvADSFR_c::kLogDecay, c.logDecay);
        set(EnvADSFR_c::kDCurve, c.curve);
        start();
        runStage();
        for (int i = 0; i < half; ++i) step();
        EXPECT_NEAR(value, c.expected, 0.01f) << c.logDecay << " " << c.curve;
        runStage();
        // S Level 0 without a fade: the envelope ends while the key is still down.
        EXPECT_TRUE(env.isFinished());
        EXPECT_EQ(value, 0.0f);
    }
}

TEST_F(EnvelopeFixture, FadeTimesFollowTheFadeSetting) {
    set(EnvADSFR_c::kSLevel, 500);
    // -10.00 fades to 0 in 0.01 s and ends.
    set(EnvADSFR_c::kFTime, -1000);
    start();
    runStage();
    runStage();
    EXPECT_EQ(runStage(), 55);
    EXPECT_TRUE(env.isFinished());
    // +0.01 rises towards 1 over 10 s and then holds.
    set(EnvADSFR_c::kFTime, 1);
    start();
    runStage();
    runStage();
    const int n = static_cast<int>(static_cast<double>(10.01f - 0.01f) * 5512.5);
    for (int i = 0; i < n; ++i) step();
    EXPECT_NEAR(value, 1.0f, 1e-3f);
    EXPECT_EQ(env.getStage(), EnvADSFR_c::kSustain);
    for (int i = 0; i < 1000; ++i) step();
    EXPECT_NEAR(value, 1.0f, 1e-3f);
    EXPECT_FALSE(env.isFinished());
}

TEST_F(EnvelopeFixture, ReleaseAfterAnEarlyNoteEndStartsAtTheReachedLevel) {
    // A 1 s, note end at level 0.5: the release starts at 0.5 and lasts half of R (1 s).
    set(EnvADSFR_c::kATime, 1000);
    set(EnvADSFR_c::kRTime, 1000);
    // Straight, and curved with straight pieces: half the time. The default release curve (0.33) is
    // computed from 1 and reaches 0.5 after 20.5 % of its time: 79.5 % remain.
    struct Case {
        int logDecay, releaseCurve;
        double remaining;
    } cases[] = {{0, 33, 0.5}, {1, 100, 0.5}, {1, 33, 0.795}};
    for (const Case& c : cases) {
        set(EnvADSFR_c::kLogDecay, c.logDecay);
        set(EnvADSFR_c::kACurve, 100);
        set(EnvADSFR_c::kRCurve, c.releaseCurve);
        start();
        while (value < 0.5f) step();
        const float level = value;
        stop();
        EXPECT_EQ(env.getStage(), EnvADSFR_c::kRelease);
        EXPECT_FLOAT_EQ(value, level);
        const int n = runStage();
        EXPECT_NEAR(n, steps44k(1.0) * c.remaining, 40) << c.logDecay << " " << c.releaseCurve;
        EXPECT_TRUE(env.isFinished());
    }
}

TEST_F(EnvelopeFixture, KeyScalingHalvesTimesPerOctave) {
    set(EnvADSFR_c::kATime, 1000);
    set(EnvADSFR_c::kPitchScale, 100);
    struct Case {
        int note;
        double seconds;
    } cases[] = {{60, 1.0}, {72, 0.5}, {48, 2.0}, {84, 0.25}};
    for (const Case& c : cases) {
        start(c.note);
        EXPECT_NEAR(runStage(), steps44k(c.seconds), 1) << c.note;
    }
    set(EnvADSFR_c::kPitchScale, -100);
    start(72);
    EXPECT_NEAR(runStage(), steps44k(2.0), 1);
}

TEST_F(EnvelopeFixture, VelocityScalesTheAttackOnlyWhenVelocityAttackIsOn) {
    set(EnvADSFR_c::kATime, 1000);
    set(EnvADSFR_c::kDTime, 1000);
    set(EnvADSFR_c::kSLevel, 500);
    set(EnvADSFR_c::kRTime, 1000);
    set(EnvADSFR_c::kVelocityScale, 100);
    start(60, 127);
    const float v = env.getVelocityTimeFactor();
    EXPECT_NEAR(v, 4.0f, 0.05f);
    EXPECT_NEAR(runStage(), steps44k(1.0 / v), 1);  // attack divided by about 4
    EXPECT_EQ(runStage(), steps44k(1.0));          // decay unscaled
    stop();
    EXPECT_EQ(runStage(), steps44k(1.0));  // release unscaled

    // A note end during the attack: the release is not stretched by the velocity either.
    set(EnvADSFR_c::kLogDecay, 0);
    start(60, 127);
    for (int i = 0; i < 100; ++i) step();
    const float level = value;
    stop();
    EXPECT_NEAR(runStage(), steps44k(1.0) * level, 2);

    // "Velocity Attack" Off: decay and release follow the velocity as well.
    set(EnvADSFR_c::kVelocityAttack, 0);
    start(60, 127);
    runStage();
    EXPECT_NEAR(runStage(), steps44k(1.0) * v, 2);
    // Negative scaling: soft notes get shorter attacks.
    set(EnvADSFR_c::kVelocityScale, -100);
    start(60, 0);
    EXPECT_NEAR(env.getVelocityTimeFactor(), 4.0f, 0.05f);
    EXPECT_NEAR(runStage(), steps44k(1.0 / env.getVelocityTimeFactor()), 1);
}

TEST_F(EnvelopeFixture, TempoSyncIgnoresKeyAndVelocity) {
    set(EnvADSFR_c::kSync, 1);
    set(EnvADSFR_c::kASync, 400);  // a quarter note: 0.5 s at 120 bpm
    set(EnvADSFR_c::kDSync, 200);
    set(EnvADSFR_c::kSLevel, 500);
    set(EnvADSFR_c::kRSync, 800);
    set(EnvADSFR_c::kPitchScale, 100);
    set(EnvADSFR_c::kVelocityScale, 100);
    start(84, 127);
    EXPECT_EQ(runStage(), steps44k(0.5));
    EXPECT_EQ(runStage(), steps44k(0.25));
    stop();
    EXPECT_EQ(runStage(), steps44k(1.0));
    // At 60 bpm everything takes twice as long.
    env.setTempo(60.0f);
    start();
    EXPECT_EQ(runStage(), steps44k(1.0));
}

TEST_F(EnvelopeFixture, SyncedFadeUsesFSyncNotTheHiddenFTime) {
    // Sync On, S Level 0, FSync +4.00 (F Time 0): the sustain rises towards 1 instead of ending.
    set(EnvADSFR_c::kSync, 1);
    set(EnvADSFR_c::kSLevel, 0);
    set(EnvADSFR_c::kFSync, 400);
    start();
    runStage();
    runStage();
    EXPECT_FALSE(env.isFinished());
    EXPECT_EQ(env.getStage(), EnvADSFR_c::kSustain);
    for (int i = 0; i < steps44k(0.5); ++i) step();
    EXPECT_NEAR(value, 1.0f, 1e-3f);
    // FSync 0 and S Level 0: the envelope ends at the sustain.
    set(EnvADSFR_c::kFSync, 0);
    start();
    runStage();
    runStage();
    EXPECT_TRUE(env.isFinished());
}

TEST_F(EnvelopeFixture, KillReachesZeroIn5msFromAnyStage) {
    set(EnvADSFR_c::kDTime, 2000);
    set(EnvADSFR_c::kSLevel, 0);
    for (int stepsBefore : {0, 3, 2000}) {  // attack, curved decay with pieces left
        start();
        for (int i = 0; i < stepsBefore; ++i) step();
        env.kill();
        EXPECT_EQ(env.getStage(), Modulator_c::kStageKilled);
        EXPECT_EQ(counter, 28);  // trunc(5512.5 x 0.005 + 0.5)
        stop();                  // a late note end keeps the ramp
        EXPECT_EQ(counter, 28);
        int n = 0;
        while (!env.isFinished() && n < 100) {
            step();
            ++n;
            if (counter < 1) env.nextSegment();
        }
        EXPECT_EQ(n, 28);
        EXPECT_EQ(value, 0.0f);
    }
}

TEST_F(EnvelopeFixture, KeepLevelAndLegatoStarts) {
    set(EnvADSFR_c::kATime, 1000);
    start();
    for (int i = 0; i < 1000; ++i) step();
    const float level = value;
    // Taken from a sounding note: the attack restarts from the current level.
    start(64, 100, true);
    EXPECT_FLOAT_EQ(value, level);
    EXPECT_EQ(env.getStage(), EnvADSFR_c::kAttack);
    // Legato: nothing restarts.
    for (int i = 0; i < 10; ++i) step();
    const int before = counter;
    env.noteOn(0, Note_c(67, 100), true, true);
    EXPECT_EQ(counter, before);
    EXPECT_EQ(env.getStage(), EnvADSFR_c::kAttack);
    // A fresh start begins at 0.
    start();
    EXPECT_EQ(value, 0.0f);
}

TEST(EnvADSFR, WithoutCellsOrParametersNothingHappens) {
    EnvADSFR_c loose;
    loose.setSampleRate(44100.0f);
    loose.noteOn(0, Note_c(60, 100), false, false);
    loose.noteOff(0, Note_c(60, 0));
    loose.nextSegment();
    loose.kill();
    EXPECT_FALSE(loose.isFinished());

    EnvADSFR_c unset;  // cells but no parameters
    float v = 0.25f, inc = 0.0f;
    int n = 7;
    unset.connectOutput(&v, &inc, &n);
    EXPECT_EQ(n, Modulator_c::kNever);
    unset.noteOn(0, Note_c(60, 100), false, false);
    unset.nextSegment();
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(inc, 0.0f);
}

TEST(EnvADSFR, TimeModulationInputsScaleTimes) {
    // Time x about 16^(-input / 2): +1 quarters a time, +2 divides it by 16, -1 makes it 4 times longer.
    class Probe : public EnvADSFR_c {
    public:
        void setInput(int i, float x) { std::memcpy(noteState + i * sizeof(float), &x, sizeof x); }
    } probe;
    float t = 1.0f;
    probe.modulateTime(t, 0);
    EXPECT_FLOAT_EQ(t, 1.0f);
    probe.setInput(0, 1.0f);
    t = 1.0f;
    probe.modulateTime(t, 0);
    EXPECT_NEAR(t, 0.25f, 0.005f);
    probe.setInput(1, 2.0f);
    t = 1.0f;
    probe.modulateTime(t, 1);
    EXPECT_NEAR(t, 1.0f / 16.0f, 0.01f);
    probe.setInput(2, -1.0f);
    t = 1.0f;
    probe.modulateTime(t, 2);
    EXPECT_NEAR(t, 4.0f, 0.1f);
}
