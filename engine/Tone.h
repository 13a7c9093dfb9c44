// The voice base: one voice of the synth, a group whose children are the voice's own modules. It keeps
// what every voice needs whatever its sound (note, key and velocity in the forms the modulation matrix
// reads, pressure, bend ranges, the control-step counter that moves the instrument's smoothed
// controllers) and the modulation matrix engine: the registries of sources and destinations, compiled
// at each note start into flat lists that are applied once per block and once per control step.
//
// Threads: construction, connect and setSampleRate on the UI/host thread during assembly; everything
// else (noteOn, render, pressure, the matrix) on the audio thread, inside the instrument's render.
#pragma once

#include <cstdint>

#include "framework/Note.h"
#include "framework/PartGroup.h"

class Instrument_c;
class Parameter_c;
class Part_c;
class SynthCore_c;

// What a host adds to one voice alone (per-note modulation, note expressions), in the voice's own
// control units, on top of its parameters and under its modulation matrix. Neutral (nothing added) while
// `active` is false, as it stays for hosts that never address single notes.
struct VoiceOffsets_c {
    bool active = false;
    float pitch = 0.0f;      // both oscillators, pitch units (1.0 = 4 octaves)
    float detune = 0.0f;     // OSC 1 up and OSC 2 down by this, pitch units
    float cutoff = 0.0f;     // log cutoff units (1/8 per octave)
    float resonance = 0.0f;  // resonance units (0..1 is the whole range)
    float gain = 1.0f;       // a factor on the voice's amplitude
    float lfoSpeed[2] = {0.0f, 0.0f};  // LFO 1 and 2 speed, the matrix's units (1.0 = two octaves)
};

class Tone_c : public PartGroup_c {
public:
    static constexpr int kDestinationCount = 64;
    static constexpr int kSourceCount = 48;
    static constexpr int kAmountCellCount = 24;
    static constexpr int kListCapacity = 24;  // entries per routing list, plus the null end mark
    static constexpr int kMaxLevel = 4;       // depth of slot-on-slot modulation chains
    static constexpr int kMaxBlockBytes = 256;

    // The routing lists built by compileMatrix.
    enum ListKind {
        kBlockAdded = 0,
        kBlockScaled = 1,
        kStepAdded = 2,
        kStepScaled = 3,
        kListKinds = 4,
    };

    struct Destination {
        float* cell;
        std::uint8_t flagA;  // added (otherwise scaled)
        std::uint8_t flagB;
        std::uint8_t flagC;
    };
    struct Source {
        const float* cell;
        std::uint8_t flagA;  // changes only between blocks
        std::uint8_t flagB;  // unipolar
    };
    struct Route {
        const float* source;
        float* amount;
        float* destination;
    };

    explicit Tone_c(bool multiplicativeList = false);

    // ---- Virtual operations in slot order (the first nine as in PartGroup_c).
    ~Tone_c() override;
    // Group behaviour, then the pressure smoothing coefficient for the rate. UI/host thread.
    void setSampleRate(float rate) override;
    using PartGroup_c::noteOn;  // the group's forwarding form
    // Nothing when synth or globalModule is missing, or when blockBytes is not 0 and either block is
    // missing (or blockBytes is larger than kMaxBlockBytes); otherwise stores them. The blocks hold
    // floats: the snapshots cover their whole floats. UI thread.
    virtual void connect(SynthCore_c* synth, Part_c* globalModule, int voiceIndex, float* destinationBlock,
                         float* destinationSnapshot, int blockBytes, int amountSnapshotBytes);
    // Starts a note for an instrument of the synth. Audio thread.
    virtual void noteOn(int instrumentIndex, NoteC_c note, bool keepState, bool legato);
    // Renders one chunk; true when the voice's sound has ended. The base renders nothing. Audio thread.
    virtual bool render(int samples);
    virtual float* getAmountCell(int i);  // i in 0..23, else null
    virtual void setPolyPressure(float value);
    virtual void setChannelPressure(float value);
    virtual float* getDestination(int i);  // i in 0..63, else null

    // ---- Non-virtual operations used by the voice class (audio thread unless noted).
    // Assembly (UI thread): i in 0..63 with a cell.
    void registerDestination(int i, float* cell, int flagA, int flagB, int flagC);
    // i in 0..47 with a cell; also at note start for the sources that live in the note's instrument.
    void registerSource(int i, const float* cell, int flagA, int flagB);
    // Once per control step of 8 samples: pressure smoothing every 64 samples and the instrument's
    // controller steps 64 samples after this voice's own start.
    void advanceControlStep() {
        if ((stepCounter & 63) == 0) {
            smoothedPressure = (1.0f - smoothingCoefficient) * smoothedPressure + smoothingCoefficient * pressure;
        }
        stepCounter += 8;
        if ((stepCounter & 63) == 0) stepInstrumentControllers();
    }
    // Builds the routing lists from the matrix parameters of the note's instrument (global parameters).
    void compileMatrix(int firstSource, int firstAmount, int firstDestination, int firstDepthDestination,
                       int slotCount, int depthDestinationCount);
    // Once per block, after the voice has set its base values: per-block routes, then the snapshots
    // (only with per-step routes; without them the block and the amounts stay as this leaves them).
    void applyBlockModulations();
    // Once per control step: advanceControlStep, restore the snapshots, then the per-step routes.
    void beginControlStep();
    // Whether the matrix has routes applied at every control step.
    bool hasStepRoutes() const { return routes[kStepAdded][0].source != nullptr || routes[kStepScaled][0].source != nullptr; }

    // ---- Accessors.
    SynthCore_c* getSynth() const { return synth; }
    Instrument_c* getInstrument() const { return instrument; }
    int getInstrumentIndex() const { return instrumentIndex; }
    int getVoiceIndex() const { return voiceIndex; }
    NoteC_c getNote() const { return NoteC_c(note, velocity, channel); }
    float getVoiceGain() const { return voiceGain; }
    void setVoiceGain(float gain) { voiceGain = gain; }
    float getKeySquared() const { return keySquared; }
    float getKeyLinear() const { return keyLinear; }
    float getKeyPitch() const { return keyPitch; }
    float getVelocityValue() const { return velocityValue; }
    float getVelocityBipolar() const { return velocityBipolar; }
    float getPolyPressure() const { return polyPressure; }
    float getChannelPressure() const { return channelPressure; }
    float getPressure() const { return pressure; }
    float getSmoothedPressure() const { return smoothedPressure; }
    int getStepCounter() const { return stepCounter; }
    Parameter_c* getGlobalParameters() const { return globalParameters; }
    Part_c* getGlobalModule() const { return globalModule; }
    float getBendUp() const { return bendUp; }
    float getBendDown() const { return bendDown; }
    float getNotePolarity() const { return notePolarity; }
    float getSmoothingCoefficient() const { return smoothingCoefficient; }
    bool usesMultiplicativeList() const { return multiplicativeList; }
    const Route* getRoutes(int kind) const {  // null-terminated list, or null for a bad kind
        return kind >= 0 && kind < kListKinds ? routes[kind] : nullptr;
    }
    const Destination& destinationEntry(int i) const;  // i clamped into 0..63
    const Source& sourceEntry(int i) const;            // i clamped into 0..47
    // This voice's offsets from the host (see VoiceOffsets_c). Audio thread (set between renders).
    VoiceOffsets_c& voiceOffsets() { return voiceOffsets_; }
    const VoiceOffsets_c& voiceOffsets() const { return voiceOffsets_; }

protected:
    // The instrument's next controller step (advanceControlStep, every 64 samples).
    void stepInstrumentControllers();
    // What the voice reads from its synth (all null-safe).
    int synthInstrumentCount() const;
    Instrument_c* synthInstrument(int index) const;
    float synthVelocityCurve() const;                       // "VelCurve" as 0..1
    void synthBendRanges(int index, float& up, float& down) const;  // in semitones; down -1 = "link"
    float synthSemitoneScale() const;
    bool slotChangesPerBlock(int slot, int depth) const;
    bool slotIsOn(int slot) const;

    float voiceGain = 1.0f;
    float keySquared = 0.0f;
    float keyLinear = 0.0f;
    float keyPitch = 0.0f;
    float velocityBipolar = 0.0f;
    float velocityValue = 0.0f;
    float polyPressure = 0.0f;
    float channelPressure = 0.0f;
    float pressure = 0.0f;
    float smoothedPressure = 0.0f;
    int voiceIndex = -1;
    int instrumentIndex = -1;
    Instrument_c* instrument = nullptr;
    int note = -1;
    int velocity = -1;
    int channel = -1;
    int stepCounter = 0;
    Parameter_c* globalParameters = nullptr;
    int globalParameterCount = 0;
    float bendUp = 0.0f;
    float bendDown = 0.0f;
    float notePolarity = 1.0f;
    float smoothingCoefficient = 0.0025f;
    SynthCore_c* synth = nullptr;
    Part_c* globalModule = nullptr;
    float* destinationBlock = nullptr;
    float* destinationSnapshot = nullptr;
    int blockBytes = 0;
    int amountSnapshotBytes = 0;
    Destination destinations[kDestinationCount];
    Source sources[kSourceCount];
    float amountCells[kAmountCellCount] = {};
    float amountSnapshot[kAmountCellCount] = {};
    Route routes[kListKinds][kListCapacity + 1] = {};
    // Matrix compile scratch (one entry per slot of the current compilation).
    int slotSource[kAmountCellCount] = {};
    int slotDestination[kAmountCellCount] = {};
    int slotLevel[kAmountCellCount] = {};
    int compiledSlots = 0;
    int compiledFirstDepth = 0;
    int compiledDepthCount = 0;
    bool multiplicativeList = false;

private:
    VoiceOffsets_c voiceOffsets_;
    float dummyDestination = 0.0f;
    float constantSource = 1.0f;
};
