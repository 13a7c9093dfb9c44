// One voice of the instrument: two wavetable oscillators, noise, ring modulator, distortion, the
// multimode filter with its output amplifier, two ADSFR envelopes, three LFOs and glide. Everything
// that moves during a note is computed here once per control step of 8 samples and written into
// control buffers that the modules read; the audio runs per sample inside the modules and travels
// between them through the named buffers of the patch bay ("FilBuf0", "FilBufx", "RngBuf0",
// "RngBuf1", into "EffBuf0"). The modulators deliver linear ramps, and the voice advances in runs of
// control steps between the nearest ramp ends, so a modulator is only consulted when its ramp ends.
//
// Threads: construction, setControlBuffers, setWaveSets and connect on the UI thread during assembly;
// noteOn, noteOff, kill and render on the audio thread (inside the instrument's render).
#pragma once

#include <atomic>

#include "engine/Tone.h"
#include "modules/DistSimp1.h"
#include "modules/FilterPairQueue.h"
#include "modules/EnvADSFR.h"
#include "modules/FilterSV3.h"
#include "modules/LFO.h"
#include "modules/OscDigital3.h"
#include "modules/OscNoiseWPB.h"
#include "modules/RampGlide.h"
#include "modules/RingMod.h"

class InBuffer2_c;
class WaveROM3_c;

class ZelkaTone_c : public Tone_c {
public:
    static constexpr int kMaxBlock = 256;
    static constexpr int kMaxSteps = kMaxBlock / 8;
    static constexpr int kControlBufferCount = 15;
    static constexpr int kControlBufferLength = 34;  // floats per control buffer (32 steps and spare)
    static constexpr int kControlAreaFloats = kControlBufferCount * kControlBufferLength;
    static_assert(kControlBufferLength >= kMaxSteps, "a control buffer holds a block's steps, filled four at a time");

    // The control buffers, in the order of the shared area.
    enum ControlBuffer {
        kBufOsc1Amp = 0,
        kBufOsc1Pitch = 1,
        kBufOsc1Sym = 2,
        kBufOsc2Amp = 3,
        kBufOsc2Pitch = 4,
        kBufOsc2Sym = 5,
        kBufCutoff = 6,
        kBufResonance = 7,
        kBufAmplitude = 8,
        kBufPan = 9,  // for the filter's stereo stage, which this instrument does not use
        kBufNoiseLevel = 10,
        kBufRingLevel = 11,
        kBufRingMix = 12,
        kBufOsc1Direct = 13,
        kBufFmDepth = 14,
    };
    // The destination block: base values of the control buffers and the matrix destinations.
    enum BlockEntry {
        kOsc1Level = 0,
        kOsc2Level = 1,
        kOsc1Pitch = 2,
        kOsc2Pitch = 3,
        kOsc1Sym = 4,
        kOsc2Sym = 5,
        kCutoff = 6,
        kResonance = 7,
        kMainAmp = 8,
        kMainPitch = 9,
        kLfo1Speed = 10,
        kLfo2Speed = 11,
        kNoiseLevel = 12,
        kRingMix = 13,
        kFmDepth = 14,
        kBlockSize = 15,
    };
    // The modulator cells, in binding order.
    enum Cell { kCellAmpEnv = 0, kCellGlide = 1, kCellFilterEnv = 2, kCellLfo1 = 3, kCellLfo2 = 4, kCellLfo3 = 5,
                kCellCount = 6 };
    // The voice's modules, in child order.
    enum Child { kChildLfo1 = 0, kChildLfo2, kChildLfo3, kChildAmpEnv, kChildFilterEnv, kChildGlide, kChildOsc1,
                 kChildOsc2, kChildNoise, kChildRingMod, kChildDistortion, kChildFilter, kChildCount };

    struct ModulatorCell {
        float value;
        float increment;
        int counter;
    };

    ZelkaTone_c();
    ~ZelkaTone_c() override;

    // ---- Assembly (UI thread, before connect).
    // The voice's control area: kControlBufferCount consecutive buffers of kControlBufferLength floats.
    // Each voice has its own, so that the instrument can step all its voices' controls before it
    // renders their audio.
    void setControlBuffers(float* area);
    // The instrument's two wave sets (OSC 1 reads the first, OSC 2 the second).
    void setWaveSets(WaveROM3_c* first, WaveROM3_c* second);
    // The instrument's queue that runs the voices' filters two at a time; null: the voice runs its
    // own filter.
    void setFilterQueue(FilterPairQueue_c* queue) { filterQueue = queue; }
    // Gives the matrix its blocks and the modules their control buffers and wave sets. Nothing without
    // synth or globals. UI thread.
    using Tone_c::connect;
    void connect(SynthCore_c* synth, Part_c* globals, int voiceIndex);

    // UI/host thread: the group's rate, then the structure count moves on.
    void setSampleRate(float rate) override;

    // ---- Tone_c. Audio thread.
    using Tone_c::noteOn;
    // Glide source, the instrument's controller sources, the modules' note start, mono LFOs, the
    // matrix compilation and the per-note values. Nothing without synth or instrument.
    void noteOn(int instrumentIndex, NoteC_c note, bool keepState, bool legato) override;
    // Renders count samples (at most 256) into the voice's buffers; true once the amplitude envelope
    // has finished (the voice is then free). The same as beginRender, then renderAudio.
    bool render(int count) override;
    // The control part of render: the block start and the control steps of count samples (at most
    // 256) into the voice's control buffers. Returns the samples renderAudio must then render (0:
    // no audio for this block).
    int beginRender(int count);
    // The audio part of render: oscillators, noise, ring modulator, distortion and filter, reading
    // the control buffers beginRender wrote. The voice's named buffers must be prepared first.
    void renderAudio(int count);
    // Whether the amplitude envelope has finished.
    bool isFinished() const { return ampEnv.isFinished(); }
    // Whether the last control steps filled the buffers that follow only the block with one value
    // each (no per-step matrix routes).
    bool hasBlockConstantBuffers() const { return filledSteps > 0; }
    // A count that moves on whenever the voice's modules may have changed their routes, their
    // readiness or the parameter set they read: at note start, when the switches route the
    // oscillators or the noise again, after a rate change. Any thread.
    unsigned structureCount() const { return structure.load(std::memory_order_relaxed); }

    // ---- Modules (assembly registers them as module groups; tests inspect them).
    LFO_c& lfo(int i) { return lfos[i < 0 ? 0 : (i > 2 ? 2 : i)]; }
    EnvADSFR_c& ampEnvelope() { return ampEnv; }
    EnvADSFR_c& filterEnvelope() { return filterEnv; }
    RampGlide_c& glideModule() { return glide; }
    OscDigital3_c& oscillator(int i) { return i <= 0 ? osc1 : osc2; }
    OscNoiseWPB_c& noiseModule() { return noise; }
    RingMod_c& ringModulator() { return ringMod; }
    DistSimp1_c& distortion() { return dist; }
    FilterSV3_c& filterModule() { return filter; }

    // ---- State (tests and inspection).
    // Step i of a control buffer (0 outside the area).
    float controlValue(int buffer, int step) const;
    const float* controlBuffer(int buffer) const;
    const float* controls() const { return controlArea; }  // the whole control area (null before assembly)
    float blockValue(int entry) const { return entry >= 0 && entry < kBlockSize ? block[entry] : 0.0f; }
    ModulatorCell cell(int i) const {
        const int c = i < 0 ? 0 : (i >= kCellCount ? kCellCount - 1 : i);
        return ModulatorCell{cellValue[c], cellIncrement[c], cellCounter[c]};
    }
    float getVelocityGain() const { return velocityGain; }
    float getSmoothedLogCutoff() const { return smoothedLogCutoff; }
    float getEnvelopeMagnitude() const { return envelopeMagnitude; }
    bool isEnvelopeNegative() const { return envelopeNegative; }
    bool isRingOnly() const { return ringOnly; }
    bool isNoiseFmSource() const { return noiseIsFmSource; }
    int getFmSource() const { return fmSource; }
    int getTimingExcess() const { return timingExcess; }
    float getBendOffset() const { return bendOffset; }

private:
    void blockStart(int count, int steps);
    void controlSteps(int steps);
    // OSC 1 and OSC 2 into their output buffers, in one loop where they allow it.
    void renderOscillators(int count);
    // A modulator whose counter ran out writes its next segment; one that gives none holds its value.
    void nextSegmentOf(int c, Modulator_c& modulator);
    void nextLfoSegment(int c, LFO_c& lfo, float offset);
    // The oscillators and the noise follow the patch-bay routes of the current switch values.
    void followRoutes();
    float* buffer(int b) const { return controlArea + b * kControlBufferLength; }

    LFO_c lfos[3];
    EnvADSFR_c ampEnv;
    EnvADSFR_c filterEnv;
    RampGlide_c glide;
    OscDigital3_c osc1;
    OscDigital3_c osc2;
    OscNoiseWPB_c noise;
    RingMod_c ringMod;
    DistSimp1_c dist;
    FilterSV3_c filter;

    // The modulator cells as three arrays (value, increment, step counter), so that a control step
    // advances all values at once; padded to 8 (the spare entries stay 0 and count for nothing).
    static constexpr int kCellSlots = 8;
    alignas(16) float cellValue[kCellSlots] = {};
    alignas(16) float cellIncrement[kCellSlots] = {};
    int cellCounter[kCellSlots] = {};
    float block[kBlockSize] = {};
    float blockSnapshot[kBlockSize] = {};
    float* controlArea = nullptr;  // not owned
    // The values the buffers that follow only the block were last filled with, and for how many steps
    // (0: unknown); padded to 12 for vector comparison.
    static constexpr int kFilledBuffers = 12;
    alignas(16) float filledValues[kFilledBuffers] = {};
    int filledSteps = 0;
    FilterPairQueue_c* filterQueue = nullptr;  // not owned
    WaveROM3_c* waveSets[2] = {};

    // Per-note base values (fixed in this instrument).
    float oscPitchBase = 0.0f;
    float symmetryBase = 1.0f;
    float oscLevelBase = 0.7f;
    float cutoffBase = 0.0f;
    float resonanceBase = 0.0f;

    float smoothedLogCutoff = 1.0f;
    float filterLogCutoff = 1.0f;    // the filter's log cutoff, read at block start
    float envelopeTarget = 1.0f;     // 1.0, or 0.0 for a negative depth
    float envelopeMagnitude = 0.0f;
    bool envelopeNegative = false;
    float velocityGain = 1.0f;
    float bendOffset = 0.0f;
    int timingExcess = 0;
    bool ringOnly = false;
    int fmSource = 0;
    int noiseIndex = 2;              // position of "Noise" in the "Filter FM Source" list
    bool noiseIsFmSource = false;
    // The switch values the oscillators and the noise were routed with (-1: not routed yet).
    int routedRingOnly = -1;
    int routedFmSource = -1;
    std::atomic<unsigned> structure{0};  // see structureCount
};
