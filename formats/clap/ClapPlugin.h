// The CLAP adapter: the clap::Plugin record and its extensions over the synth (shell/Synth.h), and the
// synth's host (PluginHost_c) over the CLAP host. It translates; what a parameter, a program or a
// chunk means is the synth's.
//
// Threads, as CLAP names them: the host's main thread is the synth's UI side (every entry there calls
// onHostCall first and takes the host-call lock where it reaches the synth); process, reset,
// start/stop processing and flush while active run on the host's audio thread; getExtension anywhere.
// The synth's reports (value changes, gestures, a display refresh) arrive on the main thread and go to
// the host as parameter events in the next process or flush; nothing here calls the host from a thread
// of the plug-in's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/clap/Clap.h"
#include "formats/clap/ClapNotes.h"
#include "formats/clap/ClapParamQueue.h"
#include "shell/ParameterInfo.h"
#include "shell/PluginHost.h"

class Synth;

class ClapPlugin_c : private PluginHost_c {
public:
    static constexpr const char* kPluginId = "com.morvane.zelka";
    static constexpr std::uint32_t kTimerPeriodMs = 33;

    // The one descriptor of this library (valid for the library's lifetime). Any thread.
    static const clap::PluginDescriptor* descriptor();
    // A new instance with its synth for the host, or null when memory is short. Makes no host call.
    // Any thread (the factory's).
    static const clap::Plugin* create(const clap::Host* host, std::unique_ptr<Synth> synth);

    ClapPlugin_c(const ClapPlugin_c&) = delete;
    ClapPlugin_c& operator=(const ClapPlugin_c&) = delete;

private:
    ClapPlugin_c(const clap::Host* host, std::unique_ptr<Synth> synth);
    ~ClapPlugin_c() override;
    static ClapPlugin_c* self(const clap::Plugin* plugin);

    // A call of the host on its main thread: the thread is checked (and a host that is wrong is
    // told once through its log), the synth delivers what waited for the host, and when the
    // outermost such call ends the reports it made are handed on (settle). mayCallBack: the host may
    // be called back from here (timers, on_main_thread, state and preset loads).
    class MainCall_c {
    public:
        MainCall_c(ClapPlugin_c& plugin, const char* what, bool mayCallBack = false);
        ~MainCall_c();
        MainCall_c(const MainCall_c&) = delete;
        MainCall_c& operator=(const MainCall_c&) = delete;

    private:
        ClapPlugin_c& plugin_;
        bool mayCallBack_;
    };

    // ---- clap::Plugin.
    static bool init(const clap::Plugin* plugin);
    static void destroy(const clap::Plugin* plugin);
    static bool activate(const clap::Plugin* plugin, double rate, std::uint32_t minFrames, std::uint32_t maxFrames);
    static void deactivate(const clap::Plugin* plugin);
    static bool startProcessing(const clap::Plugin* plugin);
    static void stopProcessing(const clap::Plugin* plugin);
    static void reset(const clap::Plugin* plugin);
    static std::int32_t process(const clap::Plugin* plugin, const clap::Process* process);
    static const void* getExtension(const clap::Plugin* plugin, const char* id);
    static void onMainThread(const clap::Plugin* plugin);

    // ---- Extensions.
    static std::uint32_t audioPortCount(const clap::Plugin* plugin, bool isInput);
    static bool audioPortGet(const clap::Plugin* plugin, std::uint32_t index, bool isInput, clap::AudioPortInfo* info);
    static std::uint32_t notePortCount(const clap::Plugin* plugin, bool isInput);
    static bool notePortGet(const clap::Plugin* plugin, std::uint32_t index, bool isInput, clap::NotePortInfo* info);
    static std::uint32_t paramCount(const clap::Plugin* plugin);
    static bool paramGetInfo(const clap::Plugin* plugin, std::uint32_t index, clap::ParamInfo* info);
    static bool paramGetValue(const clap::Plugin* plugin, clap::Id id, double* value);
    static bool paramValueToText(const clap::Plugin* plugin, clap::Id id, double value, char* text,
                                 std::uint32_t capacity);
    static bool paramTextToValue(const clap::Plugin* plugin, clap::Id id, const char* text, double* value);
    static void paramFlush(const clap::Plugin* plugin, const clap::InputEvents* in, const clap::OutputEvents* out);
    static bool stateSave(const clap::Plugin* plugin, const clap::OutputStream* stream);
    static bool stateLoad(const clap::Plugin* plugin, const clap::InputStream* stream);
    static bool guiIsApiSupported(const clap::Plugin* plugin, const char* api, bool isFloating);
    static bool guiGetPreferredApi(const clap::Plugin* plugin, const char** api, bool* isFloating);
    static bool guiCreate(const clap::Plugin* plugin, const char* api, bool isFloating);
    static void guiDestroy(const clap::Plugin* plugin);
    static bool guiSetScale(const clap::Plugin* plugin, double scale);
    static bool guiGetSize(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    static bool guiCanResize(const clap::Plugin* plugin);
    static bool guiGetResizeHints(const clap::Plugin* plugin, clap::GuiResizeHints* hints);
    static bool guiAdjustSize(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    static bool guiSetSize(const clap::Plugin* plugin, std::uint32_t width, std::uint32_t height);
    static bool guiSetParent(const clap::Plugin* plugin, const clap::Window* window);
    static bool guiSetTransient(const clap::Plugin* plugin, const clap::Window* window);
    static void guiSuggestTitle(const clap::Plugin* plugin, const char* title);
    static bool guiShow(const clap::Plugin* plugin);
    static bool guiHide(const clap::Plugin* plugin);
    static void onTimer(const clap::Plugin* plugin, clap::Id timerId);
    static void onFd(const clap::Plugin* plugin, int fd, std::uint32_t flags);
    static std::uint32_t latencyGet(const clap::Plugin* plugin);
    static bool voiceInfoGet(const clap::Plugin* plugin, clap::VoiceInfo* info);
    static bool presetLoadFromLocation(const clap::Plugin* plugin, std::uint32_t kind, const char* location,
                                       const char* loadKey);

    // ---- The work behind the entries.
    bool doInit();
    // The host watches the open panel's X connection, where it can: registered when the panel opens,
    // moved when the panel's connection changes, unregistered when it closes. Main thread.
    void watchEditorFd();
    void doDestroy();
    std::int32_t doProcess(const clap::Process& process);
    void doFlush(const clap::InputEvents* in, const clap::OutputEvents* out);
    bool doStateLoad(const clap::InputStream* stream);
    bool doPresetLoad(std::uint32_t kind, const char* location, const char* loadKey);
    // One incoming event at frame offset (from the start of the part being rendered). window: inside
    // the synth's MIDI input (notes may be handed over). Audio thread (or the main thread in flush).
    void handleEvent(const clap::EventHeader& event, int offset, bool window);
    void applyParamValue(const clap::EventParamValue& event);
    // Per-note modulation and note expressions: kept with the notes they address (a note still waiting
    // for its voice gets them as it starts), and given to the voices that play them. Inside the
    // synth's MIDI input (audio thread).
    void applyParamMod(const clap::EventParamMod& event);
    void applyExpression(const clap::EventNoteExpression& event);
    void shapeStartedVoice(int voice, const ClapNotes_c::Note_c* note);
    void noteOff(int port, int channel, int key, std::int32_t noteId, double velocity, int offset);
    // A NOTE_END for a note at a frame of the block.
    void noteEnded(const ClapNotes_c::Note_c& note, std::uint32_t time);
    // The tracked voices the synth no longer plays (it stopped them while rendering was blocked).
    void reconcileVoices();
    // Parameter events that wait for the host go to an out list at frame 0 (process) or to out.
    void drainParamQueue();
    void pushOut(const void* event, std::uint32_t size, std::uint32_t time);
    void sendOut(const clap::OutputEvents* out);
    // The end of the outermost main-thread call: reports still open go out, the host is asked to
    // flush (and to call back for a rescan of the values).
    void settle(bool mayCallBack);
    // The value reports the synth made outside a gesture of ours go out, each wrapped in a gesture;
    // dontRecord: changes the host did not make and must not record (programs, learned controllers).
    void emitUnwrapped(bool dontRecord);
    void queueParam(ClapParamQueue_c::Item_c::Kind kind, std::uint32_t id, double value, std::uint32_t flags = 0);
    bool validParam(std::uint32_t id) const { return id < described_.size() && described_[id]; }
    void checkMainThread(const char* what);
    void checkAudioThread();
    void logOnce(bool& told, std::int32_t severity, const char* message);
    bool openEditor();

    // ---- PluginHost_c over the CLAP host.
    void automate(int index, float value) override;
    void beginEdit(int index) override;
    void endEdit(int index) override;
    void refreshDisplay() override;
    bool resizeWindow(int width, int height) override;
    HostIdentity_c identity() override;
    bool suppliesIdle() override;
    bool resizesWindows() override;
    bool transport(TransportInfo_c& info) override;
    void midiOut(int offset, const std::uint8_t* bytes, int size) override;
    void voiceStarted(int offset, int voice, int channel, int key) override;
    void voiceEnded(int offset, int voice) override;

    clap::Plugin plugin_{};
    const clap::Host* host_;
    std::unique_ptr<Synth> synth_;

    // The host's extensions (null where it offers none), asked for in init.
    const clap::HostParams* hostParams_ = nullptr;
    const clap::HostState* hostState_ = nullptr;
    const clap::HostGui* hostGui_ = nullptr;
    const clap::HostTimerSupport* hostTimer_ = nullptr;
    const clap::HostPosixFdSupport* hostPosixFd_ = nullptr;
    const clap::HostThreadCheck* hostThreadCheck_ = nullptr;
    const clap::HostLog* hostLog_ = nullptr;
    const clap::HostPresetLoad* hostPresetLoad_ = nullptr;

    // ---- Main thread.
    bool initialised_ = false;
    bool active_ = false;
    int mainDepth_ = 0;
    clap::Id timerId_ = clap::kInvalidId;
    std::vector<std::uint32_t> ids_;            // parameter ids in the host's order
    std::vector<bool> described_;               // by id
    std::vector<ParameterInfo_c> infos_;        // by id
    std::vector<bool> gestureOpen_;             // by id
    std::vector<double> unwrappedValue_;        // by id: a value report outside a gesture, waiting
    std::vector<std::uint32_t> unwrapped_;      // their ids in the order they came
    bool rescanWanted_ = false;
    bool callbackRequested_ = false;
    bool guiCreated_ = false;
    unsigned long parentWindow_ = 0;
    int watchedFd_ = -1;  // the open panel's X connection, watched by the host (posix-fd-support)
    bool toldMainThread_ = false;
    bool toldAudioThread_ = false;

    // ---- Between the threads.
    ClapParamQueue_c paramQueue_;  // main thread -> process / flush
    std::atomic<bool> flushRequested_{false};  // the host was asked to flush since the queue was last drained

    // ---- Audio thread (or the main thread in flush while inactive).
    bool inProcess_ = false;
    const clap::EventTransport* transport_ = nullptr;
    int renderBase_ = 0;  // the frame of the block where the part being rendered starts
    std::uint32_t frames_ = 0;
    std::uint64_t framesSinceCallback_ = 0;
    double sampleRate_ = 44100.0;  // set in activate
    ClapNotes_c notes_;
    // The note values kept per note: the voice-modulatable parameters first, then the expressions.
    static constexpr int kTuningSlot = ClapNotes_c::kMaxValues - 3;
    static constexpr int kVolumeSlot = ClapNotes_c::kMaxValues - 2;
    static constexpr int kBrightnessSlot = ClapNotes_c::kMaxValues - 1;
    std::vector<std::uint32_t> modIds_;  // the voice-modulatable parameters (main thread, fixed at init)
    std::vector<int> modSlot_;           // by id: its slot, or -1
    double globalMods_[ClapNotes_c::kMaxValues] = {};  // modulation of every voice, by slot
    struct OutEvent_c {
        std::uint32_t time;
        std::uint32_t order;
        alignas(8) unsigned char bytes[64];
    };
    static constexpr int kMaxOut = 2048;
    std::unique_ptr<OutEvent_c[]> out_;
    int outCount_ = 0;
};

// A CLAP instance of a new Zelka synth for the host, or null when memory is short.
const clap::Plugin* createZelkaClap(const clap::Host* host);
