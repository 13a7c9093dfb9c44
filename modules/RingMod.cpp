/*
 * Ring-modulates two mono inputs into a mono output for one voice. Level and mix are read once per
 * 8-sample control step from buffers set at assembly, then ramped per sample. The ramp state
 * survives between blocks and can be exported and restored through ramps and setRamps, so another
 * renderer can continue it.
 */
#include "modules/RingMod.h"

#include <algorithm>

RingMod_c::RingMod_c() = default;

RingMod_c::~RingMod_c() = default;

void RingMod_c::defineParameters(ParaSet_c** shared, int setCount) {
    if (beginDefinition(shared, setCount, kParameterCount, 200) == nullptr) return;
    endDefinition();
}

std::int32_t RingMod_c::getModuleId() { return kModuleId; }

void RingMod_c::prepare() {
    VariatorTone_c::prepare();
    // render reads both control buffers, so without them the module stays unprepared and render
    // returns early.
    if (levelBuffer == nullptr || mixBuffer == nullptr) prepared = false;
}

void RingMod_c::setControlBuffers(const float* levelValues, const float* mixValues) {
    levelBuffer = levelValues;
    mixBuffer = mixValues;
    if (sampleRate > 0.0f) reinit();
}

void RingMod_c::startNote(int set, Note_c note, bool keepState) {
    VariatorTone_c::startNote(set, note, keepState);
    if (!keepState) {
        level = levelInc = 0.0f;
        mix = mixInc = 0.0f;
    }
}

void RingMod_c::setRamps(const Ramps& r) {
    level = r.level;
    levelInc = r.levelInc;
    mix = r.mix;
    mixInc = r.mixInc;
}

void RingMod_c::render(const float* a, const float* b, float* out, int count) {
    if (!prepared || count <= 0) return;
    float lv = level, lvInc = levelInc, mx = mix, mxInc = mixInc;
    for (int start = 0, step = 0; start < count; start += 8, ++step) {
        // Each 8-sample step ramps from the current value to the buffer's value. A last partial
        // step of 4 samples covers only half the way.
        lvInc = (levelBuffer[step] - lv) * 0.125f;
        const float m = std::min(1.0f, std::max(0.0f, mixBuffer[step]));
        mxInc = (m - mx) * 0.125f;
        const int end = std::min(start + 8, count);
        for (int n = start; n < end; ++n) {
            mx += mxInc;
            lv += lvInc;
            // Mix 0 gives b x level; mix 1 gives a x b x level.
            out[n] += ((1.0f - mx) + mx * a[n]) * b[n] * lv;
        }
    }
    level = lv;
    levelInc = lvInc;
    mix = mx;
    mixInc = mxInc;
}

void RingMod_c::process(int count) {
    if (!prepared || count <= 0 || currentParameters == nullptr) return;
    const float* a = readMono(input, count);
    const float* b = readMono(inputRight, count);
    if (a == nullptr || b == nullptr) return;
    float* out = beginMonoWrite(output, count);
    if (out == nullptr) return;
    setBusy(true);
    render(a, b, out, count);
    setBusy(false);
    endMonoWrite(output);
}
