// Our own description of the CLAP 1.2 binary interface (layouts, numbers and id strings only),
// written from the published interface facts; the names are ours. Every size and offset the facts
// give is checked at compile time at the end of this file.
//
// Threads, as the interface tags each function: "main" (the host's main thread), "audio" (the
// host's processing thread of the moment; one instance is never processed on two at once), "any".
#pragma once

#include <cstddef>
#include <cstdint>

namespace clap {

extern "C" {

using Id = std::uint32_t;
using BeatTime = std::int64_t;  // value x 2^31
using SecTime = std::int64_t;   // value x 2^31

constexpr Id kInvalidId = 0xFFFFFFFFu;
// Capacity of every fixed name array below, the terminating zero included, so a name longer than
// 255 characters must be cut to fit. AudioPortInfo, NotePortInfo, ParamInfo, NoteName and
// RemoteControlsPage all embed arrays of this size.
constexpr int kNameSize = 256;
// ParamInfo.module uses this capacity. It makes up most of that struct's 1320 bytes: 4 + 4 + 8 +
// 256 + 1024 = 1296, plus three doubles.
constexpr int kPathSize = 1024;  // module paths such as "Filter/Envelope", not file paths
// The spaceId that every EventHeader carries for the types listed in EventType. A type number read
// under another space id does not name these structs.
constexpr std::uint16_t kCoreEventSpace = 0;

// ---- Version: compatible when major >= 1.
struct Version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
// The interface level these layouts follow.
constexpr Version kVersion{1, 2, 10};
// Only major is compared, so {1, 0, 0} and {2, 0, 0} both pass and {0, 19, 0} fails. Minor and
// revision never refuse a version.
constexpr bool versionIsCompatible(const Version& v) { return v.major >= 1; }

// Declared ahead so PluginEntry and PluginFactory can point at Plugin and Host before their full
// layouts appear.
struct Plugin;
struct Host;

// ---- The library's one exported data symbol, clap_entry.
struct PluginEntry {
    // Version fills 12 bytes. The first function pointer therefore starts at 16, after 4 bytes of
    // padding for 8-byte alignment, which gives the 40 bytes checked below.
    Version clapVersion;
    bool (*init)(const char* pluginPath);        // any, never concurrent
    void (*deinit)();                            // any, never concurrent
    // The result is untyped: the caller casts it to the struct that matches the id it asked for,
    // for example PluginFactory for kPluginFactoryId.
    const void* (*getFactory)(const char* id);   // any
};

// ---- The plug-in factory ("clap.plugin-factory"). Every function: any thread.
struct PluginDescriptor;
// Each function receives the factory itself as its first argument, so one static object can serve
// every call.
struct PluginFactory {
    std::uint32_t (*getPluginCount)(const PluginFactory* factory);
    // Valid indexes run from 0 to getPluginCount() minus one.
    const PluginDescriptor* (*getPluginDescriptor)(const PluginFactory* factory, std::uint32_t index);
    // pluginId is matched against PluginDescriptor.id. The Plugin returned still has to go through
    // init before any other of its functions is used.
    const Plugin* (*createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};
constexpr const char* kPluginFactoryId = "clap.plugin-factory";

// After the 12-byte Version and 4 bytes of padding, nine pointers follow at offsets 16 through 80,
// for 88 bytes in all.
struct PluginDescriptor {
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    // An array of strings closed by a null pointer; a reader walks it until it meets that null.
    const char* const* features;  // null-terminated
};

// ---- The plug-in instance, filled by the plug-in.
struct Process;
struct Plugin {
    const PluginDescriptor* desc;
    // The plug-in's own pointer. The callbacks below recover their instance from it through the
    // Plugin argument they receive.
    void* pluginData;
    bool (*init)(const Plugin* plugin);                                     // main
    void (*destroy)(const Plugin* plugin);                                  // main, inactive
    // minFrames and maxFrames bound Process.framesCount for every process call until deactivate.
    bool (*activate)(const Plugin* plugin, double sampleRate, std::uint32_t minFrames,
                     std::uint32_t maxFrames);                              // main, inactive
    void (*deactivate)(const Plugin* plugin);                               // main, active
    // startProcessing and stopProcessing bracket a run of process calls on the audio thread, and
    // they fall only inside an active period.
    bool (*startProcessing)(const Plugin* plugin);                          // audio
    void (*stopProcessing)(const Plugin* plugin);                           // audio
    void (*reset)(const Plugin* plugin);                                    // audio
    // The return value is one of ProcessStatus, carried as a signed 32-bit integer.
    std::int32_t (*process)(const Plugin* plugin, const Process* process);  // audio
    const void* (*getExtension)(const Plugin* plugin, const char* id);      // any
    // Runs on the main thread in answer to Host.requestCallback.
    void (*onMainThread)(const Plugin* plugin);                             // main
};

// ---- The host, filled by the host.
struct Host {
    Version clapVersion;
    // Holds the host's own data; the plug-in passes it back through the Host pointer but does not
    // interpret it.
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Takes the kExt ids below and returns the matching Host struct, for example HostLog for
    // kExtLog.
    const void* (*getExtension)(const Host* host, const char* id);  // any
    void (*requestRestart)(const Host* host);                       // any
    void (*requestProcess)(const Host* host);                       // any
    // Asks the host to call Plugin.onMainThread later on the main thread.
    void (*requestCallback)(const Host* host);                      // any
};

// ---- Events.
struct EventHeader {
    // Covers the header plus the payload, so a reader can step past an event whose type it does
    // not handle. An EventNote, for example, reports 40.
    std::uint32_t size;  // the whole event
    // Zero is the first frame of the Process block this event arrives in.
    std::uint32_t time;  // frame offset in the block
    std::uint16_t spaceId;
    std::uint16_t type;
    std::uint32_t flags;
};
enum EventFlag : std::uint32_t { kEventIsLive = 1u << 0, kEventDontRecord = 1u << 1 };
// Value to layout: 0 to 3 use EventNote, 4 EventNoteExpression, 5 EventParamValue, 6
// EventParamMod, 7 and 8 EventParamGesture, 9 EventTransport, 10 EventMidi, 11 EventMidiSysex and
// 12 EventMidi2.
enum EventType : std::uint16_t {
    kEventNoteOn = 0,
    kEventNoteOff = 1,
    kEventNoteChoke = 2,
    kEventNoteEnd = 3,
    kEventNoteExpression = 4,
    kEventParamValue = 5,
    kEventParamMod = 6,
    kEventParamGestureBegin = 7,
    kEventParamGestureEnd = 8,
    kEventTransport = 9,
    kEventMidi = 10,
    kEventMidiSysex = 11,
    kEventMidi2 = 12,
};

// A voice is addressed by (port, channel, key, note id); -1 in any of them matches every value.
struct EventNote {
    EventHeader header;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    // Sits at offset 32. key ends at 26, and the double needs 8-byte alignment.
    double velocity;  // 0..1
};

// Values for EventNoteExpression.expressionId, each with the unit noted beside it.
enum NoteExpression : std::int32_t {
    kExpressionVolume = 0,      // 0 < x <= 4, a gain factor
    kExpressionPan = 1,         // 0 left, 0.5 centre, 1 right
    // Fractional values are allowed, so 0.5 raises the note by a quarter-tone.
    kExpressionTuning = 2,      // semitones
    kExpressionVibrato = 3,
    kExpressionExpression = 4,
    kExpressionBrightness = 5,  // 0..1
    kExpressionPressure = 6,    // 0..1
};
struct EventNoteExpression {
    EventHeader header;
    std::int32_t expressionId;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    // Read in the unit that expressionId selects, for example 0..1 for kExpressionBrightness.
    double value;
};

// PARAM_VALUE carries a value in the parameter's own units; PARAM_MOD an offset in those units.
struct EventParamValue {
    EventHeader header;
    Id paramId;
    // The cookie the plug-in gave in ParamInfo for this parameter. It lets the receiver reach its
    // parameter without a search by paramId.
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    // Lies between the ParamInfo.minValue and maxValue of paramId.
    double value;
};
struct EventParamMod {
    EventHeader header;
    Id paramId;
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    // Added on top of the parameter's value while it lasts: a value of 0.5 with an amount of 0.2
    // acts as 0.7.
    double amount;
};
// Used for both gesture begin and gesture end. It holds only the parameter id, so it is 20 bytes
// with 4-byte alignment.
struct EventParamGesture {
    EventHeader header;
    Id paramId;
};

// Each bit says that the matching EventTransport fields hold data, for example kTransportHasTempo
// for tempo and tempoInc.
enum TransportFlag : std::uint32_t {
    kTransportHasTempo = 1u << 0,
    kTransportHasBeatsTimeline = 1u << 1,
    kTransportHasSecondsTimeline = 1u << 2,
    kTransportHasTimeSignature = 1u << 3,
    kTransportIsPlaying = 1u << 4,
    kTransportIsRecording = 1u << 5,
    kTransportIsLoopActive = 1u << 6,
    kTransportIsWithinPreRoll = 1u << 7,
};
struct EventTransport {
    EventHeader header;
    std::uint32_t flags;
    // Fixed point with a scale of 2^31. Beat 1.5 is stored as 1.5 × 2147483648 = 3221225472.
    BeatTime songPosBeats;
    SecTime songPosSeconds;
    double tempo;
    double tempoInc;
    BeatTime loopStartBeats;
    BeatTime loopEndBeats;
    SecTime loopStartSeconds;
    SecTime loopEndSeconds;
    BeatTime barStart;
    std::int32_t barNumber;
    // Time signature as numerator over denominator, for example 6 and 8 for 6/8. It is read only
    // with kTransportHasTimeSignature.
    std::uint16_t tsigNum;
    std::uint16_t tsigDenom;
};

struct EventMidi {
    EventHeader header;
    std::uint16_t portIndex;
    // Three raw MIDI 1 bytes, the status byte first. They start at 18, and the struct is padded
    // from 21 up to 24 bytes.
    std::uint8_t data[3];
};
struct EventMidiSysex {
    EventHeader header;
    std::uint16_t portIndex;
    // Points to size bytes of the system-exclusive message.
    const std::uint8_t* buffer;
    std::uint32_t size;
};
struct EventMidi2 {
    EventHeader header;
    std::uint16_t portIndex;
    // Four 32-bit words of one MIDI 2 packet. No member needs 8-byte alignment, so the struct
    // stays at 36 bytes.
    std::uint32_t data[4];
};

// Read by calling size once, then get for each index below that count. ctx belongs to whichever
// side filled the list.
struct InputEvents {
    void* ctx;
    std::uint32_t (*size)(const InputEvents* list);
    const EventHeader* (*get)(const InputEvents* list, std::uint32_t index);
};
struct OutputEvents {
    void* ctx;
    // Returns false when the event could not be taken.
    bool (*tryPush)(const OutputEvents* list, const EventHeader* event);  // the host copies the event
};

// ---- Processing.
struct AudioBuffer {
    // One pointer per channel. Which of data32 and data64 holds the samples depends on the port's
    // 64-bit flags.
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    // Bit c set means channel c holds one value throughout the block. With 64 bits, channels past
    // 63 cannot be marked.
    std::uint64_t constantMask;
};
struct Process {
    std::int64_t steadyTime;
    std::uint32_t framesCount;
    const EventTransport* transport;  // null: free-running host
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    // The two counts give the lengths of the audioInputs and audioOutputs arrays.
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};
// The possible results of Plugin.process.
enum ProcessStatus : std::int32_t {
    kProcessError = 0,
    kProcessContinue = 1,
    kProcessContinueIfNotQuiet = 2,
    // Asks to be processed until the tail reported through PluginTail has played out.
    kProcessTail = 3,
    kProcessSleep = 4,
};

// ---- Extension ids.
constexpr const char* kExtAudioPorts = "clap.audio-ports";
constexpr const char* kExtNotePorts = "clap.note-ports";
constexpr const char* kExtParams = "clap.params";
constexpr const char* kExtState = "clap.state";
constexpr const char* kExtGui = "clap.gui";
constexpr const char* kExtTimerSupport = "clap.timer-support";
constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";
constexpr const char* kExtLatency = "clap.latency";
constexpr const char* kExtTail = "clap.tail";
constexpr const char* kExtVoiceInfo = "clap.voice-info";
constexpr const char* kExtNoteName = "clap.note-name";
constexpr const char* kExtThreadCheck = "clap.thread-check";
constexpr const char* kExtLog = "clap.log";
constexpr const char* kExtRender = "clap.render";
constexpr const char* kExtStateContext = "clap.state-context/2";
constexpr const char* kExtParamIndication = "clap.param-indication/4";
// A draft id sits beside its final id. A lookup that answers both returns the same struct for
// either.
constexpr const char* kExtParamIndicationDraft = "clap.param-indication.draft/4";
constexpr const char* kExtPresetLoad = "clap.preset-load/2";
constexpr const char* kExtPresetLoadDraft = "clap.preset-load.draft/2";
constexpr const char* kExtRemoteControls = "clap.remote-controls/2";
constexpr const char* kExtRemoteControlsDraft = "clap.remote-controls.draft/2";

// ---- Audio ports (main thread; they change only while inactive).
enum AudioPortFlag : std::uint32_t {
    kAudioPortIsMain = 1u << 0,
    kAudioPortSupports64Bits = 1u << 1,
    kAudioPortPrefers64Bits = 1u << 2,
    // Both sides of an in-place pair must use the same sample size, 32 or 64 bits.
    kAudioPortRequiresCommonSampleSize = 1u << 3,
};
struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    // A port type string, such as "stereo" or "mono", that describes the channel layout.
    const char* portType;  // "stereo", "mono"
    // Id of the port on the other side that may share this port's buffer, or kInvalidId when there
    // is none.
    Id inPlacePair;
};
struct PluginAudioPorts {
    // isInput selects the direction, so inputs and outputs are counted and indexed separately.
    std::uint32_t (*count)(const Plugin* plugin, bool isInput);
    bool (*get)(const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info);
};
struct HostAudioPorts {
    // flag is a single rescan bit; this function asks whether the host understands it.
    bool (*isRescanFlagSupported)(const Host* host, std::uint32_t flag);
    void (*rescan)(const Host* host, std::uint32_t flags);
};

// ---- Note ports (main thread).
enum NoteDialect : std::uint32_t {
    // These bits combine in NotePortInfo.supportedDialects. preferredDialect names one of them.
    kNoteDialectClap = 1u << 0,
    kNoteDialectMidi = 1u << 1,
    kNoteDialectMidiMpe = 1u << 2,
    kNoteDialectMidi2 = 1u << 3,
};
struct NotePortInfo {
    Id id;
    std::uint32_t supportedDialects;
    std::uint32_t preferredDialect;
    char name[kNameSize];
};
struct PluginNotePorts {
    std::uint32_t (*count)(const Plugin* plugin, bool isInput);
    bool (*get)(const Plugin* plugin, std::uint32_t index, bool isInput, NotePortInfo* info);
};
struct HostNotePorts {
    std::uint32_t (*supportedDialects)(const Host* host);
    void (*rescan)(const Host* host, std::uint32_t flags);
};

// ---- Parameters.
enum ParamFlag : std::uint32_t {
    kParamIsStepped = 1u << 0,
    kParamIsPeriodic = 1u << 1,
    kParamIsHidden = 1u << 2,
    // A read-only parameter can be shown to the user but not changed from the host.
    kParamIsReadonly = 1u << 3,
    kParamIsBypass = 1u << 4,
    kParamIsAutomatable = 1u << 5,
    kParamIsAutomatablePerNoteId = 1u << 6,
    kParamIsAutomatablePerKey = 1u << 7,
    kParamIsAutomatablePerChannel = 1u << 8,
    kParamIsAutomatablePerPort = 1u << 9,
    kParamIsModulatable = 1u << 10,
    kParamIsModulatablePerNoteId = 1u << 11,
    kParamIsModulatablePerKey = 1u << 12,
    kParamIsModulatablePerChannel = 1u << 13,
    kParamIsModulatablePerPort = 1u << 14,
    kParamRequiresProcess = 1u << 15,
    // An enum parameter gets its text from valueToText for each step.
    kParamIsEnum = 1u << 16,
};
struct ParamInfo {
    Id id;
    std::uint32_t flags;
    // Handed back in EventParamValue.cookie and EventParamMod.cookie for this parameter.
    void* cookie;
    char name[kNameSize];
    char module[kPathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};
struct PluginParams {
    std::uint32_t (*count)(const Plugin* plugin);                                            // main
    bool (*getInfo)(const Plugin* plugin, std::uint32_t paramIndex, ParamInfo* info);        // main
    bool (*getValue)(const Plugin* plugin, Id paramId, double* value);                       // main
    // Writes at most capacity bytes into text, the terminating zero included. It returns false
    // when the value has no text.
    bool (*valueToText)(const Plugin* plugin, Id paramId, double value, char* text,
                        std::uint32_t capacity);                                            // main
    bool (*textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);  // main
    // Audio thread while active, main thread while inactive; never beside process.
    void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};
// The bits combine, so values and text can be rescanned in one call.
enum ParamRescanFlag : std::uint32_t {
    kParamRescanValues = 1u << 0,
    kParamRescanText = 1u << 1,
    kParamRescanInfo = 1u << 2,
    kParamRescanAll = 1u << 3,
};
// Selects what clear removes for paramId: everything, only the automation, or only the modulation.
enum ParamClearFlag : std::uint32_t {
    kParamClearAll = 1u << 0,
    kParamClearAutomations = 1u << 1,
    kParamClearModulations = 1u << 2,
};
struct HostParams {
    void (*rescan)(const Host* host, std::uint32_t flags);              // main
    void (*clear)(const Host* host, Id paramId, std::uint32_t flags);   // main
    // Asks for a flush call, or for a process call when the plug-in is active.
    void (*requestFlush)(const Host* host);                             // any but audio
};

// ---- State and streams (main thread).
struct InputStream {
    void* ctx;
    // Bytes read (possibly fewer than asked), 0 at the end, -1 on error.
    std::int64_t (*read)(const InputStream* stream, void* buffer, std::uint64_t size);
};
struct OutputStream {
    void* ctx;
    // Bytes written (possibly fewer than asked), -1 on error.
    std::int64_t (*write)(const OutputStream* stream, const void* buffer, std::uint64_t size);
};
struct PluginState {
    bool (*save)(const Plugin* plugin, const OutputStream* stream);
    bool (*load)(const Plugin* plugin, const InputStream* stream);
};
struct HostState {
    // Tells the host that the plug-in's state has changed and should be saved again.
    void (*markDirty)(const Host* host);
};

// ---- GUI (main thread).
constexpr const char* kWindowApiX11 = "x11";
constexpr const char* kWindowApiWayland = "wayland";
constexpr const char* kWindowApiWin32 = "win32";
constexpr const char* kWindowApiCocoa = "cocoa";
struct Window {
    const char* api;
    union {
        // An X11 window id is an integer, not a pointer. On this LP64 target it still takes the
        // same 8 bytes at offset 8.
        unsigned long x11;
        void* cocoa;
        void* uikit;
        void* win32;
        void* ptr;
    };
};
// The three bools sit at offsets 0, 1 and 2. One byte of padding then aligns the uint32 ratio at
// 4, for 12 bytes.
struct GuiResizeHints {
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};
struct PluginGui {
    bool (*isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
    bool (*getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
    bool (*create)(const Plugin* plugin, const char* api, bool isFloating);
    void (*destroy)(const Plugin* plugin);
    bool (*setScale)(const Plugin* plugin, double scale);
    bool (*getSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*canResize)(const Plugin* plugin);
    bool (*getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
    bool (*adjustSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*setSize)(const Plugin* plugin, std::uint32_t width, std::uint32_t height);
    // Embeds the interface in the host's window; setTransient instead keeps a floating window
    // above the one given.
    bool (*setParent)(const Plugin* plugin, const Window* window);
    bool (*setTransient)(const Plugin* plugin, const Window* window);
    void (*suggestTitle)(const Plugin* plugin, const char* title);
    bool (*show)(const Plugin* plugin);
    bool (*hide)(const Plugin* plugin);
};
struct HostGui {
    void (*resizeHintsChanged)(const Host* host);                                    // any
    bool (*requestResize)(const Host* host, std::uint32_t width, std::uint32_t height);  // any
    bool (*requestShow)(const Host* host);                                          // any
    bool (*requestHide)(const Host* host);                                          // any
    void (*closed)(const Host* host, bool wasDestroyed);                            // any
};

// ---- Main-thread services.
struct PluginTimerSupport {
    // timerId is the value HostTimerSupport.registerTimer returned.
    void (*onTimer)(const Plugin* plugin, Id timerId);  // main
};
struct HostTimerSupport {
    // On success, writes the new timer's id into timerId; unregisterTimer later takes that id
    // back.
    bool (*registerTimer)(const Host* host, std::uint32_t periodMs, Id* timerId);  // main
    bool (*unregisterTimer)(const Host* host, Id timerId);                         // main
};
// Bits that combine in registerFd and modifyFd, and that onFd reports.
enum PosixFdFlag : std::uint32_t { kPosixFdRead = 1u << 0, kPosixFdWrite = 1u << 1, kPosixFdError = 1u << 2 };
struct PluginPosixFdSupport {
    void (*onFd)(const Plugin* plugin, int fd, std::uint32_t flags);  // main
};
struct HostPosixFdSupport {
    bool (*registerFd)(const Host* host, int fd, std::uint32_t flags);  // main
    bool (*modifyFd)(const Host* host, int fd, std::uint32_t flags);    // main
    bool (*unregisterFd)(const Host* host, int fd);                     // main
};

// ---- Small extensions.
struct HostThreadCheck {
    bool (*isMainThread)(const Host* host);   // any
    bool (*isAudioThread)(const Host* host);  // any
};
struct PluginLatency {
    std::uint32_t (*get)(const Plugin* plugin);  // main
};
struct HostLatency {
    // Reached only inside activate, so the host can read a new latency value at that point.
    void (*changed)(const Host* host);  // main, inside activate
};
struct PluginTail {
    std::uint32_t (*get)(const Plugin* plugin);  // main or audio
};
struct HostTail {
    void (*changed)(const Host* host);  // audio
};
// One bit in VoiceInfo.flags, which is 64 bits wide.
enum VoiceInfoFlag : std::uint64_t { kVoiceInfoSupportsOverlappingNotes = 1u << 0 };
struct VoiceInfo {
    // Voices in use now, next to the most the instance can hold.
    std::uint32_t voiceCount;
    std::uint32_t voiceCapacity;
    std::uint64_t flags;
};
struct PluginVoiceInfo {
    bool (*get)(const Plugin* plugin, VoiceInfo* info);  // main, active
};
struct HostVoiceInfo {
    void (*changed)(const Host* host);  // main
};
struct NoteName {
    char name[kNameSize];
    // A name array of 256 bytes plus three int16 values gives 262 bytes with 2-byte alignment,
    // with no padding.
    std::int16_t port;
    std::int16_t key;
    std::int16_t channel;
};
struct PluginNoteName {
    std::uint32_t (*count)(const Plugin* plugin);
    bool (*get)(const Plugin* plugin, std::uint32_t index, NoteName* name);
};
struct HostNoteName {
    void (*changed)(const Host* host);
};
// The severity argument of HostLog.log. The last two report a fault on one side of the interface.
enum LogSeverity : std::int32_t {
    kLogDebug = 0,
    kLogInfo = 1,
    kLogWarning = 2,
    kLogError = 3,
    kLogFatal = 4,
    kLogHostMisbehaving = 5,
    kLogPluginMisbehaving = 6,
};
struct HostLog {
    void (*log)(const Host* host, std::int32_t severity, const char* message);  // any
};
// Offline mode means the instance does not have to keep pace with real time.
enum RenderMode : std::int32_t { kRenderRealtime = 0, kRenderOffline = 1 };
struct PluginRender {
    bool (*hasHardRealtimeRequirement)(const Plugin* plugin);
    bool (*set)(const Plugin* plugin, std::int32_t mode);
};

// ---- Presets and controllers (main thread).
enum PresetLocationKind : std::uint32_t { kPresetLocationFile = 0, kPresetLocationPlugin = 1 };
struct PluginPresetLoad {
    // locationKind is a PresetLocationKind. loadKey picks one preset when a location holds
    // several.
    bool (*fromLocation)(const Plugin* plugin, std::uint32_t locationKind, const char* location,
                         const char* loadKey);
};
struct HostPresetLoad {
    void (*onError)(const Host* host, std::uint32_t locationKind, const char* location, const char* loadKey,
                    std::int32_t osError, const char* message);
    void (*loaded)(const Host* host, std::uint32_t locationKind, const char* location, const char* loadKey);
};
// Tells save and load why the state is being moved, so the contents can differ by purpose.
enum StateContext : std::uint32_t { kStateForPreset = 1, kStateForDuplicate = 2, kStateForProject = 3 };
struct PluginStateContext {
    bool (*save)(const Plugin* plugin, const OutputStream* stream, std::uint32_t contextType);
    bool (*load)(const Plugin* plugin, const InputStream* stream, std::uint32_t contextType);
};
// 256 + 4 + 256 + 32 + 1 = 549 bytes, padded to 552 for the 4-byte Id alignment.
struct RemoteControlsPage {
    char sectionName[kNameSize];
    Id pageId;
    char pageName[kNameSize];
    // Eight parameter slots per page.
    Id paramIds[8];
    bool isForPreset;
};
struct PluginRemoteControls {
    std::uint32_t (*count)(const Plugin* plugin);
    bool (*get)(const Plugin* plugin, std::uint32_t pageIndex, RemoteControlsPage* page);
};
struct HostRemoteControls {
    void (*changed)(const Host* host);
    void (*suggestPage)(const Host* host, Id pageId);
};
// Alpha comes first, then red, green and blue, one byte each, with no padding.
struct Color {
    std::uint8_t alpha;
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};
struct PluginParamIndication {
    void (*setMapping)(const Plugin* plugin, Id paramId, bool hasMapping, const Color* color, const char* label,
                       const char* description);
    // color is a pointer, so a null can stand for "no colour".
    void (*setAutomation)(const Plugin* plugin, Id paramId, std::uint32_t state, const Color* color);
};

}  // extern "C"

// ---- The layout, as measured on x86_64 (gcc 12, Debian 12).
#define CLAP_LAYOUT(type, size, align) \
    static_assert(sizeof(type) == (size) && alignof(type) == (align), #type " has the wrong size or alignment")
// Fails the build, naming the type and field, when offsetof differs from the offset given.
#define CLAP_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field " is misplaced")

// Every number below holds only with 8-byte pointers and longs and a 1-byte bool. This assert
// stops the build on any other target before the layout checks run.
static_assert(sizeof(void*) == 8 && sizeof(bool) == 1 && sizeof(unsigned long) == 8, "an LP64 target");

CLAP_LAYOUT(Version, 12, 4);
CLAP_AT(Version, major, 0);
CLAP_AT(Version, minor, 4);
CLAP_AT(Version, revision, 8);

CLAP_LAYOUT(PluginEntry, 40, 8);
CLAP_AT(PluginEntry, clapVersion, 0);
CLAP_AT(PluginEntry, init, 16);
CLAP_AT(PluginEntry, deinit, 24);
CLAP_AT(PluginEntry, getFactory, 32);

CLAP_LAYOUT(PluginFactory, 24, 8);
CLAP_AT(PluginFactory, getPluginCount, 0);
CLAP_AT(PluginFactory, getPluginDescriptor, 8);
CLAP_AT(PluginFactory, createPlugin, 16);

CLAP_LAYOUT(PluginDescriptor, 88, 8);
CLAP_AT(PluginDescriptor, clapVersion, 0);
CLAP_AT(PluginDescriptor, id, 16);
CLAP_AT(PluginDescriptor, name, 24);
CLAP_AT(PluginDescriptor, vendor, 32);
CLAP_AT(PluginDescriptor, url, 40);
CLAP_AT(PluginDescriptor, manualUrl, 48);
CLAP_AT(PluginDescriptor, supportUrl, 56);
CLAP_AT(PluginDescriptor, version, 64);
CLAP_AT(PluginDescriptor, description, 72);
CLAP_AT(PluginDescriptor, features, 80);

// Twelve 8-byte pointers, 12 × 8 = 96.
CLAP_LAYOUT(Plugin, 96, 8);
CLAP_AT(Plugin, desc, 0);
CLAP_AT(Plugin, pluginData, 8);
CLAP_AT(Plugin, init, 16);
CLAP_AT(Plugin, destroy, 24);
CLAP_AT(Plugin, activate, 32);
CLAP_AT(Plugin, deactivate, 40);
CLAP_AT(Plugin, startProcessing, 48);
CLAP_AT(Plugin, stopProcessing, 56);
CLAP_AT(Plugin, reset, 64);
CLAP_AT(Plugin, process, 72);
CLAP_AT(Plugin, getExtension, 80);
CLAP_AT(Plugin, onMainThread, 88);

CLAP_LAYOUT(Host, 88, 8);
CLAP_AT(Host, clapVersion, 0);
CLAP_AT(Host, hostData, 16);
CLAP_AT(Host, name, 24);
CLAP_AT(Host, vendor, 32);
CLAP_AT(Host, url, 40);
CLAP_AT(Host, version, 48);
CLAP_AT(Host, getExtension, 56);
CLAP_AT(Host, requestRestart, 64);
CLAP_AT(Host, requestProcess, 72);
CLAP_AT(Host, requestCallback, 80);

// framesCount ends at 12. Four bytes of padding bring transport to 16, and the remaining pointers
// and counts end at 64.
CLAP_LAYOUT(Process, 64, 8);
CLAP_AT(Process, steadyTime, 0);
CLAP_AT(Process, framesCount, 8);
CLAP_AT(Process, transport, 16);
CLAP_AT(Process, audioInputs, 24);
CLAP_AT(Process, audioOutputs, 32);
CLAP_AT(Process, audioInputsCount, 40);
CLAP_AT(Process, audioOutputsCount, 44);
CLAP_AT(Process, inEvents, 48);
CLAP_AT(Process, outEvents, 56);

CLAP_LAYOUT(AudioBuffer, 32, 8);
CLAP_AT(AudioBuffer, data32, 0);
CLAP_AT(AudioBuffer, data64, 8);
CLAP_AT(AudioBuffer, channelCount, 16);
CLAP_AT(AudioBuffer, latency, 20);
CLAP_AT(AudioBuffer, constantMask, 24);

CLAP_LAYOUT(EventHeader, 16, 4);
CLAP_AT(EventHeader, size, 0);
CLAP_AT(EventHeader, time, 4);
CLAP_AT(EventHeader, spaceId, 8);
CLAP_AT(EventHeader, type, 10);
CLAP_AT(EventHeader, flags, 12);

// header 16, noteId 16..19, portIndex 20, channel 22, key 24, then padding at 26..31 before
// velocity at 32, for 40 bytes.
CLAP_LAYOUT(EventNote, 40, 8);
CLAP_AT(EventNote, noteId, 16);
CLAP_AT(EventNote, portIndex, 20);
CLAP_AT(EventNote, channel, 22);
CLAP_AT(EventNote, key, 24);
CLAP_AT(EventNote, velocity, 32);

CLAP_LAYOUT(EventNoteExpression, 40, 8);
CLAP_AT(EventNoteExpression, expressionId, 16);
CLAP_AT(EventNoteExpression, noteId, 20);
CLAP_AT(EventNoteExpression, portIndex, 24);
CLAP_AT(EventNoteExpression, channel, 26);
CLAP_AT(EventNoteExpression, key, 28);
CLAP_AT(EventNoteExpression, value, 32);

// paramId ends at 20. The pointer cookie is aligned to 24, and after key at 40 the double value is
// aligned to 48, for 56 bytes.
CLAP_LAYOUT(EventParamValue, 56, 8);
CLAP_AT(EventParamValue, paramId, 16);
CLAP_AT(EventParamValue, cookie, 24);
CLAP_AT(EventParamValue, noteId, 32);
CLAP_AT(EventParamValue, portIndex, 36);
CLAP_AT(EventParamValue, channel, 38);
CLAP_AT(EventParamValue, key, 40);
CLAP_AT(EventParamValue, value, 48);

CLAP_LAYOUT(EventParamMod, 56, 8);
CLAP_AT(EventParamMod, paramId, 16);
CLAP_AT(EventParamMod, cookie, 24);
CLAP_AT(EventParamMod, noteId, 32);
CLAP_AT(EventParamMod, portIndex, 36);
CLAP_AT(EventParamMod, channel, 38);
CLAP_AT(EventParamMod, key, 40);
CLAP_AT(EventParamMod, amount, 48);

CLAP_LAYOUT(EventParamGesture, 20, 4);
CLAP_AT(EventParamGesture, paramId, 16);

// tsigDenom takes bytes 102 and 103, so the struct ends exactly at 104 with no trailing padding.
CLAP_LAYOUT(EventTransport, 104, 8);
CLAP_AT(EventTransport, flags, 16);
CLAP_AT(EventTransport, songPosBeats, 24);
CLAP_AT(EventTransport, songPosSeconds, 32);
CLAP_AT(EventTransport, tempo, 40);
CLAP_AT(EventTransport, tempoInc, 48);
CLAP_AT(EventTransport, loopStartBeats, 56);
CLAP_AT(EventTransport, loopEndBeats, 64);
CLAP_AT(EventTransport, loopStartSeconds, 72);
CLAP_AT(EventTransport, loopEndSeconds, 80);
CLAP_AT(EventTransport, barStart, 88);
CLAP_AT(EventTransport, barNumber, 96);
CLAP_AT(EventTransport, tsigNum, 100);
CLAP_AT(EventTransport, tsigDenom, 102);

// data ends at byte 21. Four-byte alignment brings the size to 24.
CLAP_LAYOUT(EventMidi, 24, 4);
CLAP_AT(EventMidi, portIndex, 16);
CLAP_AT(EventMidi, data, 18);

CLAP_LAYOUT(EventMidiSysex, 40, 8);
CLAP_AT(EventMidiSysex, portIndex, 16);
CLAP_AT(EventMidiSysex, buffer, 24);
CLAP_AT(EventMidiSysex, size, 32);

CLAP_LAYOUT(EventMidi2, 36, 4);
CLAP_AT(EventMidi2, portIndex, 16);
CLAP_AT(EventMidi2, data, 20);

CLAP_LAYOUT(InputEvents, 24, 8);
CLAP_AT(InputEvents, ctx, 0);
CLAP_AT(InputEvents, size, 8);
CLAP_AT(InputEvents, get, 16);

CLAP_LAYOUT(OutputEvents, 16, 8);
CLAP_AT(OutputEvents, ctx, 0);
CLAP_AT(OutputEvents, tryPush, 8);

// name fills 4..259, flags 260 and channelCount 264. Padding at 268 aligns portType to 272, and
// inPlacePair at 280 ends at 284, padded to 288.
CLAP_LAYOUT(AudioPortInfo, 288, 8);
CLAP_AT(AudioPortInfo, id, 0);
CLAP_AT(AudioPortInfo, name, 4);
CLAP_AT(AudioPortInfo, flags, 260);
CLAP_AT(AudioPortInfo, channelCount, 264);
CLAP_AT(AudioPortInfo, portType, 272);
CLAP_AT(AudioPortInfo, inPlacePair, 280);
CLAP_LAYOUT(PluginAudioPorts, 16, 8);
CLAP_AT(PluginAudioPorts, get, 8);
CLAP_LAYOUT(HostAudioPorts, 16, 8);
CLAP_AT(HostAudioPorts, rescan, 8);

// 12 bytes of ids and flags plus the 256-byte name gives 268. Only 4-byte members means no
// padding.
CLAP_LAYOUT(NotePortInfo, 268, 4);
CLAP_AT(NotePortInfo, id, 0);
CLAP_AT(NotePortInfo, supportedDialects, 4);
CLAP_AT(NotePortInfo, preferredDialect, 8);
CLAP_AT(NotePortInfo, name, 12);
CLAP_LAYOUT(PluginNotePorts, 16, 8);
CLAP_AT(PluginNotePorts, get, 8);
CLAP_LAYOUT(HostNotePorts, 16, 8);
CLAP_AT(HostNotePorts, rescan, 8);

// cookie at 8, name at 16..271 and module at 272..1295, then three doubles at 1296, 1304 and 1312.
CLAP_LAYOUT(ParamInfo, 1320, 8);
CLAP_AT(ParamInfo, id, 0);
CLAP_AT(ParamInfo, flags, 4);
CLAP_AT(ParamInfo, cookie, 8);
CLAP_AT(ParamInfo, name, 16);
CLAP_AT(ParamInfo, module, 272);
CLAP_AT(ParamInfo, minValue, 1296);
CLAP_AT(ParamInfo, maxValue, 1304);
CLAP_AT(ParamInfo, defaultValue, 1312);

CLAP_LAYOUT(PluginParams, 48, 8);
CLAP_AT(PluginParams, count, 0);
CLAP_AT(PluginParams, getInfo, 8);
CLAP_AT(PluginParams, getValue, 16);
CLAP_AT(PluginParams, valueToText, 24);
CLAP_AT(PluginParams, textToValue, 32);
CLAP_AT(PluginParams, flush, 40);
CLAP_LAYOUT(HostParams, 24, 8);
CLAP_AT(HostParams, rescan, 0);
CLAP_AT(HostParams, clear, 8);
CLAP_AT(HostParams, requestFlush, 16);

CLAP_LAYOUT(InputStream, 16, 8);
CLAP_AT(InputStream, read, 8);
CLAP_LAYOUT(OutputStream, 16, 8);
CLAP_AT(OutputStream, write, 8);
CLAP_LAYOUT(PluginState, 16, 8);
CLAP_AT(PluginState, save, 0);
CLAP_AT(PluginState, load, 8);
CLAP_LAYOUT(HostState, 8, 8);

CLAP_LAYOUT(Window, 16, 8);
CLAP_AT(Window, api, 0);
CLAP_AT(Window, x11, 8);
CLAP_LAYOUT(GuiResizeHints, 12, 4);
CLAP_AT(GuiResizeHints, canResizeVertically, 1);
CLAP_AT(GuiResizeHints, preserveAspectRatio, 2);
CLAP_AT(GuiResizeHints, aspectRatioWidth, 4);
CLAP_AT(GuiResizeHints, aspectRatioHeight, 8);
// Fifteen function pointers, 15 × 8 = 120.
CLAP_LAYOUT(PluginGui, 120, 8);
CLAP_AT(PluginGui, isApiSupported, 0);
CLAP_AT(PluginGui, getPreferredApi, 8);
CLAP_AT(PluginGui, create, 16);
CLAP_AT(PluginGui, destroy, 24);
CLAP_AT(PluginGui, setScale, 32);
CLAP_AT(PluginGui, getSize, 40);
CLAP_AT(PluginGui, canResize, 48);
CLAP_AT(PluginGui, getResizeHints, 56);
CLAP_AT(PluginGui, adjustSize, 64);
CLAP_AT(PluginGui, setSize, 72);
CLAP_AT(PluginGui, setParent, 80);
CLAP_AT(PluginGui, setTransient, 88);
CLAP_AT(PluginGui, suggestTitle, 96);
CLAP_AT(PluginGui, show, 104);
CLAP_AT(PluginGui, hide, 112);
CLAP_LAYOUT(HostGui, 40, 8);
CLAP_AT(HostGui, resizeHintsChanged, 0);
CLAP_AT(HostGui, requestResize, 8);
CLAP_AT(HostGui, requestShow, 16);
CLAP_AT(HostGui, requestHide, 24);
CLAP_AT(HostGui, closed, 32);

CLAP_LAYOUT(PluginTimerSupport, 8, 8);
CLAP_LAYOUT(HostTimerSupport, 16, 8);
CLAP_AT(HostTimerSupport, unregisterTimer, 8);
CLAP_LAYOUT(PluginPosixFdSupport, 8, 8);
CLAP_LAYOUT(HostPosixFdSupport, 24, 8);
CLAP_AT(HostPosixFdSupport, modifyFd, 8);
CLAP_AT(HostPosixFdSupport, unregisterFd, 16);

CLAP_LAYOUT(HostThreadCheck, 16, 8);
CLAP_AT(HostThreadCheck, isAudioThread, 8);
CLAP_LAYOUT(PluginLatency, 8, 8);
CLAP_LAYOUT(HostLatency, 8, 8);
CLAP_LAYOUT(PluginTail, 8, 8);
CLAP_LAYOUT(HostTail, 8, 8);
CLAP_LAYOUT(VoiceInfo, 16, 8);
CLAP_AT(VoiceInfo, voiceCount, 0);
CLAP_AT(VoiceInfo, voiceCapacity, 4);
CLAP_AT(VoiceInfo, flags, 8);
CLAP_LAYOUT(PluginVoiceInfo, 8, 8);
CLAP_LAYOUT(HostVoiceInfo, 8, 8);
CLAP_LAYOUT(NoteName, 262, 2);
CLAP_AT(NoteName, port, 256);
CLAP_AT(NoteName, key, 258);
CLAP_AT(NoteName, channel, 260);
CLAP_LAYOUT(PluginNoteName, 16, 8);
CLAP_AT(PluginNoteName, get, 8);
CLAP_LAYOUT(HostNoteName, 8, 8);
CLAP_LAYOUT(HostLog, 8, 8);
CLAP_LAYOUT(PluginRender, 16, 8);
CLAP_AT(PluginRender, set, 8);

CLAP_LAYOUT(PluginPresetLoad, 8, 8);
CLAP_LAYOUT(HostPresetLoad, 16, 8);
CLAP_AT(HostPresetLoad, loaded, 8);
CLAP_LAYOUT(PluginStateContext, 16, 8);
CLAP_AT(PluginStateContext, load, 8);
// sectionName 0..255, pageId 256, pageName 260..515, eight ids at 516..547 and the bool at 548,
// padded to 552.
CLAP_LAYOUT(RemoteControlsPage, 552, 4);
CLAP_AT(RemoteControlsPage, sectionName, 0);
CLAP_AT(RemoteControlsPage, pageId, 256);
CLAP_AT(RemoteControlsPage, pageName, 260);
CLAP_AT(RemoteControlsPage, paramIds, 516);
CLAP_AT(RemoteControlsPage, isForPreset, 548);
CLAP_LAYOUT(PluginRemoteControls, 16, 8);
CLAP_AT(PluginRemoteControls, get, 8);
CLAP_LAYOUT(HostRemoteControls, 16, 8);
CLAP_AT(HostRemoteControls, suggestPage, 8);
CLAP_LAYOUT(PluginParamIndication, 16, 8);
CLAP_AT(PluginParamIndication, setAutomation, 8);
CLAP_LAYOUT(Color, 4, 1);
CLAP_AT(Color, red, 1);
CLAP_AT(Color, green, 2);
CLAP_AT(Color, blue, 3);

#undef CLAP_LAYOUT
#undef CLAP_AT

}  // namespace clap
