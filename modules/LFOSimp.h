// The simple LFO: six waveforms (LFOWave_c), a symmetry control and a free or tempo-synchronised
// rate. It writes the wave's segments straight into its cells. The chorus runs three of them; LFO_c
// adds a delay-attack-decay envelope, a start phase and a mono mode.
#pragma once

#include <cstdint>

#include "modules/LFOWave.h"
#include "modules/Modulator.h"

class LFOSimp_c : public Modulator_c {
public:
    // Parameter positions shared by both LFO kinds.
    enum Param {
        kVersion = 0,
        kOnOff = 1,
        kWaveform = 2,
        kFrequency = 3,
        kSync = 4,
        kNoteValue = 5,
        kSymmetry = 10,
        kSimpleParamCount = 11,
    };
    static constexpr std::int32_t kModuleId = makeModuleId("ML02");
    // The note value code of " Off " (free rate).
    static constexpr int kNoteValueOff = -13;
    static const char* const kWaveformList;

    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    // Audio thread.
    void noteOn(int set, Note_c note, bool keepState, bool legato) override;
    // Switching "Sync" off is a one-shot action: the note value becomes " Off " and "Sync" shows On
    // again. UI/host thread.
    void parameterChanged(int set, int index) override;
    void nextSegment() override;

    // The rate of set in periods per control step (1/32 of it for Noise and Sam&Ho, whose table of 256
    // points holds 32 periods). The instrument advances its shared mono phase with it. Any thread.
    virtual float getFrequency(int set);
    // Places the wave at phase x (0..1) and writes the segment. Audio thread.
    virtual void setPhase(float x);

    // The "LFO 1 Speed" modulation: segment lengths x 2^(-2 x offset). The voice sets it before
    // asking for a segment. Audio thread.
    float getSpeedOffset() const { return speedOffset; }
    void setSpeedOffset(float offset) { speedOffset = offset; }
    const LFOWave_c& getWave() const { return wave; }

protected:
    bool ready() const { return currentParameters != nullptr && outputEnabled && sampleRate > 1.0f; }
    // Hz of a parameter set: the note value when it is not " Off " (and, with tempoTest, the tempo is
    // at least 6 bpm), else "Frequency".
    float rateOf(const Parameter_c* p, bool tempoTest) const;
    // Control steps per period at the current rate, with or without the speed offset.
    double stepsPerPeriod(bool withOffset) const;
    int waveform() const;
    float symmetry() const;
    // Base note start plus the wave's restart (shared by both LFO kinds).
    void startWave(int set, Note_c note, bool keepState, bool legato);
    void computeWaveSegment();
    void placeWave(double x);
    // Writes the wave segment into the cells and moves the engine to its end.
    void emitWave();

    LFOWave_c wave;
    float speedOffset = 0.0f;
};
