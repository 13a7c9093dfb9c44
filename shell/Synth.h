// The generic synth: the plug-in's core behind every format (the VST 2.4 entry, LV2, CLAP, the
// standalone program drive the same object through their adapters in formats/), with the processing
// cycle, the idle mechanism, the command queues, the parameter table, programs and banks, the MIDI
// path and the editor. Zelka_c adds the instrument's own modules and parameter table.
//
// Threads. "UI side" entries are called by the host on one of its threads that is not the audio
// thread, inside a HostCallLock_c (adapters take it); "audio thread" entries inside an audio call
// (platform::AudioCallScope_c, taken by adapters); "any thread" entries anywhere. The synth calls its
// host (PluginHost_c) only from the host's own threads: what its own threads have for the host waits
// for the host's next call (onHostCall).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "editor/EditorBase.h"
#include "engine/SynthCore.h"
#include "midi/ControllerHost.h"
#include "midi/ECS2.h"
#include "midi/NRPN.h"
#include "platform/Lock.h"
#include "platform/Timer.h"
#include "presets/ChunkFormat.h"
#include "presets/ModuleFile.h"
#include "presets/PresetList.h"
#include "shell/HostCallQueue.h"
#include "shell/ParameterInfo.h"
#include "shell/PluginHost.h"
#include "shell/CmdBuffer.h"
#include "shell/ParameterTable.h"
#include "settings/SysGlo.h"
#include "shell/SynthConfig.h"
#include "shell/SynthEditorHost.h"
#include "shell/SynthProgramHost.h"

class Synth : public SynthCore_c, public ControllerHost_c {
public:
    static constexpr int kHostTextSize = 320;
    static constexpr int kMaxOutputs = 64;
    static constexpr int kPatternSize = 256;
    // Parameter names, labels and displays are written within 32 bytes (31 characters and the
    // terminator): what hosts honour.
    static constexpr int kParameterTextSize = 32;
    static constexpr int kChangeSignalEntry = 67;  // reported as automated after preset files; never set
    static constexpr int kControllerModeEntry = 70; // never becomes a controller-learn target
    explicit Synth(const SynthConfig_c& config);
    ~Synth() override;

    // The host the synth runs in (its format's adapter), set once before open; it outlives the synth.
    // Without one, every call the synth would make to a host does nothing.
    void setHost(PluginHost_c* host);
    // False when the configuration is inconsistent: such a synth never opens.
    bool isConstructed() const { return constructed_; }

    // ---- Host entries: the plug-in's interface to every format.
    // Every call the host makes on one of its UI-side threads begins with onHostCall (adapters call it
    // first): what waited for the host (notifications of our own threads, values it has not seen) goes
    // to it. Host thread, not the audio thread.
    void onHostCall();
    // The lock of host calls that reach the synth's modules, held for the length of a UI-side entry.
    // The editor's own entries (open, close, idle, keys) do not take it: closing the editor must never
    // wait for it while the editor's own pump thread waits for it. While no editor is open, taking it
    // also takes the answers of dialogs that outlived the editor.
    class HostCallLock_c {
    public:
        explicit HostCallLock_c(Synth& synth);
        ~HostCallLock_c();
        HostCallLock_c(const HostCallLock_c&) = delete;
        HostCallLock_c& operator=(const HostCallLock_c&) = delete;

    private:
        Synth& synth_;
    };

    // Lifecycle. UI side.
    void open();
    void close();
    void resume();
    void suspend();
    void setSampleRate(float rate);
    void setBlockSize(int size);
    // The host's idle call. UI side.
    void idle() { runIdleAsHostCall(IdleSource::kHost); }
    // The host's program choice (applied on the idle side). UI side.
    void selectProgram(int program);
    // The current program's name as the host shows it (24 bytes with the terminator). UI side.
    void getCurrentProgramName(char* text);

    // The audio: MIDI input for the next block (beginMidiInput false: the synth does not take it now;
    // then neither midiInput nor endMidiInput is called), then the block. render writes into the
    // outputs (accumulate: adds to what they hold, else the outputs are cleared first). Audio thread.
    bool beginMidiInput();
    void midiInput(int offset, const std::uint8_t* bytes);
    void endMidiInput();
    void render(float** outputs, int frames, bool accumulate);
    // Output channels (2 x stereo pairs + mono); they change only while rendering is blocked.
    int outputChannelCount() const { return 2 * stereoCount_ + monoCount_; }

    // Parameters by host index (instrument x stride + entry), normalized 0..1. Any thread.
    void setParameter(int index, float value);
    float getParameter(int index);
    // The same in the parameter's own units (see ParameterInfo_c): the host's road, rounded to the
    // parameter's steps exactly as the value a host sets through setParameter. Any thread.
    void setParameterPlain(int index, double plain);
    double getParameterPlain(int index);
    // What a parameter is, for hosts that show values in their own units: false for an entry that is
    // unbound or not visible, and for the change signal. UI side, after open.
    bool describeParameter(int index, ParameterInfo_c& info);
    // The display text a value in the parameter's own units would have, and the value a text names
    // (false when it names none). UI side.
    std::string formatParameter(int index, double plain);
    bool parseParameter(int index, const char* text, double& plain);
    // The normalized position (0..1) of a value in the parameter's own units, and back. Any thread.
    float plainToNormalized(int index, double plain);
    double normalizedToPlain(int index, float normalized);

    // Operations other parts use.
    int getHostId() const { return hostId_; }
    int getHostVersion() const { return hostVendorVersion_; }
    const char* getHostProduct() const { return hostProduct_; }
    int getMaxBlockSize() const { return maxBlockSize_; }
    float getSampleRate() const { return sampleRate_; }
    const SynthConfig_c& config() const { return config_; }
    bool isOpened() const { return opened_; }
    std::uint32_t getSamplesProcessed() const { return samplesProcessed_.load(std::memory_order_relaxed); }
    int getVendorVersion() const;
    // The host's display follows a change it did not make itself (a program chosen on the panel, by
    // MIDI or a controller): every visible entry whose value the host has not seen is reported as
    // automated, then the display is refreshed. At once on the host's thread, else at its next call.
    bool canDo(const char* text) const;  // exact match of the accepted strings
    void identifyHost();
    void updateRunState();
    void refreshHostDisplay();
    // A host thread: reports what the host has not seen (see refreshHostDisplay).
    void syncHostView();
    // True where the host may be called with anything: not the audio thread, not a thread of ours.
    static bool onHostUiThread();

    // The idle drain: UI thread (or the idle timer), inside the idle lock.
    void processIdleCommands();
    // Who runs the idle drain: the host (effIdle), the editor's pass (on the host's thread, or on the
    // editor's fallback pump), or the idle timer when the host has not idled for a second.
    enum class IdleSource { kHost, kEditorPass, kTimer };
    // The idle drain as a host call: the audio side's handshake counts it. Dialog answers are taken in
    // the editor's pass, or from the host while no editor is open.
    void runIdleAsHostCall(IdleSource source);
    // The answers of this synth's questions and file dialogs that came in. UI thread or the editor's
    // pass.
    void pollDialogs();
    // Any thread.
    bool queueIdleCommand(std::uint8_t code, int a, int b, void* text, void* text2, int mode) override;
    bool queueAudioCommand(std::uint8_t code, int a, int b, void* text, void* text2, int mode) override;
    bool isRenderEnabled() const override { return renderEnabled_.load(); }
    // Every instrument's all-notes-off, every sounding voice released, the note table cleared and
    // waiting editor notes dropped. UI thread with rendering blocked, or audio thread.
    void stopAllNotes() override;
    // System reset (0xFF) stops every note. Audio thread.
    void handleSystemMessage(const std::uint8_t* bytes) override;
    SysGlo_c& systemSettings() { return sysGlo_; }
    // The editor object (it lives from construction to destruction), and the synth as it sees it.
    // UI thread.
    EditorBase_c* getEditor() const { return editor_.get(); }
    EditorSynth_c& editorSynth() { return editorHost_; }
    CmdBuffer_c& audioQueue() { return audioCommandQueue_; }
    CmdBuffer_c& idleQueue() { return idleCommandQueue_; }
    bool isIdleTimerRunning() const { return idleTimer_.isRunning() && idleTimerArmed_.load(); }

    // ---- What a host adds to single voices, for formats whose hosts address notes (per-note
    // modulation, note expressions); the instrument knows what they mean, the defaults do nothing.
    // Whether a host may modulate entry `index` on single voices. Any thread.
    virtual bool isVoiceModulatable(int /*index*/) const { return false; }
    // The voice adds nothing any more (a new note starts on it). Audio thread.
    virtual void resetVoiceOffsets(int /*voice*/) {}
    // The voice's modulation of entry `index` becomes `amount`, in the entry's own units, added to the
    // entry's value for this voice alone (0: none). Audio thread.
    virtual void setVoiceModulation(int /*voice*/, int /*index*/, double /*amount*/) {}
    // A note expression of the voice: tuning in semitones, volume as a gain factor (1: as it is),
    // brightness 0..1 on the cutoff (0.5: as it is). Audio thread.
    enum class VoiceExpression { kTuning, kVolume, kBrightness };
    virtual void setVoiceExpression(int /*voice*/, VoiceExpression /*expression*/, double /*value*/) {}

    // ---- Programs, banks and preset files. UI thread.
    ChunkFormat_c& chunkFormat() { return chunk_; }
    PresetList_c& presetList() { return presets_; }
    // Programs of the bank folder the panel shows, for formats whose hosts choose factory programs
    // (UI thread, inside a host call lock). The folder is listed first if it was not yet.
    // The file of program `index`; "" past the folder's programs.
    std::string bankProgramFile(int index);
    // Loads program `index` from its file as the panel's program menu does (also when it is the
    // current one: an edited sound goes back to the file), then runs the idle work that tells the host.
    // False past the folder's programs.
    bool selectBankProgram(int index);
    ModuleManager_c& moduleManager() { return moduleManager_; }
    // NRPN preset stepping: queues 'M' (the current program + delta) or, with folder, 'N' (the current
    // preset folder + delta) for the instrument; a newer step replaces one still waiting. Audio thread
    // (the controller handling); reads the program and folder numbers the UI side last published.
    void stepPresetFromController(int instrument, bool folder, int delta);

    // The shared anti-denormal block: 256 floats alternating -1e-7, +1e-7.
    static const float* denormalPattern();
    // True on the host's audio thread: inside processReplacing, process or processEvents, or on the
    // thread that made the latest of those calls (hosts automate from there between blocks too) unless
    // that is also the thread that opened the plug-in (a host doing everything on one thread).
    bool onHostAudioThread() const;
    // Whether the host handed over any state of its own (a chunk, a parameter value or a program
    // choice): then the first resume does not load the default program over it. UI thread.
    bool hostDeliveredState() const { return hostDeliveredState_.load(); }

    // ---- The parameter table. Entries are numbered 0..parameterTableSize-1; a host index is
    // instrument x parameterStride + entry.
    const ParameterTable_c& parameterTable() const { return parameterTable_; }
    // UI thread, while the instrument defines its table at open.
    bool defineEntry(int index, const char* name, int displayRange, int instrumentBinding, int page, Part_c* module,
                     int parameterNumber, bool locked, int tag = -1, ParameterChangeCallback callback = nullptr,
                     void* callbackObject = nullptr);
    bool addParameterLink(int entry, int linkedEntry);
    // Module, parameter number and instrument of an entry (null / -1 when unbound). Any thread.
    ParameterLookup_c lookupParameter(int entry) const;
    template <typename Describe>
    void describeParameter(int index, char* text, int size, Describe describe);
    // The common setter of host, editor and automation: nothing for locked, unbound or out-of-range
    // entries and for the change signal; otherwise the module parameter is set, every voice's copy
    // and the instrument react, the editor redraws, and controller feedback is queued. Any thread.
    void setParameterValue(int index, float value);
    // Normalized value of the entry's module parameter (no loading guard). Any thread.
    float getParameterValue(int entry);
    // The setter of controller assignments and of the editor for entries it addresses directly:
    // locked entries are not excluded, no controller feedback. Any thread.
    void setModuleParameterNormalized(int entry, Part_c* module, int instrument, int parameterNumber, float value);
    // Text and menu controls: the module parameter is set from its text; locked entries too. UI thread.
    void setParameterFromText(int entry, const char* text);
    // Every edit made in the editor: visible entries go through setParameter and are reported to the
    // host (audioMasterAutomate); hidden ones are set without telling the host. UI thread.
    void setParameterAutomated(int entry, float value);
    // One step of the module parameter up (direction > 0) or down. UI thread.
    void nudgeParameter(int entry, int direction);
    // A gesture on a visible entry begins or ends (audioMasterBeginEdit / EndEdit). UI thread.
    void beginParameterEdit(int entry);
    void endParameterEdit(int entry);
    // The editor touched a control: unless it is the controller "Mode" entry, it becomes the
    // controller assignment's learn target. UI thread.
    void notifyControllerAssignment(int entry);
    // The editor redraws the entry's controls (and those of its linked entries). Any thread.
    void refreshEditorParameter(int entry, bool withLinks);
    // The change signal: entry 67 reported as automated with value (the host marks its project as
    // changed; setParameter ignores it). UI thread.
    void automateChangeSignal(float value);
    // After a preset file was saved or loaded: the change signal with 1.0, then with a random value.
    void signalPresetFileChange();

    // ---- Instruments.
    // Every module of the instrument's groups and the instrument are told that all parameters of its
    // set changed; the synth's and the instrument's reactions run with parameter -1. UI thread.
    void announceInstrumentChanged(int instrument);
    // The fixed settings applied after every sound or bank load. UI thread.
    virtual void initInstrumentDefaults(int) {}
    // initInstrumentDefaults for each instrument in [first, end), then "Edit Ins" is bounded again.
    void initInstruments(int first, int end);
    // Editor actions, from the editor or through the idle queue (the instrument adds its own); true
    // when the action is one of the synth's. instrument -1: the current one. UI thread.
    virtual bool handleEditorAction(int action, int instrument, int value, void* data);
    // Asks the host to resize the editor's window, where it can. UI thread (or the editor's pump: the
    // request then waits for the host's next call and the answer is false).
    bool requestWindowSize(int width, int height);
    // The editor redraws everything at its next idle pass. Any thread.
    void refreshEditor() override;

    // ---- MIDI.
    // A note for an instrument from an editor keyboard or the "keyboard" setting: queued for the next
    // render step ('Q' with the zone check, 'X' without). False when the queue is full. Any thread.
    bool queueNoteCommand(int instrument, NoteC_c note, bool checkZones);
    // MIDI output: one control change handed to the host at once, while "MIDI CC Mode" sends. Audio
    // thread (controller feedback); allocates nothing.
    void sendMidiController(int channel, int controller, int value);
    // Control changes 1..122 (but 32) of instrument 0, before the instrument's own handling: the NRPN
    // decoder first (a completed NRPN steps presets or folders and goes no further), then the
    // controller assignment learns (while active) and applies it. Audio thread.
    virtual void handleControllerMessage(const std::uint8_t* bytes);

    // ---- The controller assignment table (single parameter set, defined at open; see
    // SynthControllers.cpp). Its view of the synth, ControllerHost_c: threads as declared there.
    ECS2_c& controllerTable() { return controllerTable_; }
    EntryState_c describeControllerEntry(int instrument, int entry) override;
    void setControllerEntry(int instrument, int entry, float value) override;
    void sendControllerMessage(int channel, int controller, int value) override;
    void controllerFileAction(Part_c* module, int action, const char* kindName,
                              std::function<void()> finished) override;
    void askQuestion(const char* text, const char* title, std::function<void(bool yes)> answered) override;

protected:
    // Seams the instrument fills in. Threads as named.
    virtual bool openInstrument() { return true; }                   // UI thread, end of open
    // The group an entry belongs to for hosts that show groups (symbol, name). Any thread.
    virtual void parameterGroup(int, std::string& symbol, std::string& name) const {
        symbol = "global";
        name = "Global";
    }
    virtual void releaseInstrument() {}                              // UI thread, close
    // Renders frames into the bound outputs; lastPart is false for the first parts of a host block
    // longer than maxRenderFrames (the events after this part wait for the next). Audio thread.
    virtual void renderInstruments(int, bool) {}
    virtual void bindOutputBuffers() {}                              // audio thread
    // The most frames one render of the instruments may write (the capacity of the final buffer).
    // Any thread.
    virtual int maxRenderFrames() const { return kDefaultRenderFrames; }
    virtual void onTransportStarted() {}                             // audio thread
    virtual void onTransportStopped() {}                             // audio thread
    virtual void loadSystemSettings();                               // UI thread
    virtual void loadFactoryBank();                                  // UI thread
    virtual void onBlockSizeChanged(int) {}                          // UI thread
    // Routes one MIDI message to the instruments listening on its channel. Audio thread.
    virtual void dispatchMidiMessage(int offset, const std::uint8_t* bytes);
    bool channelMatches(int channel, int instrument);
    virtual void executeAudioCommand(const Command_c& command);      // audio thread
    virtual void executeIdleCommand(const Command_c& command);       // UI thread
    // The instrument fills the table (UI thread, during open). False leaves the plug-in unopened.
    virtual bool defineParameterTable() { return true; }
    // Seams of the program and preset code (UI thread, idle commands 'I', 'J'/'M', 'K'/'N').
    virtual void applyHostProgramChange(int program);
    virtual void selectPreset(int instrument, int index);
    virtual void selectPresetFolder(int instrument, int index);
    // The instrument's own reactions to a change of every parameter of its sound, after a sound was
    // loaded (the instrument adds them). UI thread.
    virtual void onSoundLoaded(int) {}
    // Seams of the controller assignment: a learn target (UI thread); the feedback of entry
    // (-1: of every assigned controller) while "MIDI CC Mode" sends (audio thread, command 'Y').
    virtual void offerControllerLearnTarget(int instrument, int entry);
    virtual void sendAssignedControllers(int instrument, int entry);
    // The controller assignment's module (its "Mode" is entry 70); null until it joins the synth.
    virtual Part_c* controllerAssignmentModule();
    // The factory controller assignments, set up at every resume before the stored ones are loaded
    // (the instrument gives its table; here: an empty one). UI thread, rendering blocked.
    virtual void setupDefaultControllers();
    // The editor: the controls of one entry are redrawn. Any thread.
    void refreshEditorEntry(int entry);
    // Reactions of the core that need the shell.
    void onEditInstrumentChanged(int instrument) override;  // UI/host thread
    void playKeyboardNote(int note, int velocity) override;  // UI/host thread
    void handleAssignedController(int channel, int number, int value) override;  // audio thread
    void onPresetPathChanged(int instrument, int parameter) override;  // UI thread
    // The host hears of voices that start and end (PluginHost_c::voiceStarted / voiceEnded). Audio
    // thread (or UI thread with rendering blocked).
    void onVoiceStarted(int instrument, int voice, NoteC_c played) override;
    void onVoiceEnded(int instrument, int voice) override;

public:
    // Host entries of the chunk format and the preset lists. UI side.
    virtual int getChunk(void** data, bool isPreset);
    virtual int setChunk(const void* data, std::intptr_t size, bool isPreset);
    // UI thread. True when setChunk would take the data (whole records of this instrument).
    bool canLoadChunk(const void* data, std::intptr_t size, bool isPreset);
    virtual void setProgramName(const char* text);
    // The file name of program `index` of the current bank folder, cut to 24 bytes with the
    // terminator ("unknown" past the folder's end); the factory bank is scanned on first use.
    virtual bool getProgramNameIndexed(int category, int index, char* text);
    virtual int getCurrentProgram() const { return presets_.getCurrentProgram(); }
    // Names, units and displays of parameters by host index, within kParameterTextSize. UI side.
    virtual void getParameterName(int index, char* text, int size);
    virtual void getParameterLabel(int index, char* text, int size);
    virtual void getParameterDisplay(int index, char* text, int size);

protected:

    static constexpr int kDefaultRenderFrames = 8192;
    void configureIo(int stereo, int mono);
    float* boundOutput(int channel) const { return channel >= 0 && channel < kMaxOutputs ? outputPointers_[channel] : nullptr; }
    // Probes the host's output pins and sets the active outputs. UI thread.
    void configureOutputs();
    void stopIdleTimer();    // before the modules go: the timer's call-back reaches them
    bool blockRendering();   // UI thread: keeps the audio thread out; true once it is out
    // UI thread: keeps the audio thread out unless something else already does; true when this call
    // did, and its caller releases it with unblockRendering.
    bool blockRenderingUnlessBlocked();
    void unblockRendering(); // UI thread

    bool factoryBankScanned_ = false;
    SynthEditorHost_c editorHost_{*this};
    std::unique_ptr<EditorBase_c> editor_;

private:
    friend class SynthProgramHost_c;
    friend class SynthEditorHost_c;

    // Publishes the current program and folder numbers for the audio side. UI thread.
    void publishPresetNumbers();
    void clearOutputs(float** outputs, int frames);
    // A notification made where the host must not be called: true when it was kept for the host's next
    // call (a thread of ours) or refused (the audio thread); false: call the host now.
    bool holdForHost(const HostCallQueue_c::Call_c& call);
    // Host notifications: at once on a host thread, kept for the host's next call on a thread of ours.
    void notifyAutomate(int index, float value);
    void notifyEdit(bool begin, int index);
    void updateHostDisplay();
    // Points the instruments' final buffer at part [start, start + frames) of the host's outputs (at
    // the plug-in's own scratch outputs when the host gave none). Audio thread.
    void bindOutputPart(float** outputs, int start);
    void renderBlock(float** outputs, int frames);
    void readHostTime();
    static void onIdleTimer(void* user, unsigned slot, std::uintptr_t id, std::uint32_t timeMs);
    // One change of a module parameter with its notifications and reactions, inside the instrument's
    // spare lock (see SynthParameters.cpp). text null: the normalized value is set.
    // False (nothing changed) when on the audio thread the sound module's spare lock was not free.
    bool applyParameterChange(int entry, Part_c* module, int instrument, int parameterNumber, float value,
                              const char* text);
    bool isSoundModule(const Part_c* module) const;
    // The modules of an instrument's sound (not its settings): their changes are made on the audio
    // thread too. Every other module's reactions may do file or dialog work.
    bool isAudioSafeModule(const Part_c* module) const;
    // A change of a module of an instrument's sound enters that instrument's spare lock and returns
    // it (null when nothing was taken; busy, when given, tells that the audio thread found it held);
    // see SynthParameters.cpp.
    Lock_c* enterSpareLock(const Part_c* module, int instrument, bool* busy = nullptr);
    void leaveSpareLock(Lock_c* lock);
    // The module parameter behind a parameter entry for a controller of an instrument. Any thread.
    bool controllerTarget(int instrument, int entry, Part_c*& module, int& target, int& parameterNumber) const;

    // ---- Changes that could not be made where they arrived. A change on the audio thread waits for
    // nothing: when its sound module's spare lock is held (a load, a change on another thread) it is
    // kept here and made at the start of the next block; a change of a module outside the sound is
    // made on the idle side. The newest value of an entry wins.
    enum class Road : std::uint8_t { kNone = 0, kHost = 1, kController = 2 };
    struct PendingChange_c {
        std::atomic<std::uint8_t> road{0};  // Road of the change waiting, kNone when none
        std::atomic<float> value{0.0f};
    };
    // Keeps a change for later (see above). Any thread.
    void deferChange(int entry, int instrument, float value, Road road, bool idleSide);
    // Makes the kept changes of one side: the audio side (sound modules) or the idle side.
    void applyDeferredChanges(bool idleSide);
    // The change of one entry as the road it came by makes it (host: setParameterValue's work;
    // controller: setControllerEntry's).
    void applyChange(int entry, int instrument, float value, Road road);
    // True when the change must not be made on this thread now: kept (deferChange) instead.
    bool deferFromAudioThread(int entry, Part_c* module, int instrument, float value, Road road);

    const SynthConfig_c config_;
    SysGlo_c sysGlo_;
    ParaSet_c* sysGloSet_ = nullptr;  // owned by sysGlo_
    // The controller assignment and the NRPN decoder: the table's actions on the UI thread, incoming
    // controllers and feedback on the audio thread (see SynthControllers.cpp).
    ECS2_c controllerTable_{config_.shortName};
    ParaSet_c* controllerSet_ = nullptr;  // owned by controllerTable_
    NRPN_c nrpn_;

    // Lifecycle state. UI thread unless marked.
    bool constructed_ = false;  // false when the configuration is inconsistent: never opens
    bool opened_ = false;
    int openInProgress_ = 0;
    bool resumed_ = false;
    bool sampleRateValid_ = false;
    bool everHadSampleRate_ = false;
    std::atomic<bool> outputsConfigured_{false};  // audio and UI thread
    float sampleRate_ = 44100.0f;
    float invSampleRate_ = 1.0f / 44100.0f;
    std::atomic<int> maxBlockSize_{1024};  // set on the UI thread, read by the render
    bool libraryFolderKnown_ = false;
    bool settingsRegistered_ = false;
    std::uint32_t openTime_ = 0;  // platform::nowMs() at the end of open

    // The render handshake. The audio side raises audioCallDepth_ before it tests renderEnabled_ or
    // renderBlocked_; the setup side lowers renderEnabled_ and raises renderBlocked_ before it reads
    // audioCallDepth_. All four are sequentially consistent, so at least one side sees the other: the
    // setup side never touches voices or modules while a render step or processEvents runs.
    std::atomic<int> apiCallDepth_{0};
    std::atomic<int> audioCallDepth_{0};
    std::atomic<std::thread::id> audioThread_{};  // the thread of the latest audio call
    std::atomic<std::thread::id> openThread_{};   // the thread that opened the plug-in
    std::atomic<bool> hostDeliveredState_{false};  // set by host calls on any thread
    std::atomic<bool> renderBlocked_{false};
    std::atomic<bool> renderEnabled_{false};

    std::atomic<std::uint32_t> samplesProcessed_{0};  // written by the audio thread
    std::atomic<std::uint32_t> lastHostIdleTime_{0};  // the host's latest idle (effIdle or the editor's)
    std::atomic<bool> hostSizesWindow_{false};         // canDo "sizeWindow", asked at open
    // The value of each visible entry as the host last knew it (its own setParameter, or what we
    // reported), allocated at open; stale when a change the host did not make may have moved values.
    std::unique_ptr<std::atomic<float>[]> hostView_;
    std::atomic<bool> hostViewStale_{false};
    // A load the host does not hear of as a change is running (UI thread): its own chunk, or the default
    // program at start-up. The host reads the values afterwards as they are.
    int quietLoadDepth_ = 0;
    template <typename Load>
    auto quietLoad(Load load) {
        ++quietLoadDepth_;
        auto result = load();
        --quietLoadDepth_;
        resetHostView();
        hostViewStale_.store(false);
        return result;
    }
    // Any thread: the host knows this value of a visible entry.
    void rememberHostValue(int entry, float value);
    // Host thread: what the host knows is what the entries hold now.
    void resetHostView();

    // The host, and what the synth kept for it (see onHostCall).
    PluginHost_c noHost_;
    PluginHost_c* host_ = &noHost_;
    HostCallQueue_c waitingCalls_;

    // Host identity.
    int hostId_ = 20;
    int hostVendorVersion_ = 0;
    char hostProduct_[kHostTextSize] = {};
    char hostVendor_[kHostTextSize] = {};

    // Outputs: the counts change only with rendering blocked; the bound pointers are the audio
    // thread's.
    int stereoCount_ = 1;
    int monoCount_ = 0;
    float* outputPointers_[kMaxOutputs] = {};
    int boundChannels_ = 0;  // outputPointers_ from here on are null
    // Where the instruments write when the host hands no output arrays (allocated at open).
    std::unique_ptr<float[]> scratchOutputs_;
    int scratchFrames_ = 0;

    // Host time: audio thread.
    double lastTempo_ = -1.0;
    double invTempo_ = 0.0;
    bool lastPlaying_ = false;

    CmdBuffer_c audioCommandQueue_;
    CmdBuffer_c idleCommandQueue_;

    // Allocated at open, filled by the instrument, released at close; read from any thread between.
    ParameterTable_c parameterTable_;

    std::unique_ptr<PendingChange_c[]> pending_;  // parameterTableSize x instruments, allocated at open
    std::atomic<bool> pendingAudio_{false};
    std::atomic<bool> pendingIdle_{false};

    // Programs, banks, preset files and module files (UI thread). The preset lists attach themselves
    // to the chunk format, which therefore comes first.
    SynthProgramHost_c programHost_{*this};
    ChunkFormat_c chunk_{*this, programHost_};
    PresetList_c presets_{chunk_};
    ModuleManager_c moduleManager_{*this, programHost_, config_.productName};
    // The program and folder numbers as the UI side last left them, for NRPN stepping on the audio
    // thread.
    std::atomic<int> publishedProgram_{0};
    std::atomic<int> publishedFolder_{0};

    // Serialises the idle timer's work with the host's calls on the UI thread.
    Lock_c apiLock_;
    // Two idle sources never drain the idle queue at once.
    Lock_c idleLock_;
    Timer_c idleTimer_;
    // The audio thread cannot start a thread, so the timer is started (idle) at open and armed by the
    // watchdog; it only works while armed.
    std::atomic<bool> idleTimerArmed_{false};
};
