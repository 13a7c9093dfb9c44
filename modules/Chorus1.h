// The instrument's chorus (type code VCH0): reads the summed voices (mono input buffer) and adds
// stereo into the output buffer. A modulated delay with two taps ("Chorus Mode" 0, one LFO) or four
// taps (mode 1, three LFOs), a dry path, a wet path and a width control. Its LFOs are LFOSimp_c
// modules running free with the Triang waveform; a fourth one exists but is not connected.
//
// Threads: parameters, sample rate, resume and assembly on the UI/host thread; process (through
// processWithTail) on the audio thread. The audio thread derives delays, gains and the tap mode from
// the current set at the start of each block, so it never reads values half-written by another
// thread, and settings written without a change notification (the fixed values after a load) apply.
#pragma once

#include <atomic>
#include <cstdint>

#include "modules/Chorus1Kernel.h"
#include "modules/LFOSimp.h"
#include "modules/VariatorInst.h"

class Chorus1_c : public VariatorInst_c {
public:
    static constexpr std::int32_t kModuleId = 0x56434830;  // "VCH0"
    enum ParameterIndex {
        kVersion = 0,
        kOffOn = 1,
        kTime = 2,
        kTimeSpread = 3,
        kSpeed = 4,
        kSpeedSpread = 5,
        kWet = 6,
        kMode = 7,
        kInvert = 8,
        kDry = 9,
        kStereo = 10,
        kParameterCount = 11,
    };
    static constexpr int kLfoCount = 4;         // three connected, one spare
    static constexpr int kConnectedLfos = 3;
    static constexpr float kMinPreparedRate = 22000.0f;

    Chorus1_c();
    ~Chorus1_c() override;

    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    // Reallocates and clears the line for the rate, then the base behaviour (which reaches the LFOs).
    void setSampleRate(float rate) override;
    // Restarts the three LFOs with the Triang waveform.
    void resume() override;
    // Line zeroed, write index and read positions 0.
    void clearState() override;
    // Prepared above 22000 Hz with a line.
    void prepare() override;
    // The LFO rates when the speed changed; realigns the extra taps after a mode change or a load.
    void parametersChanged(int reason, int set, int index) override;
    // Audio thread.
    void process(int count) override;
    float getTailTime() override;  // 0.01 s

    // Audio thread. The chorus on plain arrays: in (mono) added into left and right.
    void render(const float* in, float* left, float* right, int count);

    // The modulation oscillators (0..3); the assembly registers them as module groups.
    LFOSimp_c* getLfo(int i) { return (i >= 0 && i < kLfoCount) ? &lfos[i] : nullptr; }
    const Chorus1Kernel_c& kernel() const { return kernel_; }

private:
    static void onSegmentEnd(void* self, int lfo);
    // The set whose values apply: the current one, else the one asked for, else set 0.
    const Parameter_c* parametersFor(int set) const;
    int lfoSet(int set) const;
    // LFO 1..3 "Frequency" from "Chorus Speed" and "Chorus SpeedSpread", note value " Off ".
    void updateLfoRates(const Parameter_c* p, int set);
    // Audio thread: delays, gains and tap mode from the set's values.
    void takeOverSettings();

    Chorus1Kernel_c kernel_;
    LFOSimp_c lfos[kLfoCount];
    std::atomic<bool> alignPending{false};   // set by any thread, taken by the audio thread
    int lastMode = -1;                        // audio thread
};
