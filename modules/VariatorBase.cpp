/*
 * Runs a processor block by block and keeps it running after the input falls silent, until a tail
 * of getTailTime seconds is spent. It also supplies the buffer helpers that subclasses use inside
 * process. Active blocks clear idle and inTail, the first silent block starts the countdown, and
 * the block that finds the countdown spent goes idle.
 */
#include "modules/VariatorBase.h"

#include <algorithm>
#include <cmath>

#include "framework/InBuffer2.h"

VariatorBase_c::VariatorBase_c() = default;

VariatorBase_c::~VariatorBase_c() = default;

bool VariatorBase_c::processWithTail(bool active, int count) {
    if (active) {
        // Waking from idle raises the restart flag; nothing here clears it.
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
        // 0.1 s at 48000 Hz gives 4800 samples. With 512-sample blocks the count falls 4288 ...
        // 192, and the tenth block takes it below 0. A sample rate of 0 gives no tail at all.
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
    // Adds only: the output is not cleared, so samples from other writers stay.
    if (count <= 0 || !holdsSignal(input) || output == nullptr) return;
    const float* in = readMono(input, count);
    if (in == nullptr) return;
    float* out = beginMonoWrite(output, count);
    if (out == nullptr) return;
    for (int i = 0; i < count; ++i) out[i] += in[i];
    endMonoWrite(output);
}

void VariatorBase_c::setFmInput(bool on) { fmInput = on; }

float VariatorBase_c::getTailTime() { return 0.1f; }

void VariatorBase_c::restart() { restartFlag = true; }

// ---- Buffer access.

namespace {
// Samples of the block from the buffer's position.
void limitToBlock(const InBuffer2_c* buffer, int& count) {
    // Position 500 in a capacity of 512, with a block of 256, leaves 12 samples. The count is
    // never negative.
    const int room = std::min(buffer->getBlockLength(), buffer->getCapacity() - buffer->getPosition());
    count = std::max(0, std::min(count, room));
}
}  // namespace

const float* VariatorBase_c::readMono(InBuffer2_c* buffer, int& count) {
    float* samples = nullptr;
    if (buffer == nullptr || !buffer->openMonoRead(true, samples)) return nullptr;
    limitToBlock(buffer, count);
    return samples;
}

bool VariatorBase_c::holdsSignal(const InBuffer2_c* buffer) { return buffer != nullptr && !buffer->holdsNothing(); }

float* VariatorBase_c::beginMonoWrite(InBuffer2_c* buffer, int& count) {
    float* samples = nullptr;
    if (buffer == nullptr || !buffer->openMonoWrite(false, samples)) return nullptr;
    limitToBlock(buffer, count);
    return samples;
}

void VariatorBase_c::endMonoWrite(InBuffer2_c* buffer) {
    if (buffer != nullptr) buffer->closeMonoWrite();
}

bool VariatorBase_c::beginStereoWrite(InBuffer2_c* buffer, int& count, float*& left, float*& right) {
    left = right = nullptr;
    if (buffer == nullptr || !buffer->openStereoWrite(false, left, right)) return false;
    limitToBlock(buffer, count);
    return true;
}

void VariatorBase_c::endStereoWrite(InBuffer2_c* buffer) {
    if (buffer != nullptr) buffer->closeStereoWrite();
}
