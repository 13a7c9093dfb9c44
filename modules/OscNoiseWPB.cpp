/*
 * Adds white, pink or brown noise into the output buffer, one control step of 8 samples at a time,
 * reading values from a process-wide atomic table. Each step restarts at a random table position
 * and takes its level from the level buffer unless that is switched off. Pink sums table values
 * scaled by pinkGain into a running state; brown averages them into a state that decays by 0.9 per
 * sample. The level buffer must be set, which also calls prepare, before processPlain renders.
 */
#include "modules/OscNoiseWPB.h"

#include <atomic>

#include "framework/Support.h"

const char* const OscNoiseWPB_c::kModeNames = "WhitePink Brown";

namespace {
std::atomic<float> noiseTable[OscNoiseWPB_c::kTableSize];
}  // namespace

OscNoiseWPB_c::OscNoiseWPB_c() : Generator_c(false) { refillNoiseTable(); }

OscNoiseWPB_c::~OscNoiseWPB_c() = default;

void OscNoiseWPB_c::refillNoiseTable() {
    // Relaxed stores are enough: each entry is atomic on its own, so a concurrent reader sees an
    // old or a new value, never a torn one.
    for (auto& v : noiseTable) v.store(randomBipolar(), std::memory_order_relaxed);
}

// The mask wraps any index into the table; for example, 260 reads entry 4.
float OscNoiseWPB_c::noiseTableValue(int i) { return noiseTable[i & (kTableSize - 1)].load(std::memory_order_relaxed); }

std::int32_t OscNoiseWPB_c::getModuleId() { return kModuleId; }

void OscNoiseWPB_c::setLevelBuffer(const float* level) {
    levelBuffer = level;
    prepare();
}

void OscNoiseWPB_c::defineParameters(ParaSet_c** shared, int setCount) {
    Parameter_c* p = beginDefinition(shared, setCount, kParameterCount, 200);
    if (p != nullptr) {
        p[kOffOn].defineSwitch("OffOn", 1);
        p[kMode].defineEnum("Mode", "", 0, 2, 5, 0, kModeNames, nullptr);
        endDefinition();
    }
    reinit();
}

void OscNoiseWPB_c::prepare() {
    Generator_c::prepare();
    prepared = levelBuffer != nullptr && parameterSet != nullptr && sampleRate > 22000.0f;
    if (sampleRate > 0.0f) {
        // At 44100 Hz, b = 11000 / 44100 ≈ 0.249.
        const float b = 11000.0f / sampleRate;
        pinkGain = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
    }
}

void OscNoiseWPB_c::startNote(int set, Note_c note, bool keepState) {
    Generator_c::startNote(set, note, keepState);
    if (currentParameters == nullptr) return;
    state = 0.0f;
    state2 = 0.0f;
}

namespace {

// The soft leak that holds a state near +-0.5, applied with the given strength.
inline float leak(float s, float strength) {
    if (s > 0.5f) return -strength * (s - 0.5f);
    if (s < -0.5f) return -strength * (s + 0.5f);
    return 0.0f;
}

}  // namespace

bool OscNoiseWPB_c::processPlain(int count, int) {
    if (!prepared || outSamples == nullptr || currentParameters == nullptr) return false;
    // Control buffers hold one value per step, so a block is capped at kMaxBlock.
    if (count > kMaxBlock) count = kMaxBlock;
    const int colour = currentParameters[kMode].getValue();
    float* const out = outSamples;
    float s = state;
    int p = position;
    const float b = pinkGain;

    for (int start = 0, step = 0; start < count; start += 8, ++step) {
        const float a = useLevelBuffer ? levelBuffer[step] : 1.0f;
        // A start below 128 plus at most 7 more samples stays below 135, inside the 256 entries
        // without masking.
        p = randomInt() % 128;
        const int end = start + 8 < count ? start + 8 : count;
        switch (colour) {
        case kPink: {
            const float a2 = 0.6f * a;
            // The leak is taken from the state at the step's start and applied to all of the
            // step's samples.
            const float e = leak(s, 0.05f);
            for (int n = start; n < end; ++n, ++p) {
                s = b * noiseTable[p].load(std::memory_order_relaxed) + s + e;
                out[n] += a2 * s;
            }
            break;
        }
        case kBrown: {
            const float a2 = 0.33f * a;
            const float e = leak(s, 0.0625f);
            for (int n = start; n < end; ++n, ++p) {
                s = (noiseTable[p].load(std::memory_order_relaxed) + s) * 0.9f + e;
                out[n] += a2 * s;
            }
            break;
        }
        default:
            for (int n = start; n < end; ++n, ++p) out[n] += a * noiseTable[p].load(std::memory_order_relaxed);
            break;
        }
    }
    state = s;
    position = p;
    return true;
}
