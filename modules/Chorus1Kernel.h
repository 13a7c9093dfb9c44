// The DSP core of the chorus (Chorus1_c): a power-of-two delay line with two or four moving taps,
// dry, main and cross gains. Modulation comes from three LFO cells (value, increment, step counter)
// that are advanced once per control step of 8 samples; when a cell's counter runs out the kernel asks
// its owner for the next ramp segment through a hook.
#pragma once

#include <cstdint>

class Chorus1Kernel_c {
public:
    static constexpr int kStepLength = 8;
    static constexpr int kSpare = 16;           // extra entries after the line
    static constexpr int kWrapLimit = 1000000;  // the write index is folded back beyond this
    static constexpr double kMinRate = 0.7937;  // a major third down
    static constexpr double kMaxRate = 1.26;    // a major third up

    struct LfoCell {
        float value = 0.0f;
        float increment = 0.0f;
        int counter = 0;
    };
    // Called (audio thread) when the counter of cell `lfo` (0..2) falls below 1.
    using SegmentHook = void (*)(void* context, int lfo);

    Chorus1Kernel_c();
    ~Chorus1Kernel_c();
    Chorus1Kernel_c(const Chorus1Kernel_c&) = delete;
    Chorus1Kernel_c& operator=(const Chorus1Kernel_c&) = delete;

    // Smallest power of two >= 1 + trunc(rate x 0.012) (at least 12 ms): 1024 at 44.1 kHz.
    static int lineLengthFor(float sampleRate);

    // UI thread (sample-rate change, not while the audio thread renders): reallocates and clears the
    // line. Returns false (and keeps no line) when the rate is not positive or memory is short.
    bool allocate(float sampleRate);
    bool hasLine() const { return line_ != nullptr; }
    int lineLength() const { return length_; }

    // Write index and read positions 0, line zeroed.
    void clearState();

    // Delays in samples: base delay D, tap-3 delay D3, tap-4 delay D4.
    void setDelays(double d, double d3, double d4);
    void setGains(float main, float cross, float dry);
    void setFourTaps(bool fourTaps) { fourTaps_ = fourTaps; }
    bool fourTaps() const { return fourTaps_; }
    // r3 and r4 = r1 (after a mode change or a loaded set).
    void alignExtraTaps();
    void setSegmentHook(SegmentHook hook, void* context) { hook_ = hook; hookContext_ = context; }
    LfoCell& cell(int i) { return cells_[i]; }

    // Audio thread. Reads count mono samples, adds stereo into left and right.
    void process(const float* in, float* left, float* right, int count);

    double delay() const { return d_; }
    double delay3() const { return d3_; }
    double delay4() const { return d4_; }
    float mainGain() const { return main_; }
    float crossGain() const { return cross_; }
    float dryGain() const { return dry_; }
    std::int64_t writeIndex() const { return w_; }
    double readPosition(int tap) const { return r_[tap]; }
    double rate(int tap) const { return rate_[tap]; }

private:
    // byFours: the output is added four samples at a time (in, left and right do not overlap at an
    // offset); otherwise sample by sample.
    template <bool FourTaps> void run(const float* in, float* left, float* right, int count, bool byFours);
    void advanceCell(int i);
    void wrapIndices();

    float* line_ = nullptr;                     // line_[length_] repeats line_[0]
    int length_ = 0;
    unsigned mask_ = 0;
    std::int64_t w_ = 0;
    double r_[4] = {0.0, 0.0, 0.0, 0.0};      // read positions r1..r4
    double rate_[4] = {0.0, 0.0, 0.0, 0.0};   // their per-sample rates d1..d4
    double d_ = 0.0, d3_ = 0.0, d4_ = 0.0;      // in use (limited to the line)
    double wanted_[3] = {0.0, 0.0, 0.0};        // as last set
    float main_ = 0.0f, cross_ = 0.0f, dry_ = 1.0f;
    bool fourTaps_ = false;
    LfoCell cells_[3];
    SegmentHook hook_ = nullptr;
    void* hookContext_ = nullptr;
};
