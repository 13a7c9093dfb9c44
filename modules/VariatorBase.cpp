#include "modules/VariatorBase.h"

#include <cmath>

VariatorBase_c::VariatorBase_c() = default;

VariatorBase_c::~VariatorBase_c() = default;

bool VariatorBase_c::processWithTail(bool active, int count) {
    if (active) {
        if (idle) restartFlag = true;
        idle = false;
        inTail = false;
        process(count);
        return true;
    }
    if (!inTail && !idle) {
        // First silent block: the tail starts.
        inTail = true;
        const float rate = sampleRate > 0.0f ? sampleRate : 0.0f;
        tailRemaining = static_cast<int>(std::trunc(getTailTime() * rate));
    }
    if (inTail && tailRemaining > 0) {
        process(count);
        tailRemaining -= count;
        return true;
    }
    inTail = false;
    idle = true;
    tailRemaining = 0;
    return false;
}

void VariatorBase_c::process(int) {}

bool VariatorBase_c::processIfInputActive(int count) { return processWithTail(holdsSignal(input), count); }

void VariatorBase_c::bypass(int count) {
    if (count <= 0 || !holdsSignal(input) || output == nullptr) return;
    const float* in = readMono(input);
    if (in == nullptr) return;
    float* out = beginMonoWrite(output);
    if (out == nullptr) return;
    for (int i = 0; i < count; ++i) out[i] += in[i];
    endMonoWrite(output);
}

void VariatorBase_c::setFmInput(bool on) { fmInput = on; }

float VariatorBase_c::getTailTime() { return 0.1f; }

void VariatorBase_c::restart() { restartFlag = true; }

// ---- Buffer access. The named buffers are not available yet; these keep the processors silent.

const float* VariatorBase_c::readMono(InBuffer2_c*) { return nullptr; }

bool VariatorBase_c::holdsSignal(InBuffer2_c*) { return false; }

float* VariatorBase_c::beginMonoWrite(InBuffer2_c*) { return nullptr; }

void VariatorBase_c::endMonoWrite(InBuffer2_c*) {}

bool VariatorBase_c::beginStereoWrite(InBuffer2_c*, float*& left, float*& right) {
    left = right = nullptr;
    return false;
}

void VariatorBase_c::endStereoWrite(InBuffer2_c*) {}
