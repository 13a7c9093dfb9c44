// The DSP core of the per-voice state-variable filter and output amplifier (FilterSV3_c).
// Two integrators per stage in double precision; eight types; a plain kernel and an FM kernel that
// runs each sample twice at half the coefficient while the FM input bends the coefficient.
#pragma once

namespace filtersv3 {
struct LaneBlock;
}

class FilterSV3Kernel_c {
public:
    enum Type { kLP12 = 1, kLP24, kHP12, kHP24, kBP12, kBP24, kBR12, kBR24 };
    static constexpr int kStepLength = 8;   // samples per control step

    FilterSV3Kernel_c();

    // UI thread (sample-rate change): rate factor k = 0.2 * 44100 / rate, clamped to 0.02..0.2.
    void setSampleRate(float sampleRate);
    // Audio thread (note start without keep-state): states 0, level 0, smoothed FM value 1, and the
    // coefficient jumps to the first cutoff value of the next block.
    void resetState();
    // Any thread; 1..8, clamped.
    void setType(int type);
    int type() const { return type_; }

    // Audio thread. Adds count samples into out. cutoff, resonance and amplitude hold one value per
    // control step (samples 0, 8, 16, ... of the block). fm is the FM input (source x depth), or null
    // for the plain kernel.
    void process(const float* in, const float* fm, float* out, int count, const float* cutoff,
                 const float* resonance, const float* amplitude);

    // A filter's control buffers (one value per control step each).
    struct Controls {
        const float* cutoff;
        const float* resonance;
        const float* amplitude;
    };
    // Audio thread. Two filters of the same type in one loop: a's sample is added into out first, then
    // b's. fmA and fmB are the FM inputs (both null: the plain kernel; both set: the FM kernel). Lane
    // by lane the same operations as process, so the same results as a.process followed by
    // b.process; the filters' recurrences run side by side. With different types, or one filter
    // with FM and the other without, it runs them one after the other.
    static void processPair(FilterSV3Kernel_c& a, const float* inA, const float* fmA, const Controls& controlsA,
                            FilterSV3Kernel_c& b, const float* inB, const float* fmB, const Controls& controlsB,
                            float* out, int count);
    // Audio thread. Four filters of the same type in one loop with 256-bit vectors: the
    // outputs are added into out in the order of the filters, with the same results as four runs of
    // process. Returns false, doing nothing, when quads are not available or the filters are not
    // four different ones of one type, all with FM or all without; the caller then runs them in pairs.
    // fm: the FM inputs (null, or all four null: the plain kernel).
    static bool processQuad(FilterSV3Kernel_c* const kernels[4], const float* const in[4],
                            const float* const fm[4], const Controls* const controls[4], float* out, int count);
    // Whether processQuad can run (platform::useAvx). Any thread.
    static bool quadAvailable();

    // The state of one filter for a block rendered elsewhere (the instrument's voice bank), which
    // runs the same operations in the same order lane by lane. Audio thread.
    struct LaneState {
        double lp1, bp1, lp2, bp2;
        float g, q, level, levelInc, fmValue, k;
    };
    // The state the block starts from: at a note's first block the coefficient first jumps to the
    // block's first cutoff value, as process does.
    LaneState beginLane(float firstCutoff) {
        if (firstBlock_) startBlock(firstCutoff);
        return LaneState{lp1_, bp1_, lp2_, bp2_, g_, q_, level_, levelInc_, fmValue_, k_};
    }
    // The state after the block.
    void endLane(const LaneState& s) {
        lp1_ = s.lp1;
        bp1_ = s.bp1;
        lp2_ = s.lp2;
        bp2_ = s.bp2;
        g_ = s.g;
        q_ = s.q;
        level_ = s.level;
        levelInc_ = s.levelInc;
        fmValue_ = s.fmValue;
    }

    // P(x)^4, about 2^x for x in -5..5 (single precision, no library call).
    static float expApprox(float x) {
        const float p = ((x * 0.0008231205f + 0.015773937f) * x + 0.17450295f) * x + 1.0f;
        const float p2 = p * p;
        return p2 * p2;
    }

    float rateFactor() const { return k_; }
    float coefficient() const { return g_; }
    float damping() const { return q_; }
    float level() const { return level_; }
    float fmValue() const { return fmValue_; }

private:
    template <int T> void runPlain(const float* in, float* out, int count, const float* cutoff,
                                   const float* resonance, const float* amplitude);
    // This filter's block start, state and inputs into lane `lane` of a block for the lane kernels,
    // and its state back from it.
    void toLane(filtersv3::LaneBlock& block, int lane, const float* in, const float* fm, const Controls& c);
    void fromLane(const filtersv3::LaneBlock& block, int lane);
    void startBlock(float firstCutoff);
    template <int T> void runFm(const float* in, const float* fm, float* out, int count,
                                const float* cutoff, const float* resonance, const float* amplitude);

    // The integrator states (the high-pass values are outputs of each pass, not states).
    double lp1_ = 0.0, bp1_ = 0.0;   // stage 1
    double lp2_ = 0.0, bp2_ = 0.0;   // stage 2 (24 dB types)
    float q_ = 1.0f;          // damping
    float g_ = 0.0f;          // smoothed coefficient
    float level_ = 0.0f;      // output level
    float levelInc_ = 0.0f;   // its per-sample increment
    float fmValue_ = 1.0f;    // smoothed FM value
    float k_ = 0.2f;          // rate factor
    int type_ = kLP12;
    bool firstBlock_ = true;
};
