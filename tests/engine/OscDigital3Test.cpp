#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/NoteFreqTable.h"
#include "framework/DenormalPattern.h"
#include "framework/InBuffer2.h"
#include "framework/ModuleHost.h"
#include "framework/Support.h"
#include "modules/OscDigital3.h"
#include "modules/WaveROM3C.h"
#include "platform/Cpu.h"
#include "tests/engine/FrequencyAnalysis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 44100.0f;
enum { kSine = 0, kSawtooth = 2 };

class TestHost : public ModuleHost_c {
public:
    void moduleParameterChanged(Part_c*, int, int) override {}
    void routeModuleOutputs(Part_c*, int) override {}
    AudioPatchBay_c* getAudioPatchBay() override { return nullptr; }
    NoteFreqTable_c* getTuningTable() override { return nullptr; }
};

// One oscillator as a voice runs it: a wave set, the tuning table and three control buffers.
class Oscillator : public ::testing::Test {
protected:
    void SetUp() override {
        tuning.defineSingleParameters(&tuningShared);
        waves.defineParameters(&waveShared, 1);
        waves.setSampleRate(kRate);
        waves.initWaveSet(true);
        osc.defineParameters(&oscShared, 1);
        osc.attach(&host, &tuning);
        osc.setSampleRate(kRate);
        osc.setWaveSet(&waves, 0);
        osc.setControlBuffers(amplitude, pitch, symmetry);
        setControls(1.0f, 0.0f, 1.0f);
    }
    void setControls(float amp, float pitchOffset, float sym) {
        std::fill(std::begin(amplitude), std::end(amplitude), amp);
        std::fill(std::begin(pitch), std::end(pitch), pitchOffset);
        std::fill(std::begin(symmetry), std::end(symmetry), sym);
    }
    void pureWave(int wave) {
        waves.setValue(0, WaveROM3C_c::kWave1, wave);
        waves.setValue(0, WaveROM3C_c::kBalance, 0);
    }
    void start(int note, bool keepState = false) { osc.noteOn(0, Note_c(note, 100), keepState, false); }
    // Renders n samples in blocks of 256, as the voice does.
    std::vector<float> render(int n) {
        std::vector<float> out(n, 0.0f);
        for (int i = 0; i < n; i += 256) osc.renderInto(out.data() + i, std::min(256, n - i));
        return out;
    }

    TestHost host;
    ParaSet_c* tuningShared = nullptr;
    ParaSet_c* waveShared = nullptr;
    ParaSet_c* oscShared = nullptr;
    NoteFreqTable_c tuning;
    WaveROM3C_c waves;
    OscDigital3_c osc;
    float amplitude[34];
    float pitch[34];
    float symmetry[34];
};

// Frequency of a periodic signal from its rising zero crossings (interpolated), in Hz.
double measuredFrequency(const std::vector<float>& s) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            const double at = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0.0) first = at; else ++crossings;
            last = at;
        }
    }
    return crossings > 0 ? crossings * kRate / (last - first) : 0.0;
}

}  // namespace

TEST_F(Oscillator, ParametersAsStoredProgramsExpectThem) {
    struct Def { int index; const char* name; const char* unit; int kind; int min; int max; int def; int decimals; };
    const Def defs[] = {
        {0, "Version", "", kParamNumber, 200, 9900, 200, 2},
        {1, "S0 On/Off", "", kParamSwitch, 0, 1, 1, 3},
        {2, "Cent", "cent", kParamNumber, -100, 100, 0, 0},
        {3, "Octave", "", kParamNumber, -2, 7, 0, 0},
        {4, "Semitone", "", kParamNumber, -11, 11, 0, 0},
        {5, "Track", "", kParamSwitch, 0, 1, 1, 3},
        {6, "FreeRun", "", kParamSwitch, 0, 1, 0, 3},
        {7, "PW", "", kParamNumber, 1, 99, 50, 2},
        {8, "Phase", "", kParamNumber, 0, 100, 0, 2},
    };
    EXPECT_EQ(osc.getModuleId(), 1196377138);
    for (const Def& d : defs) {
        char name[32], unit[32];
        osc.getName(0, d.index, name);
        osc.getUnit(0, d.index, unit);
        const Parameter_c* p = osc.getParameter(0, d.index);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(name, d.name);
        EXPECT_STREQ(unit, d.unit) << d.name;
        EXPECT_EQ(p->getKind(), d.kind) << d.name;
        EXPECT_EQ(p->getMin(), d.min) << d.name;
        EXPECT_EQ(p->getMax(), d.max) << d.name;
        EXPECT_EQ(p->getDefault(), d.def) << d.name;
        EXPECT_EQ(p->getDecimals(), d.decimals) << d.name;
    }
}

TEST_F(Oscillator, KeyAndFrequencyFromNoteAndTuningParameters) {
    struct Case { int track; int octave; int semitone; int cent; int note; int key; double hz; };
    const Case cases[] = {
        {1, 0, 0, 0, 69, 69, 440.0},
        {1, 1, 0, 0, 69, 81, 880.0},
        {1, -2, 7, 0, 69, 52, 440.0 * std::pow(2.0, -17.0 / 12.0)},
        {1, 0, 0, 100, 69, 69, 440.0 * std::pow(2.0, 1.0 / 12.0)},
        // Between whole notes the frequency is interpolated linearly: -50 cents from note 60 lies
        // halfway between the frequencies of notes 59 and 60.
        {1, 0, 0, -50, 60, 60, 220.0 * (std::pow(2.0, -10.0 / 12.0) + std::pow(2.0, -9.0 / 12.0))},
        {0, 0, 0, 0, 69, 24, 440.0 * std::pow(2.0, -45.0 / 12.0)},  // "Track" Off: note 24 for any key
        {0, 0, 0, 0, 100, 24, 440.0 * std::pow(2.0, -45.0 / 12.0)},
        {1, 7, 11, 100, 127, 222, 440.0 * std::pow(2.0, 58.0 / 12.0)},  // clamped to note 127
    };
    for (const Case& c : cases) {
        osc.setValue(0, OscDigital3_c::kTrack, c.track);
        osc.setValue(0, OscDigital3_c::kOctave, c.octave);
        osc.setValue(0, OscDigital3_c::kSemitone, c.semitone);
        osc.setValue(0, OscDigital3_c::kCent, c.cent);
        start(c.note);
        EXPECT_EQ(osc.getBaseKey(), c.key);
        EXPECT_NEAR(osc.getBaseIncrement(), c.hz / kRate * 1024.0, c.hz / kRate * 1024.0 * 1e-4) << c.note;
    }
}

TEST_F(Oscillator, LowerRangeScalesTheIncrement) {
    waves.setValue(0, WaveROM3C_c::kRange1, -1);  // 16'
    waves.setValue(0, WaveROM3C_c::kRange2, 1);   // 4'
    start(69);
    EXPECT_NEAR(osc.getBaseIncrement(), 220.0 / kRate * 1024.0, 1e-3);
    EXPECT_EQ(osc.getCurrentTable(), waves.getMappedTable(0, 57));
}

TEST_F(Oscillator, PitchBufferMovesByFourOctavesPerUnitAndIsClamped) {
    pureWave(kSine);
    struct Case { float pitch; double factor; };
    const Case cases[] = {{0.0f, 1.0}, {0.25f, 2.0}, {-0.25f, 0.5}, {1.0f, 16.0}, {3.0f, 16.0}, {-5.0f, 1.0 / 16.0}};
    for (const Case& c : cases) {
        setControls(1.0f, c.pitch, 1.0f);
        start(45);  // 110 Hz
        const double hz = measuredFrequency(render(44100));
        // The cubic behind e^4 stays within 0.7 % of 16^m.
        EXPECT_NEAR(hz, 110.0 * c.factor, 110.0 * c.factor * 0.01) << c.pitch;
    }
}

TEST_F(Oscillator, PitchModulationChangesZoneEveryThreeSemitones) {
    start(60);
    EXPECT_EQ(osc.getCurrentTable(), waves.getMappedTable(0, 60));
    struct Case { float pitch; int zoneOffset; int key; };
    const Case cases[] = {{0.5f, 8, 84}, {-0.1f, -1, 57}, {0.06f, 0, 60}, {0.0624f, 0, 60}, {0.0625f, 1, 63}};
    for (const Case& c : cases) {
        setControls(1.0f, c.pitch, 1.0f);
        render(8);
        EXPECT_EQ(osc.getRowZoneOffset(0), c.zoneOffset) << c.pitch;
        EXPECT_EQ(osc.getCurrentTable(), waves.getMappedTable(0, c.key)) << c.pitch;
    }
}

TEST_F(Oscillator, SymmetryMovesTheMiddleOfTheWave) {
    // A sine table crosses zero downwards at its middle (index 512); the phase-distortion reader puts
    // that point at u / 2 of the cycle, u = symmetry x 0.95 + 2 PW - 0.95 clamped into 0.05..1.95.
    pureWave(kSine);
    struct Case { int pw; float sym; double middle; };
    const Case cases[] = {{50, 1.0f, 0.5}, {25, 1.0f, 0.25}, {99, 1.0f, 0.975}, {50, 0.0f, 0.025}, {60, 0.5f, 0.3625}};
    for (const Case& c : cases) {
        osc.setValue(0, OscDigital3_c::kPulseWidth, c.pw);
        setControls(1.0f, 0.0f, c.sym);
        start(33);  // 55 Hz: about 802 samples per cycle
        const std::vector<float> out = render(1024);
        const double period = 1024.0 / osc.getBaseIncrement();
        double fall = -1.0;
        for (int i = 1; i < 1024 && fall < 0.0; ++i)
            if (out[i - 1] > 0.0f && out[i] <= 0.0f) fall = (i - 1) + out[i - 1] / (out[i - 1] - out[i]);
        EXPECT_NEAR(fall / period, c.middle, 0.003) << "PW " << c.pw << " symmetry " << c.sym;
    }
}

TEST_F(Oscillator, UndistortedReaderInterpolatesTheTable) {
    pureWave(kSawtooth);
    osc.setValue(0, OscDigital3_c::kPhase, 25);  // start a quarter into the cycle
    setControls(0.5f, 0.0f, 1.0f);
    start(50);
    const float* table = osc.getCurrentTable();
    const double inc = osc.getBaseIncrement();
    const std::vector<float> out = render(300);
    for (int n = 0; n < 300; ++n) {
        const double phase = std::fmod(256.0 + n * inc, 1024.0);
        const int i = static_cast<int>(phase);
        const double frac = phase - i;
        const double want = 0.5 * ((1.0 - frac) * table[i] + frac * table[(i + 1) % 1024]);
        ASSERT_NEAR(out[n], want, 2e-4) << n;
    }
}

TEST_F(Oscillator, StartPhaseFreeRunAndKeepState) {
    osc.setValue(0, OscDigital3_c::kPhase, 50);
    start(60);
    EXPECT_DOUBLE_EQ(osc.getRowPhase(0), 512.0);
    render(100);
    const double running = osc.getRowPhase(0);
    start(64, true);  // keep-state: the running phase stays
    EXPECT_DOUBLE_EQ(osc.getRowPhase(0), running);

    osc.setValue(0, OscDigital3_c::kFreeRun, 1);
    seedRandom(7);
    std::vector<double> phases;
    for (int i = 0; i < 8; ++i) {
        start(60);
        phases.push_back(osc.getRowPhase(0));
        EXPECT_GE(phases.back(), 0.0);
        EXPECT_LT(phases.back(), 1024.0);
    }
    std::sort(phases.begin(), phases.end());
    EXPECT_GT(std::unique(phases.begin(), phases.end()) - phases.begin(), 4);
}

TEST_F(Oscillator, SymmetryOffsetFromPulseWidth) {
    struct Case { int pw; float offset; };
    for (Case c : {Case{50, 0.05f}, Case{1, -0.93f}, Case{99, 1.03f}}) {
        osc.setValue(0, OscDigital3_c::kPulseWidth, c.pw);
        start(60);
        EXPECT_NEAR(osc.getSymmetryOffset(), c.offset, 1e-6f);
    }
}

TEST_F(Oscillator, RendersNothingWhenNotPrepared) {
    OscDigital3_c bare;
    ParaSet_c* shared = oscShared;
    bare.defineParameters(&shared, 1);
    bare.setSampleRate(kRate);
    bare.setWaveSet(&waves, 0);  // no control buffers
    EXPECT_FALSE(bare.isPrepared());
    bare.noteOn(0, Note_c(60, 100), false, false);
    std::vector<float> out(64, 0.25f);
    EXPECT_FALSE(bare.renderInto(out.data(), 64));
    for (float v : out) EXPECT_EQ(v, 0.25f);

    osc.setSampleRate(1000.0f);
    EXPECT_FALSE(osc.isPrepared());
}

// Band-limiting: a sawtooth played high must not fold harmonics back below the Nyquist frequency.
// The tables of a zone hold only harmonics below 0.475 x the rate for the highest key using them, so
// what remains besides the harmonics is the table's own interpolation error and rounding: about
// -93 dB below the fundamental at note 96 and lower above. Reading the full-band table of zone 0
// instead puts aliases at -12 to -21 dB. The threshold of -70 dB sits well between the two: it
// leaves room for window leakage and rounding, and fails any table with audible folded harmonics.
TEST_F(Oscillator, HighSawtoothHasNoAliases) {
    pureWave(kSawtooth);
    constexpr int N = 16384;
    for (int note : {96, 108, 115}) {
        start(note);
        const std::vector<float> s = render(N);
        const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const std::vector<double> mag = spectrum::blackmanHarris(s);
        const double binHz = kRate / N;
        const int f0Bin = static_cast<int>(std::lround(f0 / binHz));
        const double fundamental = *std::max_element(mag.begin() + f0Bin - 3, mag.begin() + f0Bin + 4);
        double worst = 0.0;
        for (int k = 8; k < N / 2; ++k) {
            const double h = k * binHz / f0;
            if (std::fabs(h - std::round(h)) * f0 < 6.0 * binHz) continue;  // a harmonic and its main lobe
            worst = std::max(worst, mag[k]);
        }
        EXPECT_LT(20.0 * std::log10(worst / fundamental), -70.0) << "note " << note;
    }
}

TEST_F(Oscillator, AddsIntoItsOutputBuffer) {
    InBuffer2_c buffer;
    buffer.create("FilBuf0", 256, 1, denormalPattern(), true, false);
    buffer.prepareBlock(256);
    osc.setOutput(&buffer, nullptr);
    start(60);
    setControls(0.5f, 0.0f, 1.0f);
    OscDigital3_c twin;  // the same oscillator rendered into a plain array
    ParaSet_c* shared = oscShared;
    twin.defineParameters(&shared, 1);
    twin.attach(&host, &tuning);
    twin.setSampleRate(kRate);
    twin.setWaveSet(&waves, 0);
    twin.setControlBuffers(amplitude, pitch, symmetry);
    twin.noteOn(0, Note_c(60, 100), false, false);
    std::vector<float> want(256, 0.0f);
    twin.renderInto(want.data(), 256);

    osc.processGenerator(256);
    EXPECT_TRUE(buffer.holdsMonoContent());
    const float* got = buffer.channelAt(0);
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(got[i], want[i] + denormalPattern()[i], 1e-6f) << i;
}

TEST_F(Oscillator, GarbageControlsAndTuningStayBoundedAndInTheTable) {
    // An infinite frequency (a damaged tuning) would make the increment folding loop forever.
    tuning.getParameter(0, NoteFreqTable_c::kFrequencies)->setArrayValue(69, INFINITY);
    start(69);
    EXPECT_EQ(osc.getBaseIncrement(), 0.0f);
    render(256);

    // NaN pitch and symmetry fall back to the ends of their ranges; blocks longer than the control
    // buffers are cut to 256 samples.
    start(60);
    setControls(1.0f, NAN, NAN);
    std::vector<float> out(512, 0.0f);
    osc.renderInto(out.data(), 512);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(out[i]) && std::fabs(out[i]) <= 1.01f) << i;
    for (int i = 256; i < 512; ++i) ASSERT_EQ(out[i], 0.0f);
}

// Both oscillators of a voice in one loop (two samples at a time with AVX, one at a time without)
// render what each renders alone: without phase distortion bit for bit, with it (the pair takes the
// lower of the two symmetry lines rather than comparing with the split) within a rounding. The pitch
// moves each step across zones and high enough for the phase to wrap every few samples, so the reads
// cross the tables' ends; the last block has an odd length.
TEST_F(Oscillator, PairRendersWhatEachOscillatorRendersAlone) {
    float pitchB[34];
    const auto setUpOsc = [&](OscDigital3_c& o, const float* pitchValues) {
        o.defineParameters(&oscShared, 1);
        o.attach(&host, &tuning);
        o.setSampleRate(kRate);
        o.setWaveSet(&waves, 0);
        o.setControlBuffers(amplitude, pitchValues, symmetry);
    };
    const auto run = [&](float sym) {
        OscDigital3_c pairA, pairB, sharedA, sharedB, aloneA, aloneB;
        setUpOsc(pairA, pitch);
        setUpOsc(pairB, pitchB);
        setUpOsc(sharedA, pitch);
        setUpOsc(sharedB, pitchB);
        setUpOsc(aloneA, pitch);
        setUpOsc(aloneB, pitchB);
        for (OscDigital3_c* o : {&pairA, &sharedA, &aloneA}) o->noteOn(0, Note_c(69, 100), false, false);
        for (OscDigital3_c* o : {&pairB, &sharedB, &aloneB}) o->noteOn(0, Note_c(101, 100), false, false);
        const int n = 256 * 6 + 101;
        std::vector<float> togetherA(n, 0.0f), togetherB(n, 0.0f), apartA(n, 0.0f), apartB(n, 0.0f);
        // Both into one buffer that already holds a signal: a's sample is added first.
        std::vector<float> shared(n), before(n);
        for (int i = 0; i < n; ++i) shared[i] = before[i] = 0.3f * std::sin(0.37f * static_cast<float>(i));
        for (int pos = 0, block = 0; pos < n; ++block) {
            const int count = std::min(256, n - pos);
            for (int s = 0; s < 34; ++s) {
                const float t = static_cast<float>(block * 32 + s);
                amplitude[s] = 0.5f + 0.3f * std::sin(t * 0.1f);
                pitch[s] = 0.6f * std::sin(t * 0.05f);
                pitchB[s] = 0.2f * std::cos(t * 0.07f);
                symmetry[s] = sym;
            }
            OscDigital3_c::renderPair(pairA, togetherA.data() + pos, pairB, togetherB.data() + pos, 0, count);
            OscDigital3_c::renderPair(sharedA, shared.data() + pos, sharedB, shared.data() + pos, 0, count);
            aloneA.renderInto(apartA.data() + pos, count);
            aloneB.renderInto(apartB.data() + pos, count);
            pos += count;
        }
        for (int i = 0; i < n; ++i) {
            if (sym == 1.0f) {
                ASSERT_EQ(togetherA[i], apartA[i]) << i;
                ASSERT_EQ(togetherB[i], apartB[i]) << i;
                ASSERT_EQ(shared[i], (before[i] + apartA[i]) + apartB[i]) << i;
            } else {
                ASSERT_NEAR(togetherA[i], apartA[i], 1e-5f) << i;
                ASSERT_NEAR(togetherB[i], apartB[i], 1e-5f) << i;
            }
        }
        EXPECT_GT(*std::max_element(togetherB.begin(), togetherB.end()), 0.2f);
    };
    for (const bool avx : {true, false}) {
        for (const float sym : {1.0f, 0.7f}) {
            SCOPED_TRACE(::testing::Message() << "symmetry " << sym << (avx ? "" : ", baseline vectors"));
            platform::allowAvx(avx);
            run(sym);
        }
    }
    platform::allowAvx(true);
}
