// The voices of one chunk side by side, as plain data for the voice bank's vector kernels (lane i is
// the i-th sounding voice): each voice's oscillators, ring modulator and filter state, its control
// buffers and the chunk's settings. VoiceBank_c fills it, a kernel renders the chunk and adds every
// voice's output into the instrument's buffer in lane order, and VoiceBank_c hands the state back.
//
// Each lane runs the same operations, in the same order and precision, as the voice's own modules
// (OscDigital3_c's oscillator pair, RingMod_c, DistSimp1_c, FilterSV3Kernel_c), so every voice's
// samples are the ones it renders on its own, bit for bit, and so is their sum.
#pragma once

namespace voicebank {

constexpr int kLanes = 8;
constexpr int kMaxSamples = 256;
constexpr int kStepLength = 8;

// The voice's control buffers (ZelkaTone_c's order; VoiceBank.cpp checks it): one value per
// control step, kControlStride floats apart.
constexpr int kControlStride = 34;
constexpr int kControlRows = 15;
enum Control {
    kOsc1Amp = 0,
    kOsc1Pitch = 1,
    kOsc1Sym = 2,
    kOsc2Amp = 3,
    kOsc2Pitch = 4,
    kOsc2Sym = 5,
    kCutoff = 6,
    kResonance = 7,
    kAmplitude = 8,
    kNoiseLevel = 10,
    kRingLevel = 11,
    kRingMix = 12,
    kOsc1Direct = 13,
    kFmDepth = 14,
};

// Distortion curves (DistSimp1_c's values).
enum Curve { kNoCurve = -1, kHard = 0, kSoft = 1 };

// A lane's oscillator's zone for a key after a zone change (OscDigital3_c::zoneForKey); -1 keeps
// its table. Called from a kernel only when a lane's pitch crosses into another zone.
using ZoneLookup = int (*)(void* context, int oscillator, int lane, int key);

// One oscillator (OSC 1 or OSC 2) of every lane: row 0 as OscDigital3_c renders it.
struct OscLanes {
    double phase[kLanes];
    int zoneOffset[kLanes];
    int tableZone[kLanes];
    const float* tables[kLanes];  // the wave set's tables (WaveROM3_c::beginRead) the lane reads
    float baseIncrement[kLanes];
    int baseKey[kLanes];
    float symmetryOffset[kLanes];
};

struct Chunk {
    int lanes = 0;   // voices in this chunk, 1..8; the other lanes carry copies of lane 0 and are not summed
    int count = 0;   // samples, 1..256
    const float* control[kLanes] = {};  // each voice's control buffers
    OscLanes osc[2];
    ZoneLookup lookup = nullptr;
    void* lookupContext = nullptr;
    int tableStride = 0;  // floats from one zone's table to the next
    // Every lane's tables lie within 2^29 floats of this one (VoiceBank_c checks); the kernels
    // address them from it.
    const float* tableBase = nullptr;

    // Settings every voice of the chunk shares.
    bool ringOnly = false;     // the oscillators feed the ring modulator ("RingMod OOL")
    bool fm = false;           // the filter's FM input is on
    int fmSource = 0;          // 0 OSC 1, 1 OSC 2, otherwise the noise buffer
    bool noiseIntoFilter = false;  // the noise (FM source) is also mixed into the filter input
    int curve = kNoCurve;      // the distortion, or none
    float curveA = 0.0f, curveB = 0.0f, curveC = 0.0f;  // its factors (DistSimp1_c::blockCurve)
    int filterType = 1;        // FilterSV3Kernel_c::Type: 1, 2, 3 or 5

    // Ring modulator ramps (with ringOnly).
    float ringLevel[kLanes] = {}, ringLevelInc[kLanes] = {}, ringMix[kLanes] = {}, ringMixInc[kLanes] = {};
    // Filter state.
    double lp1[kLanes] = {}, bp1[kLanes] = {}, lp2[kLanes] = {}, bp2[kLanes] = {};
    float g[kLanes] = {}, q[kLanes] = {}, level[kLanes] = {}, levelInc[kLanes] = {}, fmValue[kLanes] = {},
          k[kLanes] = {};

    // The noise's samples as it adds them into its buffer, lane-major (sample n of lane i at
    // n x kLanes + i), or null when no voice renders noise.
    const float* noise = nullptr;

    // The instrument's buffer the voices add into (its first count samples).
    float* out = nullptr;

    // Whether the buffers that follow only the block hold one value in all their steps (no voice has
    // per-step matrix routes).
    bool blockRows = false;
    bool gather = false;  // the 512-bit kernel gathers the oscillators' table samples (vectorunits::fastGather)

    // The kernels' scratch: each control buffer as rows of eight lanes per step.
    alignas(32) float controls[kControlRows][kMaxSamples / kStepLength][kLanes];
};

// The kernels, one per instruction set; each renders a whole chunk. Call them only when the
// processor has the instructions (VoiceBank_c checks). Audio thread.
void renderAvx2(Chunk& chunk);
void renderAvx512(Chunk& chunk);

}  // namespace voicebank
