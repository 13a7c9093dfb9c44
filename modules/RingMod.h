// The per-voice ring modulator (type code VRM1): multiplies OSC 1 (first input) with OSC 2 (second
// input) and crossfades between OSC 2 alone and the product; adds into its output buffer.
//
// Threads: assembly on the UI/host thread; startNote and process on the audio thread.
#pragma once

#include <cstdint>

#include "modules/VariatorTone.h"

class RingMod_c : public VariatorTone_c {
public:
    static constexpr std::int32_t kModuleId = 0x56524D31;  // "VRM1"
    static constexpr int kParameterCount = 1;

    RingMod_c();
    ~RingMod_c() override;

    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    // Prepared only with both control buffers.
    void prepare() override;
    // Audio thread. Unless keepState, level and mix start from 0.
    void startNote(int set, Note_c note, bool keepState) override;
    // Audio thread.
    void process(int count) override;

    // UI thread (assembly): OSC 2's level and the ring mix, one value per control step.
    void setControlBuffers(const float* level, const float* mix);

    // Audio thread. out[n] += ((1 - mix) + mix x a[n]) x b[n] x level, level and mix ramped per sample.
    void render(const float* a, const float* b, float* out, int count);

    float getLevel() const { return level; }
    float getMix() const { return mix; }

    // The ramps between blocks, for a render elsewhere (the instrument's voice bank). Audio thread.
    struct Ramps {
        float level, levelInc, mix, mixInc;
    };
    Ramps ramps() const { return Ramps{level, levelInc, mix, mixInc}; }
    void setRamps(const Ramps& r);
    // The level and mix buffers (null until assembled).
    const float* levelValues() const { return levelBuffer; }
    const float* mixValues() const { return mixBuffer; }

private:
    const float* levelBuffer = nullptr;
    const float* mixBuffer = nullptr;
    float level = 0.0f, levelInc = 0.0f;
    float mix = 0.0f, mixInc = 0.0f;
};
