// The per-voice waveshaper (type code VD01) with the curves Hard, Soft and Modula. The voice passes
// the same buffer as input and output, so the curve replaces the samples in place; with separate
// buffers the result is added into the output.
//
// Threads: parameters on the UI/host thread; process on the audio thread.
#pragma once

#include <cstdint>

#include "modules/VariatorInst.h"

class DistSimp1_c : public VariatorInst_c {
public:
    static constexpr std::int32_t kModuleId = 0x56443031;  // "VD01"
    enum ParameterIndex { kVersion = 0, kOnOff = 1, kIntense = 2, kType = 3, kParameterCount = 4 };
    enum Curve { kHard = 0, kSoft = 1, kModula = 2 };

    DistSimp1_c();
    ~DistSimp1_c() override;

    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    // 0: the intensity 0..1 of the current set; otherwise 0.
    float getDisplayValue(int which) override;
    // Audio thread.
    void process(int count) override;

    // UI thread (assembly). Level and intensity buffers (one value per control step) for Modula; without
    // both, Modula runs the Hard curve at the set's intensity.
    void setModulaBuffers(const float* level, const float* intensity);

    // Audio thread. The curve on plain arrays: in place when in == out, otherwise added into out.
    void render(const float* in, float* out, int count);

    // The curves on plain arrays (in may equal out; accumulate adds instead of storing).
    static void hard(const float* in, float* out, int count, float intensity, bool accumulate);
    static void soft(const float* in, float* out, int count, float intensity, bool accumulate);
    // Hard with k from the intensity buffer (clamped 1e-5..0.99) per control step, times a level
    // ramped per sample from the level buffer; levelState carries the level between blocks.
    static void modula(const float* in, float* out, int count, const float* level,
                       const float* intensity, float& levelState, bool accumulate);
    // Hard's factors for an intensity: y = x (a / (|x| + b) + c).
    static void hardFactors(float intensity, float& a, float& b, float& c);
    // Soft's factors for an intensity: y = ((1 - |x|) 4 + 1) x wet + dry x.
    static void softFactors(float intensity, float& wet, float& dry);

    // The curve a block of the current set runs (audio thread, for the instrument's voice bank):
    // kHard or kSoft with its factors (hardFactors, softFactors: wet and dry in a and b), or -1 when
    // it is Modula with its buffers.
    int blockCurve(float& a, float& b, float& c) const;
    // The set's intensity 0..1 (0: the voice skips the curve).
    float intensity() const;

private:
    const float* modulaLevel = nullptr;
    const float* modulaIntensity = nullptr;
    float modulaLevelState = 0.0f;
};
