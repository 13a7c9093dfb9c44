// The generic instrument: one playable sound of the synth. It takes the MIDI messages of its channel at
// their sample offsets, turns them into note starts and releases through the synth's voice table,
// keeps the performance state (sustain pedal, controllers, pitch bend, pressure, transposition), and
// renders each audio block in chunks that end exactly at the events, running its voices one after
// another. It is a module group too: its children are the instrument-wide modules.
//
// Threads: setup runs on the UI thread during assembly; queueMidi, processBlock, handleMidi and
// everything they call run on the host's audio thread. The setters marked "any thread" (receive
// switches, transposition, polyphony, tempo-sync state, setEventsEnabled) take eventLock, which
// processBlock holds for the whole block, so they never change the performance state or the voice
// table under a rendering block; they hold it only for short, bounded work. render only tries
// renderLock and spareLock and never waits for them. Lock order: event, render, spare.
#pragma once

#include <cstdint>

#include "framework/Note.h"
#include "framework/Part.h"
#include "engine/PolyNoteTable.h"
#include "platform/Lock.h"

class InBuffer2_c;
class SynthCore_c;
class Tone_c;

// The voice table keeps voiceCount, heldCount and hadNote (PolyNoteOwner_c) on the audio thread.
class Instrument_c : public Part_c, public PolyNoteOwner_c {
public:
    static constexpr int kChannels = 16;
    // Events held for one block: dense MIDI (controller sweeps at audio rate, long offline blocks)
    // fits; beyond that, repeated controller values are folded and note-offs are never lost.
    static constexpr int kMaxEvents = 4096;
    static constexpr int kMaxChunk = 256;        // per-voice buffers hold 256 samples
    static constexpr int kControllerStep = 64;   // samples per smoothed-controller step
    static constexpr int kControllerSlots = 5;   // steps reserved per chunk (at most 4 are used)
    static constexpr int kSyncSlots = 4;
    static constexpr double kInitialTickLength = 11025.0;
    static constexpr int kMaxBufferLists = 64;  // bound on getOutputBuffer / getSendBuffer indexes
    static constexpr int kMaxPreparedBuffers = 128;

    // The five smoothed controllers, in the order of their step arrays.
    enum Controller { kBend = 0, kMod = 1, kBreath = 2, kFoot = 3, kExpression = 4, kControllerCount = 5 };

    struct Event {
        std::int32_t offset;
        std::uint8_t bytes[3];
    };

    Instrument_c();
    ~Instrument_c() override;

    // ---- Overrides of Part_c.
    void setSampleRate(float rate) override;  // then updateTickLength
    void resume() override;                   // clears the tempo-sync state, then the group behaviour
    void setTempo(float bpm) override;        // then updateTickLength
    using Part_c::noteOn;
    using Part_c::noteOff;

    // ---- Virtual operations in slot order, after those of Part_c.
    // Nothing without a synth; polyphony = maxVoices = the count; allocates the sustained-notes list;
    // reset. UI thread (assembly).
    virtual void setup(SynthCore_c* synth, int index, int voices, bool route);
    virtual void advanceSyncPhases(int samples);
    // Host bar length and position in samples (position includes blockPosition); true only when the
    // host reports a tempo and its transport is playing.
    virtual bool getBarPosition(double& barLength, double& position);
    virtual void syncPhases();
    // Audio thread. Keeps the list sorted by offset, equal offsets in arrival order. When it is full,
    // a controller, pitch-bend or pressure value replaces the newest waiting value of the same kind,
    // and a message that must not be lost (note-offs, sustain releases, channel-mode messages,
    // resets) takes the place of a superseded or foldable one; other messages are dropped.
    virtual void queueMidi(int offset, const std::uint8_t* bytes);
    virtual void processInstrument(int samples);
    // Audio thread: renders one host block, handling every queued event at its offset.
    virtual void processBlock(int samples);
    // Audio thread: renders the first samples of a host block that is rendered in parts. Events inside
    // the part are handled at their offsets; unless this is the last part, later events wait for the
    // next part, their offsets moved back by samples (the last part handles every event left).
    void processBlockPart(int samples, bool lastPart);
    virtual void processBlockAgain(int samples);
    // Switching off drops the pending events and stops this instrument's voices. Any thread.
    virtual void setEventsEnabled(bool on);
    virtual void allNotesOffAndReset();  // any thread
    // Audio thread.
    virtual void handleMidi(const std::uint8_t* bytes, bool fromHost);
    virtual void setSustain(int channel, bool on);
    virtual void handleController(int channel, int number, int value);
    virtual void forgetKey(NoteC_c note);
    virtual void setChannelPressure(float value);
    virtual void smoothControllers(int samples);
    virtual void resetControllerSteps();
    virtual void nextControllerStep();
    virtual void lastControllerStep();
    virtual float getNoteWeight(int note);
    virtual void setModWheelEnabled(bool on);  // any thread
    virtual void reservedSlot3();
    virtual void setAftertouchEnabled(bool on);  // any thread
    virtual void setSustainEnabled(bool on);  // any thread
    virtual void setTranspose(int semitones);  // any thread
    virtual void setPolyphony(int count);  // any thread
    virtual int getPolyphony();
    virtual int getFirstNoteFlag(int channel);
    virtual int getLastNote(int channel);
    void setFirstNoteFlag(int channel, int flag) override;
    virtual void setLastNote(int channel, int noteNumber);
    virtual void setOutputOffset(int offset);
    virtual void setTickScale(double scale);  // any thread
    // Starts a note through the synth; the voice number, or -1 when none was started.
    virtual int playNote(NoteC_c note, NoteC_c previous);
    virtual void releaseNote(NoteC_c note);
    void voiceTaken(int voice, NoteC_c note) override;
    virtual void render(int samples);
    virtual void releaseSustained(int channel);
    virtual bool holdBySustain(NoteC_c note);
    virtual void allNotesOff(int channel);
    virtual void setTickPhase(double position);
    virtual void tick();
    virtual void updateTickLength();
    virtual InBuffer2_c* getOutputBuffer(int j);
    virtual InBuffer2_c* getSendBuffer(int j);
    virtual void renderAgain(int samples);
    virtual void renderChunk(int samples);
    virtual void reset();
    virtual void noteOn(NoteC_c note);
    virtual void noteOff(NoteC_c note);
    virtual int nextChunkLength(int samples);
    virtual void monoRelease(NoteC_c note);
    virtual int heldVelocity(NoteC_c note);

    // ---- Non-virtual operations.
    // The synth's named buffers that this instrument prepares while rendering: those marked per
    // instrument once per chunk, those marked per voice before each voice. The assembly registers them
    // (at most kMaxPreparedBuffers; repeats are ignored). UI thread, before rendering starts.
    bool addPreparedBuffer(InBuffer2_c* buffer);
    int getPreparedBufferCount() const { return preparedBufferCount; }
    // i in 0..3: the rate in cycles per sample of tempo-locked phase i. Any thread.
    void setSyncRate(int i, double rate);

    // ---- Accessors and the fields the voice table keeps (audio thread).
    SynthCore_c* getSynth() const { return synth; }
    int getInstrumentIndex() const { return instrumentIndex; }
    int getMaxVoices() const { return maxVoices; }
    bool isActive() const { return active; }
    void setActive(bool on) { active = on; }
    bool areEventsEnabled() const { return eventsEnabled; }

    int getTranspose() const { return transpose; }
    bool getSustain(int channel) const { return validChannel(channel) && sustain[channel]; }
    int getSustainedCount() const { return sustainedCount; }
    NoteC_c getSustainedNote(int i) const;
    int getEventCount() const { return eventCount; }
    const Event& getEvent(int i) const;  // i clamped
    int getBlockPosition() const { return blockPosition; }
    int getOutputOffset() const { return outputOffset; }
    bool isModWheelEnabled() const { return modWheelEnabled; }
    bool isAftertouchEnabled() const { return aftertouchEnabled; }
    bool isPitchBendEnabled() const { return pitchBendEnabled; }
    void setPitchBendEnabled(bool on);  // any thread
    bool isSustainEnabled() const { return sustainEnabled; }

    // Controller state read by the voices.
    float getBend() const { return current[kBend]; }
    float getMod() const { return current[kMod]; }
    float getBreath() const { return current[kBreath]; }
    float getFoot() const { return current[kFoot]; }
    float getExpression() const { return current[kExpression]; }
    float getController(int which) const;  // smoothed value of a Controller
    float getTarget(int which) const;      // target of a Controller
    const float* getControllerCell(int which) const;  // cell of a smoothed Controller (stable address)
    const float* getGeneralCell(int i) const;         // general1..4 for i 0..3
    float getVolumeOffset() const { return volumeOffset; }
    float getPan() const { return pan; }
    float getGeneral(int i) const { return i >= 0 && i < 4 ? general[i] : 0.0f; }
    float getChannelPressure() const { return channelPressure; }
    float getNotePolarity() const { return notePolarity; }
    int getRpnNumber() const { return rpnNumber; }
    bool isRpnComplete() const { return rpnComplete; }
    int getStepCount() const { return stepCount; }
    int getStepIndex() const { return stepIndex; }
    float getControllerStep(int which, int step) const;

    double getSyncRate(int i) const { return i >= 0 && i < kSyncSlots ? syncRate[i] : 0.0; }
    double getSyncPhase(int i) const { return i >= 0 && i < kSyncSlots ? syncPhase[i] : 0.0; }
    void setSyncPhase(int i, double phase);  // any thread
    bool isSyncEnabled(int i) const { return i >= 0 && i < kSyncSlots && syncEnabled[i]; }
    void setSyncEnabled(int i, bool on);  // any thread
    bool isSyncActive() const { return syncActive; }
    double getTickLength() const { return tickLength; }
    double getTickPosition() const { return tickPosition; }
    double getTickScale() const { return tickScale; }

    // A whole sound changes (a program or module file load): the render lock (the render skips its
    // chunks meanwhile), then the spare lock (every other writer of the sound waits, or on the audio
    // thread keeps its change for later). UI thread; never the audio thread.
    void lockSound() {
        renderLock.enter();
        spareLock.enter();
    }
    void unlockSound() {
        spareLock.leave();
        renderLock.leave();
    }
    Lock_c& getRenderLock() { return renderLock; }
    Lock_c& getSpareLock() { return spareLock; }
    Lock_c& getEventLock() { return eventLock; }

protected:
    static bool validChannel(int channel) { return channel >= 0 && channel < kChannels; }
    // Room for a message in a full event list (see queueMidi); false when it is dropped or folded.
    bool makeRoomFor(const std::uint8_t* bytes);
    int transposed(int noteNumber) const;
    void clearSyncState();
    // The pieces of render once the render lock is settled: renderChunk (when rendering) and the
    // position bookkeeping for up to n samples in pieces of at most 256.
    void renderPieces(int samples, bool withSound);
    static void advanceBuffer(InBuffer2_c* buffer, int samples);
    static void rewindBuffer(InBuffer2_c* buffer);
    // Prepares the synth's buffers marked for preparation per voice (perVoice) or per instrument.
    void prepareMarkedBuffers(bool perVoice, int samples);

    SynthCore_c* synth = nullptr;
    int instrumentIndex = -1;
    int polyphony = 0;
    int maxVoices = 0;
    bool eventsEnabled = true;
    bool active = true;
    bool modWheelEnabled = true;
    bool aftertouchEnabled = true;
    bool pitchBendEnabled = true;
    bool sustainEnabled = true;
    int transpose = 0;
    int outputOffset = 0;
    bool sustain[kChannels] = {};
    std::uint8_t firstNoteFlag[kChannels] = {};
    int lastNote[kChannels];
    NoteC_c* sustainedNotes = nullptr;
    int sustainedCapacity = 0;
    int sustainedCount = 0;
    Event events[kMaxEvents] = {};
    int eventCount = 0;
    int blockPosition = 0;
    float targets[kControllerCount] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float current[kControllerCount] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};  // smoothed values
    float controllerSteps[kControllerCount][kControllerSlots] = {};
    int stepCount = 0;
    int stepIndex = 0;
    float volumeOffset = 0.0f;
    float pan = 0.0f;
    float general[4] = {};
    float channelPressure = 0.0f;
    int rpnNumber = -1;
    bool rpnComplete = true;
    float notePolarity = -1.0f;
    double syncRate[kSyncSlots] = {};
    double syncPhase[kSyncSlots] = {};
    bool syncEnabled[kSyncSlots] = {};
    bool syncActive = false;
    double tickLength = kInitialTickLength;
    double tickPosition = 2.0;
    double tickScale = 1.0;
    float expressionAtSetup = 1.0f;
    InBuffer2_c* preparedBuffers[kMaxPreparedBuffers] = {};
    int preparedBufferCount = 0;
    Lock_c renderLock;
    Lock_c spareLock;
    Lock_c eventLock;
};
