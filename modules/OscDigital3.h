// The per-voice wavetable oscillator: reads its wave set's table with a phase accumulator, bends the
// waveform by a symmetry (phase-distortion) control, interpolates linearly and adds the result,
// scaled by an amplitude control, into its output. Amplitude, pitch offset and symmetry come from
// control buffers with one value per control step of 8 samples.
//
// Threads: defining, connecting and parameter edits on the UI/host thread; startNote and processing
// on the audio thread.
#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "framework/ParaSet.h"
#include "modules/Generator.h"

class WaveROM3_c;

class OscDigital3_c : public Generator_c {
public:
    static constexpr std::int32_t kModuleId = makeModuleId("GOD2");
    enum ParameterIndex {
        kVersion = 0, kOnOff = 1, kCent = 2, kOctave = 3, kSemitone = 4,
        kTrack = 5, kFreeRun = 6, kPulseWidth = 7, kPhase = 8, kParameterCount = 9
    };
    static constexpr int kTableLength = 1024;
    static constexpr int kUntrackedKey = 24;   // the key with "Track" Off
    static constexpr int kDefaultKey = 60;     // the key without a tuning table

    OscDigital3_c();
    ~OscDigital3_c() override;

    // ---- Assembly (UI thread).
    // The wave set (shared by all voices) and the mix index to read.
    void setWaveSet(WaveROM3_c* waveSet, int index);
    // Control buffers with one value per control step (at least 32 values each), not owned.
    void setControlBuffers(const float* amplitude, const float* pitch, const float* symmetry);

    // ---- Part_c.
    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    // Prepared only with wave set, the three control buffers, parameters and a rate above 1000.
    void prepare() override;
    // Audio thread. Key and frequency from the note and the tuning table, the starting table, the
    // start phase (unless keepState) and the symmetry offset.
    void startNote(int set, Note_c note, bool keepState) override;

    // ---- Generator_c. Audio thread.
    bool processPlain(int count, int row) override;

    // ---- Rendering without the generic row dispatch (the voice). Audio thread.
    class Pair;
    class PairInput;
    // Whether row 0 alone renders (plain mode, no detune rows, no sync output) and the oscillator
    // is ready: then renderPair (or a Pair) may replace processGenerator.
    bool canRenderPlainRow() const;
    // Row 0 of two oscillators in one loop, samples start..end-1 of the block (start a multiple of
    // 8: control steps start/8 onwards), added into outA and outB (which may be the same buffer:
    // a's sample is added first). Both must pass canRenderPlainRow.
    static void renderPair(OscDigital3_c& a, float* outA, OscDigital3_c& b, float* outB, int start, int end);
    // The output buffer's samples for this block (count limited to it), or null; endBlock closes it.
    float* beginBlock(int& count);
    void endBlock();

    // ---- State (tests, the voice).
    float getBaseIncrement() const { return baseIncrement; }  // table units per sample
    int getBaseKey() const { return baseKey; }
    float getSymmetryOffset() const { return symmetryOffset; }
    double getRowPhase(int row) const { return rowPhase[clampRow(row)]; }
    int getRowZoneOffset(int row) const { return rowZoneOffset[clampRow(row)]; }
    const float* getCurrentTable() const { return currentTable; }

private:
    // The values of one control step of one row.
    struct StepValues {
        const float* table;
        float amp;
        float increment;   // table units per sample
        bool undistorted;  // u = 1: the table position is the phase itself
        double split, slopeA, slopeB;
    };
    bool readyToRender() const;
    // Control step `step`: amplitude, pitch (zone, table and increment) and symmetry.
    void beginStep(int step, float rowIncrement, int& zoneOffset, const float*& table, StepValues& v) const;

    // Samples start..end-1 of one row (start a multiple of 8), added into out.
    void renderRow(float* out, int row, int start, int end);
    static int clampRow(int row) { return row < 0 ? 0 : (row >= kMaxRows ? kMaxRows - 1 : row); }

    WaveROM3_c* waveSet = nullptr;      // not owned
    int waveSetIndex = 0;
    const float* amplitudeBuffer = nullptr;
    const float* pitchBuffer = nullptr;
    const float* symmetryBuffer = nullptr;
    double rowPhase[kMaxRows] = {};     // 0 <= phase < 1024, table units
    int rowZoneOffset[kMaxRows] = {};
    float baseIncrement = 0.0f;
    int baseKey = kDefaultKey;
    float symmetryOffset = 0.05f;
    const float* currentTable = nullptr;
};

// Row 0 of two oscillators, one sample at a time: lane 0 of every value is oscillator a, lane 1
// oscillator b. Each lane does exactly the operations of the oscillator's own loop. Construct it,
// call beginStep before the samples of each control step and next for each sample, in order, and
// finish at the end, which stores the oscillators' phases and tables. Audio thread.
class OscDigital3_c::Pair {
public:
    Pair(OscDigital3_c& a, OscDigital3_c& b);
    void beginStep(int step);
    // The next sample of each oscillator (lanes 0 and 1).
    __m128 next();
    void finish();

private:
    // The parts of beginStep that follow from the pitch values and from the symmetry values
    // (inputs: pitch a, pitch b, symmetry a, symmetry b).
    void pitchStep(__m128 inputs);
    void symmetryStep(__m128 inputs);

    OscDigital3_c& a_;
    OscDigital3_c& b_;
    __m128d phase_;
    __m128d increment_ = _mm_setzero_pd();
    __m128d split_ = _mm_setzero_pd();
    __m128d slopeA_ = _mm_setzero_pd();
    __m128d slopeB_ = _mm_setzero_pd();
    __m128 amp_ = _mm_setzero_ps();
    const float* tableA_;
    const float* tableB_;
    int zoneA_;
    int zoneB_;
    // How the symmetry bends both oscillators in this control step.
    enum Shape { kUndistorted, kLower, kHigher, kMixed };
    Shape shape_ = kUndistorted;
    __m128 lastInputs_ = _mm_setzero_ps();  // pitch a, pitch b, symmetry a, symmetry b of the last step
    bool primed_ = false;
};

// The two oscillators as the input of a loop that reads their sum sample by sample (the filter's
// processWith): next(n) adds a's sample and then b's into buffer[n], as two block passes would,
// and returns the result.
class OscDigital3_c::PairInput {
public:
    PairInput(Pair& pair, float* buffer) : pair_(pair), buffer_(buffer) {}
    void beginStep(int step) { pair_.beginStep(step); }
    float next(int n) {
        const __m128 r = pair_.next();
        const float x = (buffer_[n] + _mm_cvtss_f32(r)) + _mm_cvtss_f32(_mm_shuffle_ps(r, r, 1));
        buffer_[n] = x;
        return x;
    }

private:
    Pair& pair_;
    float* buffer_;
};

inline __m128 OscDigital3_c::Pair::next() {
    constexpr int mask = kTableLength - 1;
    const __m128d cycle = _mm_set1_pd(1024.0);
    // A phase of 1024 or more wraps. A (rarely taken) branch rather than a masked subtraction, so
    // that from one sample to the next the phase depends on the addition only.
    const __m128d wrap = _mm_cmpge_pd(phase_, cycle);
    if (__builtin_expect(_mm_movemask_pd(wrap) != 0, 0)) phase_ = _mm_sub_pd(phase_, _mm_and_pd(wrap, cycle));
    // The table position: the first half of the table spans the cycle up to the split (the line
    // phase x slopeA), the second half the rest (the line (phase - split) x slopeB + 512). The two
    // lines meet at the split; with u < 1 the first is the steeper, so the position is the lower of
    // the two, with u > 1 the higher; with u = 1 both are the phase.
    __m128d t = phase_;
    if (shape_ != kUndistorted) {
        const __m128d low = _mm_mul_pd(phase_, slopeA_);
        const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(phase_, split_), slopeB_), _mm_set1_pd(512.0));
        if (shape_ == kLower) {
            t = _mm_min_pd(low, high);
        } else if (shape_ == kHigher) {
            t = _mm_max_pd(low, high);
        } else {  // one oscillator each way: choose by the split
            const __m128d below = _mm_cmplt_pd(phase_, split_);
            t = _mm_or_pd(_mm_and_pd(below, low), _mm_andnot_pd(below, high));
        }
    }
    const __m128i whole = _mm_cvttpd_epi32(t);  // t >= 0: truncation is the floor
    const __m128 frac = _mm_cvtpd_ps(_mm_sub_pd(t, _mm_cvtepi32_pd(whole)));
    const int iA = _mm_cvtsi128_si32(whole);
    const int iB = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1));
    const __m128 x0 = _mm_unpacklo_ps(_mm_load_ss(tableA_ + (iA & mask)), _mm_load_ss(tableB_ + (iB & mask)));
    const __m128 x1 =
        _mm_unpacklo_ps(_mm_load_ss(tableA_ + ((iA + 1) & mask)), _mm_load_ss(tableB_ + ((iB + 1) & mask)));
    const __m128 r =
        _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), frac), x0), _mm_mul_ps(frac, x1)), amp_);
    phase_ = _mm_add_pd(phase_, increment_);
    return r;
}
