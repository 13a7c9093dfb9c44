// The module base: a view of one shared parameter set, the set currently served, lifecycle calls,
// input and output buffers, and the operations the sound modules share (key tracking, velocity
// scaling, tempo-synchronised rates, note-to-frequency through the tuning table).
//
// Threads: assembly, parameter access and lifecycle calls come from the UI/host thread; noteOn,
// noteOff, kill, startNote and processing run on the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/ModuleHost.h"
#include "framework/Note.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/PartGroup.h"

class InBuffer2_c;
class NoteFreqTable_c;
class NormalizedListener_c;

class Part_c : public PartGroup_c {
public:
    static constexpr int kMaxSet = 439;          // sets 0..439
    static constexpr int kNoteStateBytes = 64;

    // Reasons passed to parametersChanged.
    enum ChangeReason {
        kChangeParameter = 1,  // one parameter (or all, index -1) of the current set was edited
        kChangeLoaded = 2,     // a whole set was loaded
        kChangeRate = 3,       // sample rate or tempo changed (set and index -1)
        kChangeNoteStart = 4,  // used by voice-level processors at note start
    };

    Part_c();

    // ---- Virtual operations in slot order. The first nine override the group's.
    ~Part_c() override;
    // Group behaviour, then twoOverRate, rateRatio and reinit().
    void setSampleRate(float rate) override;
    void suspend() override;  // group behaviour, then clearState() if prepared
    void resume() override;
    void resetAllParameters() override;  // every set to defaults; not forwarded
    void notifyAllChanged(int set) override;
    void noteOn(int set, Note_c note, bool keepState, bool legato) override;  // then startNote
    void noteOff(int set, Note_c note) override;                             // then noteHeld = false
    void kill() override;
    virtual void resetSets(int first, int end);
    // Modules with per-program or per-instrument sets create or share the parameter set here.
    virtual void defineParameters(ParaSet_c** shared, int setCount);
    // Modules with a single set.
    virtual void defineSingleParameters(ParaSet_c** shared);
    virtual void clearState();
    virtual int getParameterDataSize(int set);
    virtual int getParameterData(void* destination, int set);
    virtual Parameter_c* getParameter(int set, int index);
    virtual void setNormalized(int set, int index, float x);  // then parameterChanged
    virtual float getNormalized(int set, int index);
    virtual void setValue(int set, int index, int v);  // then parameterChanged
    virtual void setMaximum(int set, int index, int max);
    virtual void setMinimum(int set, int index, int min);
    virtual float getFloat(int set, int index);
    virtual int getValue(int set, int index);
    virtual bool getBool(int set, int index);
    virtual void setBool(int set, int index, bool on);  // then parameterChanged
    virtual float getDefaultNormalized(int set, int index);
    virtual int findEnumIndex(int set, int index, const char* name);
    virtual float getGain(int set, int index);
    virtual void setString(int set, int index, const char* text);  // then parameterChanged
    virtual void getString(int set, int index, char* out, int len = Parameter_c::kTextBufferSize);
    virtual void getStringObject(int set, int index, std::string& out);
    virtual void getUnit(int set, int index, char* out);  // out holds at least 24 characters
    virtual void getDisplay(int set, int index, char* out, int len);
    virtual void getName(int set, int index, char* out);  // out holds at least 24 characters
    virtual float getStep(int index, int direction);
    // When listener is given and onlyIndex is -1, equals index, or index is -1:
    // listener->receiveNormalized(set, tag, getNormalized(set, index)).
    virtual void reportNormalized(int set, int onlyIndex, int index, NormalizedListener_c* listener, int tag);
    virtual std::int32_t getModuleId();  // 0 here
    virtual void lockParameters(bool locked);
    virtual float getDisplayValue(int which);
    virtual bool isPrepared();
    virtual void parametersLoaded();
    // index -1: notifyAllChanged(set); then, when prepared and attached, the owner tells every
    // instance of this kind that uses set (ModuleHost_c::moduleParameterChanged).
    virtual void parameterChanged(int set, int index);
    // reason: ChangeReason. DSP modules recompute their coefficients here.
    virtual void parametersChanged(int reason, int set, int index);
    // Copies a list of parameter indexes k up to and including its first negative entry.
    virtual void setLinkedPairs(const std::int32_t* list);
    // For each k: upward false: k gets the value of k + 1; upward true: k + 1 gets the value of k.
    virtual void copyLinkedPairs(int set, bool upward);
    virtual void snapshotLinked(int set, bool second);
    virtual void restoreLinked(int set, bool second);
    // Audio thread. Sets currentSet, currentNote, keyFactor, velocityFactor, currentParameters, routes
    // the outputs (routeOnStart), zeroes noteState, noteHeld = true.
    virtual void startNote(int set, Note_c note, bool keepState);
    virtual void reservedSlot1();
    virtual void noteHook(int a, int b, Note_c note);
    virtual void enable();
    // enabled = false, then waits in 5 ms steps while the module is busy. Not on the audio thread.
    virtual void disable();
    // Ignored below 4 bpm or within 0.01 of the current tempo; otherwise stores it and reinit().
    virtual void setTempo(float bpm);
    virtual void setKeyTrackCenter(int note);  // clamped into 24..96
    // value x 2^(amount x keyFactor x 8)
    virtual void applyKeyTracking(float& value, float amount);
    virtual void applyVelocity(float& value, float amount);
    virtual void setInput(InBuffer2_c* buffer);
    virtual void setInputRight(InBuffer2_c* buffer);
    virtual void setOutput(InBuffer2_c* left, InBuffer2_c* right);  // hasOutput = true
    virtual void setOutputForSet(int set, InBuffer2_c* left, InBuffer2_c* right);  // only for currentSet
    virtual InBuffer2_c* getInput();
    virtual InBuffer2_c* getInputChannel(bool left);
    virtual InBuffer2_c* getOutputChannel(bool left);
    virtual void reservedSlot2();
    virtual void addSample(float*& cursor, float value);
    virtual void writeSample(float*& cursor, float value);
    virtual void prepare();  // prepared = true; modules allocate their working memory here
    virtual void reinit();   // prepare(), then parametersChanged(3, -1, -1) when prepared

    // ---- Non-virtual operations.
    // Nothing when owner is null; stores owner and tuning and builds the id text.
    void attach(ModuleHost_c* host, NoteFreqTable_c* table);
    // Frequency in Hz through the tuning table, interpolated between neighbouring notes: 440 without a
    // tuning table, 0 when the table has no frequencies.
    float noteToFrequency(float note) const;
    // The interpolation itself over 129 frequencies (notes outside 0..127 extrapolate the end segments).
    static float interpolateFrequency(const float* frequencies, float note);
    float sixteenthsToSeconds(float n) const;
    float syncFrequency(int code) const;
    // Length in quarter-note beats of a note value code (-12..26; any other code: 1).
    static float noteValueBeats(int code);
    // n + 17 floats, the first n + 16 zeroed; the caller frees it with delete[]. Null on failure.
    static float* allocateBuffer(int n);

    // ---- Accessors.
    const char* getIdText() const { return idText; }
    ParaSet_c* getParameterSet() const { return parameterSet; }
    Parameter_c* getCurrentParameters() const { return currentParameters; }
    int getCurrentSet() const { return currentSet; }
    Note_c getCurrentNote() const { return currentNote; }
    NoteFreqTable_c* getTuning() const { return tuning; }
    float getKeyFactor() const { return keyFactor; }
    float getVelocityFactor() const { return velocityFactor; }
    float getTempo() const { return tempo; }
    int getKeyTrackCenter() const { return keyCenter; }
    bool isNoteHeld() const { return noteHeld; }
    bool ownsParameters() const { return ownsParameterSet; }
    bool hasExplicitOutput() const { return hasOutput; }
    bool isEnabled() const { return enabled.load(std::memory_order_acquire); }
    // The fields behind isPrepared, getInput and getOutputChannel, without a virtual call (for the
    // audio thread's per-block checks).
    bool preparedNow() const { return prepared; }
    InBuffer2_c* inputBuffer() const { return input; }
    InBuffer2_c* inputRightBuffer() const { return inputRight; }
    InBuffer2_c* outputBuffer() const { return output; }
    // Set by a module around its block processing (audio thread).
    void setBusy(bool on) { busy.store(on, std::memory_order_release); }
    bool isBusy() const { return busy.load(std::memory_order_acquire); }

protected:
    // The usual first step of defineParameters: create the shared set (or take it) and tell whether
    // the definitions still have to be made. Parameter 0 "Version" is defined with version x 100.
    // Returns the parameters of set 0 to define, or null when there is nothing to define.
    Parameter_c* beginDefinition(ParaSet_c** shared, int setCount, int count, int versionTimes100);
    void endDefinition();

    char idText[5] = {};
    std::int32_t flag = 1;
    InBuffer2_c* input = nullptr;
    InBuffer2_c* inputRight = nullptr;
    InBuffer2_c* output = nullptr;
    InBuffer2_c* outputRight = nullptr;
    ParaSet_c* parameterSet = nullptr;
    Parameter_c* currentParameters = nullptr;
    // Written at note start (audio thread); the owner reads it on the UI thread to find the instances
    // that use an edited set (a stale value only delays that update to the next note).
    int currentSet = -1;
    Note_c currentNote;
    float twoOverRate = -1.0f;
    float rateRatio = 1.0f;
    float keyFactor = 1.0f;
    float velocityFactor = 1.0f;
    float tempo = 120.0f;
    float invTempo = 1.0f / 120.0f;
    std::int32_t* snapshot = nullptr;
    int keyCenter = 60;
    bool prepared = false;
    bool noteHeld = false;
    bool ownsParameterSet = false;
    bool hasOutput = false;
    bool routeOnStart = false;
    std::atomic<bool> busy{false};  // set by the audio thread around block processing; read by disable()
    NoteFreqTable_c* tuning = nullptr;
    alignas(8) unsigned char noteState[kNoteStateBytes] = {};
    std::int32_t* linkedPairs = nullptr;
    std::atomic<bool> enabled{true};  // written by enable/disable (UI thread); read by the audio thread

private:
    int linkedPairCount() const;
};
