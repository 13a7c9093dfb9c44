// The audio of an instrument's sounding voices side by side: up to eight voices in the lanes of
// vector registers, over a whole chunk, instead of one voice after another. Each lane runs the
// operations of the voice's own modules (the oscillator pair, noise, ring modulator, distortion,
// filter), in the same order and precision, and the voices' outputs are added into the
// instrument's buffer in voice order, so the sound is the same bit for bit as the voices rendering
// their audio in turn (ZelkaTone_c::renderAudio).
//
// It takes a chunk only in the configuration the instrument builds (the assembly's named buffers
// and routes, row 0 of each oscillator, the instrument's filter types), with at least four voices,
// and only on processors with AVX2 (AVX-512 where there is; chosen at run time); otherwise render
// returns false and the voices render their audio themselves. It remembers the voices it found
// fitting: a voice's routes, readiness and parameter sets are checked again when its structure
// count (ZelkaTone_c::structureCount) moves; the switches and values of the block every chunk.
//
// Threads: setBuffers on the UI thread during assembly; render on the audio thread (no allocation,
// no lock, no system call).
#pragma once

#include "modules/VoiceBankLanes.h"

class InBuffer2_c;
class WaveROM3_c;
class ZelkaTone_c;

class VoiceBank_c {
public:
    // The bank renders every lane whatever the number of voices: below this many, the voices one
    // after another cost less.
    static constexpr int kMinimumVoices = 4;

    // The widest vectors the bank (and the other vector paths, see VectorUnits.h) may use: 512, 256
    // or 0 bits (0: the bank never renders). Tests use it to run every path the processor has; the
    // default is the widest the processor and the system offer. Any thread.
    static void limitVectorBits(int bits);
    static int vectorBits();
    // Tests: whether the 512-bit kernel may gather its table samples (where they are fast; see
    // vectorunits::fastGather).
    static void allowGather(bool allowed);

    // UI thread (assembly): the voices' named buffers ("FilBuf0", "FilBufx", "RngBuf0", "RngBuf1")
    // and the buffer the voices' filters add into ("EffBuf0").
    void setBuffers(InBuffer2_c* filter, InBuffer2_c* fm, InBuffer2_c* ring0, InBuffer2_c* ring1,
                    InBuffer2_c* effect);

    // Audio thread. The audio of count voices (voices[i], in voice order, each after its
    // beginRender) for samples samples (1..256), added into the effect buffer. False, with nothing
    // rendered, when the chunk does not fit the bank (or has fewer than kMinimumVoices voices): the
    // voices then render it themselves.
    bool render(ZelkaTone_c* const voices[], int count, int samples);

    // The chunks the bank has rendered, and those it was offered and left to the voices (tests).
    // Audio thread, or any thread while it is idle.
    long long renderedChunks() const { return rendered; }
    long long declinedChunks() const { return declined; }

private:
    // Whether every voice is in the configuration the kernels render; fills the shared settings.
    bool fits(ZelkaTone_c* const voices[], int count, int samples);
    // Lanes first..first+lanes-1 into the chunk, the kernel, and their state back.
    void renderLanes(ZelkaTone_c* const voices[], int first, int lanes, int samples, float* out);
    static int lookupZone(void* context, int oscillator, int lane, int key);
    // The part of fits that only a note start, a change of routes or of the rate changes.
    bool fitsStructure(ZelkaTone_c& voice, bool ringOnly, bool distorted, const void* distParameters);
    // Whether the kernels can address the wave set's tables from the anchor.
    bool reachable(const WaveROM3_c* set, int index);

    InBuffer2_c* filterBuffer = nullptr;
    InBuffer2_c* fmBuffer = nullptr;
    InBuffer2_c* ringBuffer0 = nullptr;
    InBuffer2_c* ringBuffer1 = nullptr;
    InBuffer2_c* effectBuffer = nullptr;

    // The chunk being set up (audio thread).
    voicebank::Chunk chunk;
    ZelkaTone_c* const* laneVoices = nullptr;  // the voices of the current lanes
    const float* tableAnchor = nullptr;          // the kernels address the tables from here
    // The voices whose structure was found fitting, by lane, with what it was checked for.
    struct Checked {
        const ZelkaTone_c* voice;
        unsigned structure;  // ZelkaTone_c::structureCount
        unsigned flags;      // ring path, noise, distortion
        const void* distParameters;
    };
    static constexpr int kCheckedVoices = 16;
    Checked checked[kCheckedVoices] = {};
    static constexpr int kReachableSets = 4;
    const WaveROM3_c* reachableSets[kReachableSets] = {};
    int nextReachable = 0;
    bool renderNoise = false;
    long long rendered = 0;
    long long declined = 0;
    alignas(32) float noise[voicebank::kMaxSamples * voicebank::kLanes] = {};
    alignas(32) float noiseSamples[voicebank::kMaxSamples] = {};
};
