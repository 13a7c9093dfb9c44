// The per-voice multimode state-variable filter and output amplifier (type code VFS0). Cutoff,
// resonance and output level come from the voice's control buffers once per control step; with the
// FM input on, the filter runs each sample twice at half the coefficient and the FM signal bends it.
//
// Threads: parameters, sample rate and assembly on the UI/host thread; startNote, the FM-input
// switch and process on the audio thread. The derived values read back by the voice are atomics.
#pragma once

#include <atomic>
#include <cstdint>

#include "modules/FilterSV3Kernel.h"
#include "modules/VariatorTone.h"

class FilterSV3_c : public VariatorTone_c {
public:
    static constexpr std::int32_t kModuleId = 0x56465330;  // "VFS0"
    enum ParameterIndex {
        kVersion = 0,
        kOffOn = 1,
        kType = 2,
        kCutoff = 3,
        kResonance = 4,
        kRoutBal = 5,
        kCutKeyF = 6,
        kParameterCount = 7,
    };
    static constexpr float kMinPreparedRate = 22000.0f;  // at or below it the filter stays silent

    FilterSV3_c();
    ~FilterSV3_c() override;

    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    // UI thread: the rate factor, then the base behaviour.
    void setSampleRate(float rate) override;
    // Prepared only with the cutoff, resonance and amplitude buffers and above 22000 Hz.
    void prepare() override;
    // Audio thread. Base note start and derived values; unless keepState the filter starts empty.
    void startNote(int set, Note_c note, bool keepState) override;
    // Cutoff ratio with key follow, log cutoff, resonance and type from the current set.
    void parametersChanged(int reason, int set, int index) override;
    // Audio thread: input buffer (first input) through the filter into the output buffer; the second
    // input is the FM signal while the FM input is on.
    void process(int count) override;
    // 0: log cutoff (1.0 at 20 kHz, 1/8 per octave); 1: resonance 0..1; otherwise 0.
    float getDisplayValue(int which) override;

    // UI thread (assembly). One value per control step each; the pan buffer serves the stereo stage.
    void setControlBuffers(const float* cutoff, const float* resonance, const float* amplitude,
                           const float* pan);

    // Audio thread. The filter on plain arrays (fm null: the plain kernel); adds into out.
    void render(const float* in, const float* fm, float* out, int count);

    // ---- Two voices' filters in one loop (FilterPairQueue_c). Audio thread.
    // The inputs this block would read (fm null: the plain kernel), when the block can join a
    // group: prepared and count samples of input. False otherwise.
    bool groupInputs(int count, const float*& in, const float*& fm);
    // The control buffers (cutoff, resonance, amplitude).
    FilterSV3Kernel_c::Controls controls() const { return {cutoffBuffer, resonanceBuffer, amplitudeBuffer}; }
    // The blocks of n filters (1..4, in voice order) from the given inputs, FM inputs (null: none)
    // and control values, in one loop where they can share it; their outputs are added in that order.
    static void renderGroup(FilterSV3_c* const filters[], const float* const inputs[], const float* const fms[],
                            const FilterSV3Kernel_c::Controls* const values[], int n, int count);

    const FilterSV3Kernel_c& kernel() const { return kernel_; }
    // The kernel with the set's type, for a block rendered elsewhere (the instrument's voice bank),
    // as render sets it. Audio thread.
    FilterSV3Kernel_c& typedKernel() {
        kernel_.setType(filterType.load(std::memory_order_relaxed));
        return kernel_;
    }
    const float* cutoffValues() const { return cutoffBuffer; }
    // getDisplayValue(0) and (1) without a virtual call (the voice's block start).
    float logCutoffValue() const { return logCutoff.load(std::memory_order_relaxed); }
    float resonanceValue() const { return resonance.load(std::memory_order_relaxed); }
    const float* resonanceValues() const { return resonanceBuffer; }
    const float* amplitudeValues() const { return amplitudeBuffer; }
    int getType() const { return filterType.load(std::memory_order_relaxed); }

private:
    FilterSV3Kernel_c kernel_;
    const float* cutoffBuffer = nullptr;
    const float* resonanceBuffer = nullptr;
    const float* amplitudeBuffer = nullptr;
    const float* panBuffer = nullptr;   // for the stereo output stage, which this voice does not use
    std::atomic<float> logCutoff{1.0f};
    std::atomic<float> resonance{0.0f};
    std::atomic<int> filterType{FilterSV3Kernel_c::kLP12};
};
