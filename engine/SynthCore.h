// The engine-side half of the synth: owns the voice table, the tuning table, the audio patch bay, the
// module groups and the two settings modules; holds the voices and instruments (lent by the instrument
// class, not owned); implements the module host (parameter-change flow, routing on note start) and the
// synth's note operations that the instrument calls (noteOn, noteOff, freeing finished voices,
// stopping an instrument's voices). The plug-in shell's Synth derives from it and fills in the hooks
// (command queues, editor, host time) that need the shell.
//
// Threads are named per operation. "Audio thread" operations are real-time safe (no allocation, no
// locks, no I/O). Assembly and registration run on the UI thread before rendering is enabled.
#pragma once

#include <cstdint>

#include "engine/ModuleGroup.h"
#include "engine/PolyNoteTable.h"
#include "engine/SynGlo.h"
#include "engine/SynGloIns.h"
#include "framework/ModuleHost.h"
#include "framework/Note.h"

class Tone_c;
class Instrument_c;
class Part_c;
class ParaSet_c;
class AudioPatchBay_c;
class NoteFreqTable_c;

// The configuration the core is built with (a subset of the synth configuration).
struct SynthCoreConfig_c {
    int numSoundSlots = 1;    // one parameter set per sound slot in groups of kind 0
    int numFxSoundSlots = 0;  // sets of groups of kind 1
    int numPrograms = 128;    // range of the per-instrument "Program"
    int numInstruments = 1;
    int numVoices = 8;        // voices; also the size of the voice table
    int stereoOutputs = 1;
    int monoOutputs = 0;
};

class SynthCore_c : public ModuleHost_c {
public:
    static constexpr int kMaxGroups = 1024;
    static constexpr int kAllInstruments = 255;  // instrument argument meaning "every instrument"
    static constexpr int kSynGloGroup = 0;       // group of the synth settings
    static constexpr int kSynGloInsGroup = 1;    // group of the instrument settings
    static constexpr int kFirstSoundGroup = 2;   // groups from here on form an instrument's sound

    // Allocates the voice and instrument arrays (empty), the voice table, the tuning table and the
    // patch bay. Nothing is registered yet (registerSettingsGroups). UI thread.
    explicit SynthCore_c(const SynthCoreConfig_c& config);
    ~SynthCore_c() override;
    SynthCore_c(const SynthCore_c&) = delete;
    SynthCore_c& operator=(const SynthCore_c&) = delete;

    // ---- Module host (framework/ModuleHost.h).
    // Every instance of module's kind (every module of the group sharing module's parameter set) whose
    // current set is set receives parametersChanged(1, set, index). UI/host thread.
    void moduleParameterChanged(Part_c* module, int set, int index) override;
    // The patch bay gives module the outputs of the first conditional route holding for set.
    // Audio thread.
    void routeModuleOutputs(Part_c* module, int set) override;
    AudioPatchBay_c* getAudioPatchBay() override;  // any thread
    NoteFreqTable_c* getTuningTable() override;    // any thread

    // ---- Configuration and owned objects. Any thread.
    const SynthCoreConfig_c& coreConfig() const { return config_; }
    int getNumVoices() const { return config_.numVoices; }
    int getNumInstruments() const { return config_.numInstruments; }
    PolyNoteTable_c& getNoteTable() { return noteTable_; }
    SynGlo_c& getSynGlo() { return synGlo_; }
    SynGloIns_c& getSynGloIns() { return synGloIns_; }

    // ---- Voices and instruments (not owned). Setting: UI thread during assembly.
    void setVoice(int index, Tone_c* voice);
    // Null outside the range. In the header: the render asks for every voice at every chunk.
    Tone_c* getVoice(int index) const {
        return (voices_ != nullptr && index >= 0 && index < config_.numVoices) ? voices_[index] : nullptr;
    }
    void setInstrument(int index, Instrument_c* instrument);
    Instrument_c* getInstrument(int index) const;  // null outside the range
    // A negative index gives instrument 0, an index beyond the last gives the last.
    Instrument_c* getInstrumentClamped(int index) const;
    bool allInstrumentsExist() const;
    int getCurrentInstrument() const { return currentInstrument_; }
    void setCurrentInstrument(int index);  // clamped into the instrument range

    // ---- Module groups. UI thread during assembly; read-only afterwards.
    // Registers the synth settings and the instrument settings as groups 0 and 1 and defines the
    // tuning table's single parameter set. Call once, first.
    bool registerSettingsGroups();
    // Registers a group whose first instance is module (voice 0's, for per-voice kinds): the shared
    // parameter set is created by module (defineParameters with setCount, or the kind's count when
    // setCount < 0: sound slots for kind 0, effect slots for kind 1, 1 for kind 2), given the instance
    // number, the module is attached and, if a rate is known, given the rate. The group becomes active
    // when instanceCount modules were added. Returns the group index, -1 on failure.
    int registerModuleGroup(Part_c* module, int instance, int instanceCount, int kind, int setCount = -1);
    // Adds a further instance (another voice's module of that kind) to the group; false when full.
    bool addGroupModule(int group, Part_c* module);
    int getModuleGroupCount() const { return groupCount_; }
    ModuleGroup_c* getModuleGroup(int index) const;
    // The group with that type code and instance (and kind, unless kind < 0); -1 if none.
    int findModuleGroup(std::int32_t typeCode, int instance, int kind = -1) const;
    // The group whose parameter set module shares (the group listing module first); -1 if none.
    int findGroupOfModule(const Part_c* module) const;
    // After a whole set was loaded into the sound groups (from group 2 on, kind 0): each group's first
    // module gets parametersLoaded and parameterChanged(set, -1); every prepared instance gets
    // parametersChanged(2, set, -1). UI thread, with the instrument's render lock held.
    void announceSetLoaded(int set);

    // ---- Rate, tempo, lifecycle (the synth's broadcasts). Overridable seams of the shell.
    // Every voice, every instrument and every module of every group gets the rate; then
    // updateTempoSync. UI thread.
    virtual void setModulesSampleRate(float rate);
    // Every instrument, then every module of every group gets the tempo; then updateTempoSync.
    // Audio thread (or UI thread with rendering blocked).
    virtual void broadcastTempo(double bpm);
    // Every instrument, then every voice is suspended. UI thread.
    virtual void suspendModules();
    // Every voice, then every instrument (its "NotesOn" display set to 0 first) is resumed. UI thread,
    // rendering blocked.
    virtual void resumeModules();
    // The instrument class recomputes its tempo-synchronised rates (after a rate or tempo change).
    virtual void updateTempoSync() {}
    float getModulesSampleRate() const { return sampleRate_; }  // -1 until known
    double getModulesTempo() const { return tempo_; }

    // ---- The synth's note operations. Audio thread (or UI thread with rendering blocked).
    // Starts a note of an instrument: nothing (-1) for a missing or muted instrument; otherwise a voice
    // is allocated with the instrument's polyphony and started. Returns the voice.
    int noteOn(int instrument, NoteC_c note, NoteC_c previous);
    // Releases the voice that holds the note (channel 16: any channel).
    void noteOff(int instrument, NoteC_c note);
    // Calls the voice's noteOn with the entry's note.
    void startVoice(int instrument, int voice, bool keepState, NoteC_c previous);
    // A voice reports that its sound has ended: its entry is freed.
    void onVoiceReleased(int voice);
    // Cuts a voice off: the entry finishes and the voice fades out (kill); freed when it reports its end.
    void freeVoice(int voice);
    // freeVoice for every held or released voice of the instrument.
    void releaseInstrumentVoices(int instrument);
    // Every voice of the instrument that is not free is freed at once (no fade).
    void stopInstrumentVoices(int instrument);
    // Every held voice of the instrument (kAllInstruments: of every instrument) gets the synth's
    // noteOff, then its instrument forgets the key; for all instruments the keyboard display is reset.
    void allNotesOff(int instrument);
    // Every sounding voice of the instrument (kAllInstruments: every sounding voice) receives a note off
    // for its note; held entries are released (audio command 'S').
    void releaseSoundingVoices(int instrument);
    // Every instrument performs its all-notes-off for all channels, every sounding voice receives a
    // note off, the voice table is cleared.
    virtual void stopAllNotes();
    // Zone check of a note from the host for the instrument (per-instrument settings). Any thread.
    bool instrumentAcceptsNote(int instrument, NoteC_c note);
    // "NotesOn" of the instrument = its voice count, and the voice indicator is refreshed.
    void updateNotesOn(int instrument);

    // ---- Generic reactions to module parameter changes (parameter -1: all changed).
    // Synth settings: "Glo Tune", "MIDI CC Mode", "keyboard", "Edit Ins"; instrument settings: "Mute",
    // "Solo", "Output Selection", "Bank", "Program", preset paths, receive switches, "Note Fade".
    // UI/host thread (inside the instrument's spareLock for sound modules).
    virtual void onModuleParameterChanged(int instrument, Part_c* module, int parameter);
    // The solo and mute bookkeeping after a change of "Mute" (soloChanged false) or "Solo" of an
    // instrument. Nothing unless isRenderEnabled.
    void updateSoloMute(int instrument, bool soloChanged);
    int getSoloCount() const { return soloCount_; }
    void setSoloCount(int count) { soloCount_ = count; }
    // The number of instruments whose "Solo" is on.
    int countSoloed();
    // Master tuning from "Glo Tune": frequency factor value / 4400 and its pitch offset
    // log2(factor) / 4 in pitch units. Any thread (read).
    float getGlobalTuneFactor() const { return globalTuneFactor_; }
    float getGlobalTunePitch() const { return globalTunePitch_; }

    // ---- Hooks for the shell; the defaults do nothing. Threads as named.
    // Any thread. Mode: the command queue's mode (0 replace, 1 unique, 2 append). False when dropped.
    virtual bool queueIdleCommand(std::uint8_t code, int a, int b, void* text, void* text2, int mode);
    virtual bool queueAudioCommand(std::uint8_t code, int a, int b, void* text, void* text2, int mode);
    // The editor is told a note on or off of an instrument. Audio thread.
    virtual void onEditorNote(int instrument, NoteC_c note, bool on);
    // The editor's voice indicator of the instrument should be redrawn. Audio thread.
    virtual void refreshVoiceIndicator(int instrument);
    // A voice began a note of the instrument (played: the key as it came in, before the instrument's
    // transposition), or its sound ended: its entry was freed, or stopAllNotes cleared the table (a
    // voice taken from a sounding note only starts again). Audio thread (or UI thread with rendering
    // blocked).
    virtual void onVoiceStarted(int /*instrument*/, int /*voice*/, NoteC_c /*played*/) {}
    virtual void onVoiceEnded(int /*instrument*/, int /*voice*/) {}
    // The editor's keyboard display after all notes went off. Audio thread.
    virtual void onKeyboardDisplayReset();
    // Host bar length and position in the bar, in samples; true only with a known tempo and a playing
    // transport. Audio thread.
    virtual bool getBarPosition(double& barLength, double& position);
    // The synth's output positions move by samples (negative: back). Audio thread.
    virtual void moveOutputPositions(int samples);
    // Controller messages of instrument 0 go to the controller assignment first. Audio thread.
    virtual void handleAssignedController(int channel, int number, int value);
    // System messages (status 0xF0 and above). Audio thread.
    virtual void handleSystemMessage(const std::uint8_t* bytes);
    // Whether the render step may run (the shell's handshake). Any thread.
    virtual bool isRenderEnabled() const;
    // The whole editor should be redrawn. UI thread.
    virtual void refreshEditor();
    // Reactions that need the shell (UI/host thread): "Edit Ins" changed; a note from the "keyboard"
    // setting (queueNoteCommand with the zone check); "Output Selection"; preset file paths.
    virtual void onEditInstrumentChanged(int instrument);
    virtual void playKeyboardNote(int note, int velocity);
    virtual void assignInstrumentOutput(int instrument);
    virtual void onPresetPathChanged(int instrument, int parameter);

private:
    bool validInstrument(int index) const { return index >= 0 && index < config_.numInstruments; }
    bool isMuted(int instrument);
    void applyInstrumentSettings(int instrument, int parameter);
    void applySynthSettings(int parameter);
    void allNotesOffOne(int instrument);
    void setNotesOnDisplay(int instrument, int count);
    void defineGroupModule(ModuleGroup_c* group, Part_c* module, int setCount);

    SynthCoreConfig_c config_;
    Tone_c** voices_ = nullptr;
    Instrument_c** instruments_ = nullptr;
    PolyNoteTable_c noteTable_;
    SynGlo_c synGlo_;
    SynGloIns_c synGloIns_;
    NoteFreqTable_c* tuning_ = nullptr;   // owned
    ParaSet_c* tuningSet_ = nullptr;      // the tuning's single set (owned by the tuning module)
    AudioPatchBay_c* patchBay_ = nullptr; // owned
    ModuleGroup_c** groups_ = nullptr;    // kMaxGroups entries, owned
    int groupCount_ = 0;
    int* savedMute_ = nullptr;            // one per instrument
    int soloCount_ = 0;
    int currentInstrument_ = 0;
    int midiCCMode_ = 1;
    float sampleRate_ = -1.0f;
    double tempo_ = 120.0;
    float globalTuneFactor_ = 1.0f;
    float globalTunePitch_ = 0.0f;
};
