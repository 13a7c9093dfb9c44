/*
 * Adapts a Synth to the CLAP plugin ABI: a C function table whose entries find the object through
 * pluginData and forward to member functions. Main-thread entries open a MainCall_c, and the
 * outermost one settles on exit: panel changes made outside a gesture become begin/value/end
 * items, a non-empty parameter queue asks the host for a flush, and a state or preset load leads
 * to a parameter rescan, made at once or through a requested main-thread callback. The synth
 * reports edits through its host interface (automate, beginEdit, endEdit), which fill the ring
 * queue; process and flush drain it into a sorted outgoing buffer together with note ends and MIDI
 * out. process renders each block in parts that end at events the synth cannot take in the middle
 * of a render. ClapNotes_c ties CLAP note ids to the synth's voices, so per-note modulation and
 * expressions reach the right voice and each voice's end is reported. Many entries refuse work
 * until init has succeeded.
 */
#include "formats/clap/ClapPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "editor/EditorBase.h"
#include "engine/Instrument.h"
#include "formats/clap/ClapState.h"
#include "framework/Support.h"
#include "platform/AudioThread.h"
#include "presets/FxpFile.h"
#include "shell/Synth.h"
#include "shell/Zelka.h"

namespace {

// The feature list ends with a null pointer, which is how its end is found.
const char* const kFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};

// One static descriptor serves every instance; plugin_.desc and descriptor() both point at it.
const clap::PluginDescriptor kDescriptor = {
    clap::kVersion,
    ClapPlugin_c::kPluginId,
    "Zelka Free",
    "Morvane",
    "",
    "",
    "",
    "3.1.2",
    "A polyphonic subtractive synthesizer",
    kFeatures,
};

// The editor's two sizes: 724 x 282 at 100 %, twice that at 200 %.
constexpr std::uint32_t kBaseWidth = 724;
// These two values are read only by the resize hints; the size itself always comes from the
// editor.
constexpr std::uint32_t kBaseHeight = 282;

// Writes at most capacity - 1 bytes and always terminates the result; a zero capacity writes
// nothing. For example, "Output" in a 4-byte field gives n = 3, so "Out" plus the terminator is
// written.
void copyName(char* to, std::size_t capacity, const std::string& text) {
    if (capacity == 0) return;
    // The loop then backs off over UTF-8 continuation bytes: "aé" (61 C3 A9) in a 3-byte field
    // starts at n = 2, text[2] is a continuation byte, so n becomes 1 and only "a" is kept. When
    // nothing is cut (n equals the size), the loop does not run.
    std::size_t n = std::min(text.size(), capacity - 1);
    // A name cut inside a UTF-8 sequence loses the whole character.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

// Any negative value counts as the wildcard, so an event is global only when note id, channel and
// key are all negative.
bool isGlobal(std::int32_t noteId, int channel, int key) { return noteId < 0 && channel < 0 && key < 0; }

// The events a part of the block can take at their frames; every other kind ends the part at its frame.
bool goesWithTheNotes(const clap::EventHeader& e) {
    if (e.spaceId != clap::kCoreEventSpace) return true;  // ignored anyway
    switch (e.type) {
        case clap::kEventNoteOn:
        case clap::kEventNoteOff:
        case clap::kEventMidi:
            return true;
        // These change parameters or sounding voices, which the synth can only take between
        // renders, so process renders up to their frame first.
        case clap::kEventNoteChoke:
        case clap::kEventParamValue:
        case clap::kEventParamMod:
        case clap::kEventNoteExpression:
            return false;
        default:
            return true;  // nothing for us: no reason to split
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

const clap::PluginDescriptor* ClapPlugin_c::descriptor() { return &kDescriptor; }

// out_ is allocated without throwing; create checks it and deletes the instance if the buffer is
// missing. plugin_ is the C table handed to the host, and pluginData lets every static entry find
// this object again through self().
ClapPlugin_c::ClapPlugin_c(const clap::Host* host, std::unique_ptr<Synth> synth)
    : host_(host), synth_(std::move(synth)), out_(new (std::nothrow) OutEvent_c[kMaxOut]) {
    plugin_.desc = &kDescriptor;
    plugin_.pluginData = this;
    plugin_.init = &ClapPlugin_c::init;
    plugin_.destroy = &ClapPlugin_c::destroy;
    plugin_.activate = &ClapPlugin_c::activate;
    plugin_.deactivate = &ClapPlugin_c::deactivate;
    plugin_.startProcessing = &ClapPlugin_c::startProcessing;
    plugin_.stopProcessing = &ClapPlugin_c::stopProcessing;
    plugin_.reset = &ClapPlugin_c::reset;
    plugin_.process = &ClapPlugin_c::process;
    plugin_.getExtension = &ClapPlugin_c::getExtension;
    plugin_.onMainThread = &ClapPlugin_c::onMainThread;
    // The synth asks who its host is: the host's own record, no call.
    synth_->setHost(this);
}

// The synth goes first, while the host is still ours to call.
ClapPlugin_c::~ClapPlugin_c() { synth_.reset(); }

// A null host or synth gives null. The returned pointer is the embedded plugin_, so the host's
// handle lives exactly as long as this object, which doDestroy deletes.
const clap::Plugin* ClapPlugin_c::create(const clap::Host* host, std::unique_ptr<Synth> synth) {
    if (host == nullptr || !synth) return nullptr;
    ClapPlugin_c* plugin = new (std::nothrow) ClapPlugin_c(host, std::move(synth));
    if (plugin == nullptr) return nullptr;
    // Every block needs the outgoing-event buffer, so an instance without one is not offered at
    // all.
    if (!plugin->out_) {
        delete plugin;
        return nullptr;
    }
    return &plugin->plugin_;
}

// Turns the host's handle back into the object; a null handle gives null, which every entry checks
// before doing anything else.
ClapPlugin_c* ClapPlugin_c::self(const clap::Plugin* plugin) {
    return plugin != nullptr ? static_cast<ClapPlugin_c*>(plugin->pluginData) : nullptr;
}

// Builds the concrete synth and wraps it; a failed allocation gives null, as create does for its
// own failures.
const clap::Plugin* createZelkaClap(const clap::Host* host) {
    std::unique_ptr<Zelka_c> synth(new (std::nothrow) Zelka_c());
    if (!synth) return nullptr;
    return ClapPlugin_c::create(host, std::move(synth));
}

// ---------------------------------------------------------------------------------------------
// Main-thread calls

ClapPlugin_c::MainCall_c::MainCall_c(ClapPlugin_c& plugin, const char* what, bool mayCallBack)
    : plugin_(plugin), mayCallBack_(mayCallBack) {
    // Every main-thread entry opens one of these: the thread is checked, the nesting depth rises,
    // and once init has succeeded the synth hears of the call.
    plugin_.checkMainThread(what);
    // mainDepth_ counts nested entries, so only the outermost exit settles; the host may call back
    // into us from inside one of our calls, as it does during rescan.
    ++plugin_.mainDepth_;
    if (plugin_.initialised_) plugin_.synth_->onHostCall();
}

ClapPlugin_c::MainCall_c::~MainCall_c() {
    // mayCallBack_ tells settle whether this entry may call the host directly (rescan) or must ask
    // for a later main-thread callback instead.
    if (--plugin_.mainDepth_ == 0) plugin_.settle(mayCallBack_);
}

// told is a flag per topic: a message is sent at most once per flag. The flag is set even without
// a log extension, so later messages on that topic are not tried either.
void ClapPlugin_c::logOnce(bool& told, std::int32_t severity, const char* message) {
    if (told) return;
    told = true;
    if (hostLog_ != nullptr && hostLog_->log != nullptr) hostLog_->log(host_, severity, message);
}

// Without the thread-check extension nothing is checked. A wrong thread is only logged; the call
// still goes ahead. snprintf cuts the message to the 160-byte buffer.
void ClapPlugin_c::checkMainThread(const char* what) {
    if (hostThreadCheck_ == nullptr || hostThreadCheck_->isMainThread == nullptr) return;
    if (hostThreadCheck_->isMainThread(host_)) return;
    char text[160];
    std::snprintf(text, sizeof text, "Zelka: %s was called off the main thread", what);
    logOnce(toldMainThread_, clap::kLogHostMisbehaving, text);
}

void ClapPlugin_c::checkAudioThread() {
    if (hostThreadCheck_ == nullptr || hostThreadCheck_->isAudioThread == nullptr) return;
    if (!hostThreadCheck_->isAudioThread(host_))
        logOnce(toldAudioThread_, clap::kLogHostMisbehaving, "Zelka: process was called off the audio thread");
}

// Panel changes made outside a gesture are turned into queue items first, so the flush request
// below already sees them in the queue.
void ClapPlugin_c::settle(bool mayCallBack) {
    if (!initialised_) return;
    emitUnwrapped(false);
    // flushRequested_ is cleared only when the queue is drained, so exchange(true) asks for one
    // flush per batch rather than one at every entry.
    if (!paramQueue_.empty() && hostParams_ != nullptr && hostParams_->requestFlush != nullptr &&
        !flushRequested_.exchange(true)) {
        hostParams_->requestFlush(host_);
    }
    if (!rescanWanted_) return;
    // Only entries marked mayCallBack run rescan directly. The others request a callback;
    // onMainThread then comes back with mayCallBack true, and its settle runs the rescan.
    if (mayCallBack) {
        rescanWanted_ = false;
        if (hostParams_ != nullptr && hostParams_->rescan != nullptr) {
            ++mainDepth_;  // the host reads the values back from inside
            hostParams_->rescan(host_, clap::kParamRescanValues);
            --mainDepth_;
        }
    } else if (!callbackRequested_ && host_->requestCallback != nullptr) {
        callbackRequested_ = true;
        host_->requestCallback(host_);
    }
}

// Builds one queue item; flags matter only for value items, and gesture items carry value 0.
void ClapPlugin_c::queueParam(ClapParamQueue_c::Item_c::Kind kind, std::uint32_t id, double value,
                              std::uint32_t flags) {
    ClapParamQueue_c::Item_c item;
    item.kind = kind;
    item.id = id;
    item.value = value;
    item.flags = flags;
    paramQueue_.push(item);
}

// Each id changed outside a gesture becomes a begin, its latest value and an end, so the host sees
// a complete gesture. automate keeps each id in unwrapped_ once, so a burst of changes to one
// control gives one triplet. dontRecord is true only when refreshDisplay calls this.
void ClapPlugin_c::emitUnwrapped(bool dontRecord) {
    for (const std::uint32_t id : unwrapped_) {
        queueParam(ClapParamQueue_c::Item_c::kBegin, id, 0.0);
        queueParam(ClapParamQueue_c::Item_c::kValue, id, unwrappedValue_[id], dontRecord ? std::uint32_t{clap::kEventDontRecord} : 0u);
        queueParam(ClapParamQueue_c::Item_c::kEnd, id, 0.0);
    }
    unwrapped_.clear();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool ClapPlugin_c::init(const clap::Plugin* plugin) {
    ClapPlugin_c* p = self(plugin);
    return p != nullptr && p->doInit();
}

// A second call returns true at once. Thread check and log are fetched before the MainCall_c, so
// the main-thread check of init itself can already use them.
bool ClapPlugin_c::doInit() {
    if (initialised_) return true;
    // A host without getExtension gives null for every extension.
    const auto extension = [&](const char* id) {
        return host_->getExtension != nullptr ? host_->getExtension(host_, id) : nullptr;
    };
    hostThreadCheck_ = static_cast<const clap::HostThreadCheck*>(extension(clap::kExtThreadCheck));
    hostLog_ = static_cast<const clap::HostLog*>(extension(clap::kExtLog));
    MainCall_c call(*this, "init");
    hostParams_ = static_cast<const clap::HostParams*>(extension(clap::kExtParams));
    hostState_ = static_cast<const clap::HostState*>(extension(clap::kExtState));
    hostGui_ = static_cast<const clap::HostGui*>(extension(clap::kExtGui));
    hostTimer_ = static_cast<const clap::HostTimerSupport*>(extension(clap::kExtTimerSupport));
    hostPosixFd_ = static_cast<const clap::HostPosixFdSupport*>(extension(clap::kExtPosixFdSupport));
    // A fd extension that lacks either function is treated as absent, so watchEditorFd can call
    // both without checking them.
    if (hostPosixFd_ != nullptr && (hostPosixFd_->registerFd == nullptr || hostPosixFd_->unregisterFd == nullptr))
        hostPosixFd_ = nullptr;
    // The draft id is tried only when the final preset-load extension is not offered.
    hostPresetLoad_ = static_cast<const clap::HostPresetLoad*>(extension(clap::kExtPresetLoad));
    if (hostPresetLoad_ == nullptr)
        hostPresetLoad_ = static_cast<const clap::HostPresetLoad*>(extension(clap::kExtPresetLoadDraft));

    // The idle work and the editor's passes run on the host's timer when it has one (the synth's
    // own timer then stands by); the timer is asked for before the synth opens, which asks whether
    // the host supplies idle.
    if (hostTimer_ != nullptr && hostTimer_->registerTimer != nullptr) {
        // timerId_ stays invalid when registration fails; suppliesIdle and the callback fallback
        // at the end of doProcess both depend on it.
        clap::Id id = clap::kInvalidId;
        if (hostTimer_->registerTimer(host_, kTimerPeriodMs, &id)) timerId_ = id;
    }
    Synth& synth = *synth_;
    // A synth that failed to construct or open fails init; initialised_ stays false, so the
    // guarded entries keep refusing.
    if (!synth.isConstructed()) return false;
    {
        Synth::HostCallLock_c lock(synth);
        synth.open();
        if (!synth.isOpened()) return false;
        // Parameter ids are the synth's indices 0..count-1, but ids_ keeps only the described
        // ones, so a host index and its id can differ: if id 2 is not described, host index 2 is
        // id 3.
        const int count = synth.config().visibleParameterCount;
        described_.assign(static_cast<std::size_t>(count), false);
        infos_.assign(static_cast<std::size_t>(count), ParameterInfo_c{});
        for (int id = 0; id < count; ++id) {
            if (!synth.describeParameter(id, infos_[static_cast<std::size_t>(id)])) continue;
            described_[static_cast<std::size_t>(id)] = true;
            ids_.push_back(static_cast<std::uint32_t>(id));
        }
        // Voice-modulatable ids get consecutive slots 0, 1, 2 and so on, stopping below
        // kTuningSlot, which applyExpression uses for tuning, so a modulation and that expression
        // never share a slot. An id past the limit keeps -1 and is not offered as modulatable.
        modSlot_.assign(static_cast<std::size_t>(count), -1);
        for (const std::uint32_t id : ids_) {
            if (!synth.isVoiceModulatable(static_cast<int>(id)) || static_cast<int>(modIds_.size()) >= kTuningSlot) continue;
            modSlot_[id] = static_cast<int>(modIds_.size());
            modIds_.push_back(id);
        }
        // These arrays are sized to the full count, so any id below count can index them,
        // described or not.
        gestureOpen_.assign(static_cast<std::size_t>(count), false);
        unwrappedValue_.assign(static_cast<std::size_t>(count), 0.0);
        unwrapped_.reserve(static_cast<std::size_t>(count));
    }
    initialised_ = true;
    return true;
}

void ClapPlugin_c::destroy(const clap::Plugin* plugin) {
    if (ClapPlugin_c* p = self(plugin)) p->doDestroy();
}

// Order matters: the timer goes first so no tick reaches a closing synth. The editor closes before
// watchEditorFd, which then finds no open editor and unregisters its fd. The synth is closed only
// after a successful init. The object deletes itself last, so nothing may touch it after this
// call.
void ClapPlugin_c::doDestroy() {
    checkMainThread("destroy");
    if (hostTimer_ != nullptr && timerId_ != clap::kInvalidId && hostTimer_->unregisterTimer != nullptr)
        hostTimer_->unregisterTimer(host_, timerId_);
    timerId_ = clap::kInvalidId;
    if (EditorBase_c* editor = synth_->getEditor()) editor->close();
    watchEditorFd();
    if (initialised_) {
        Synth::HostCallLock_c lock(*synth_);
        synth_->close();
    }
    delete this;
}

bool ClapPlugin_c::activate(const clap::Plugin* plugin, double rate, std::uint32_t, std::uint32_t maxFrames) {
    ClapPlugin_c* p = self(plugin);
    // The !(rate > 0.0) form also refuses a NaN rate. The minimum frame count is not used.
    if (p == nullptr || !p->initialised_ || !(rate > 0.0) || maxFrames == 0) return false;
    MainCall_c call(*p, "activate");
    Synth& synth = *p->synth_;
    Synth::HostCallLock_c lock(synth);
    synth.setSampleRate(static_cast<float>(rate));
    // The clamp keeps the cast to int positive for any 32-bit frame count.
    synth.setBlockSize(static_cast<int>(std::min<std::uint32_t>(maxFrames, 0x7FFFFFFF)));
    synth.resume();
    p->sampleRate_ = rate;
    // Note records, pending outgoing events and global modulations from an earlier activation are
    // dropped, so nothing stale reaches the new session.
    p->notes_.clear();
    p->outCount_ = 0;
    for (double& m : p->globalMods_) m = 0.0;
    // active_ chooses paramFlush's path: while it is set, a flush runs as an audio call.
    p->active_ = synth.isOpened();
    return p->active_;
}

void ClapPlugin_c::deactivate(const clap::Plugin* plugin) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || !p->initialised_) return;
    MainCall_c call(*p, "deactivate");
    Synth::HostCallLock_c lock(*p->synth_);
    p->synth_->suspend();
    p->active_ = false;
}

// Nothing is prepared per processing run; only a null handle fails.
bool ClapPlugin_c::startProcessing(const clap::Plugin* plugin) { return self(plugin) != nullptr; }

void ClapPlugin_c::stopProcessing(const clap::Plugin*) {}

// Every voice stops at once; the notes' ends go to the host with the next block.
void ClapPlugin_c::reset(const clap::Plugin* plugin) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || !p->initialised_) return;
    // Runs in an audio-call scope, as process and an active flush do, because it works on the same
    // note records.
    platform::AudioCallScope_c audio;
    Synth& synth = *p->synth_;
    // If the synth refuses the MIDI window, nothing is stopped.
    if (!synth.beginMidiInput()) return;
    p->inProcess_ = true;
    // inProcess_ lets voice-end callbacks record; renderBase_ 0 and frames_ 1 clamp every note-end
    // time to frame 0.
    p->renderBase_ = 0;
    p->frames_ = 1;
    synth.stopAllNotes();
    // Notes still waiting for a voice never got one, and they end here too.
    p->notes_.endWaiting([&](const ClapNotes_c::Note_c& n) { p->noteEnded(n, 0); });
    p->inProcess_ = false;
    synth.endMidiInput();
}

// The flag is cleared first so that settle can ask again. The MainCall_c with mayCallBack true is
// the whole work: its exit runs settle, which may now rescan.
void ClapPlugin_c::onMainThread(const clap::Plugin* plugin) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr) return;
    p->callbackRequested_ = false;
    MainCall_c call(*p, "on_main_thread", true);
}

// The host's timer: the synth's idle work and the editor's pass, on the main thread.
void ClapPlugin_c::onTimer(const clap::Plugin* plugin, clap::Id timerId) {
    ClapPlugin_c* p = self(plugin);
    // A tick for another timer id is ignored.
    if (p == nullptr || !p->initialised_ || timerId != p->timerId_) return;
    MainCall_c call(*p, "on_timer", true);
    {
        Synth::HostCallLock_c lock(*p->synth_);
        // The synth's idle runs under the host-call lock; the editor's pass below runs outside it.
        p->synth_->idle();
    }
    EditorBase_c* editor = p->synth_->getEditor();
    if (editor != nullptr && editor->isOpen()) editor->idle();
    // The pass may have opened or closed the panel, so the watched fd is brought up to date
    // afterwards.
    p->watchEditorFd();
}

// The panel's X connection has something for us: the editor's pass takes it now, not at the next tick.
void ClapPlugin_c::onFd(const clap::Plugin* plugin, int fd, std::uint32_t) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || !p->initialised_) return;
    MainCall_c call(*p, "on_fd", true);
    EditorBase_c* editor = p->synth_->getEditor();
    // Only the watched fd starts a pass; any other fd only brings the watch up to date.
    if (fd == p->watchedFd_ && editor != nullptr && editor->isOpen()) editor->idle();
    p->watchEditorFd();
}

// Keeps at most one fd registered: the open editor's event fd, or none. An unchanged fd does
// nothing. Otherwise the old fd is unregistered, and watchedFd_ is set only if the new
// registration succeeds, so a failed one is tried again at the next call.
void ClapPlugin_c::watchEditorFd() {
    if (hostPosixFd_ == nullptr) return;
    EditorBase_c* editor = synth_->getEditor();
    const int fd = editor != nullptr && editor->isOpen() ? editor->eventFd() : -1;
    if (fd == watchedFd_) return;
    if (watchedFd_ >= 0) hostPosixFd_->unregisterFd(host_, watchedFd_);
    watchedFd_ = -1;
    if (fd >= 0 && hostPosixFd_->registerFd(host_, fd, clap::kPosixFdRead | clap::kPosixFdError)) watchedFd_ = fd;
}

// ---------------------------------------------------------------------------------------------
// Extensions

const void* ClapPlugin_c::getExtension(const clap::Plugin*, const char* id) {
    // The tables are static and shared by every instance; each entry finds its instance through
    // the plugin handle.
    static const clap::PluginAudioPorts audioPorts = {&audioPortCount, &audioPortGet};
    static const clap::PluginNotePorts notePorts = {&notePortCount, &notePortGet};
    static const clap::PluginParams params = {&paramCount,       &paramGetInfo,     &paramGetValue,
                                              &paramValueToText, &paramTextToValue, &paramFlush};
    static const clap::PluginState state = {&stateSave, &stateLoad};
    static const clap::PluginGui gui = {&guiIsApiSupported, &guiGetPreferredApi, &guiCreate,      &guiDestroy,
                                        &guiSetScale,       &guiGetSize,         &guiCanResize,   &guiGetResizeHints,
                                        &guiAdjustSize,     &guiSetSize,         &guiSetParent,   &guiSetTransient,
                                        &guiSuggestTitle,   &guiShow,            &guiHide};
    static const clap::PluginTimerSupport timer = {&onTimer};
    static const clap::PluginPosixFdSupport posixFd = {&onFd};
    static const clap::PluginLatency latency = {&latencyGet};
    static const clap::PluginVoiceInfo voiceInfo = {&voiceInfoGet};
    static const clap::PluginPresetLoad presetLoad = {&presetLoadFromLocation};
    // A null id gives null before strcmp is reached.
    if (id == nullptr) return nullptr;
    const struct {
        const char* id;
        const void* extension;
    } table[] = {
        {clap::kExtAudioPorts, &audioPorts}, {clap::kExtNotePorts, &notePorts},
        {clap::kExtParams, &params},         {clap::kExtState, &state},
        {clap::kExtGui, &gui},               {clap::kExtTimerSupport, &timer}, {clap::kExtPosixFdSupport, &posixFd},
        {clap::kExtLatency, &latency},       {clap::kExtVoiceInfo, &voiceInfo},
        {clap::kExtPresetLoad, &presetLoad}, {clap::kExtPresetLoadDraft, &presetLoad},
    };
    // A linear search; both preset-load ids lead to the same table.
    for (const auto& row : table)
        if (std::strcmp(id, row.id) == 0) return row.extension;
    return nullptr;
}

// No audio input; one stereo output.
std::uint32_t ClapPlugin_c::audioPortCount(const clap::Plugin* plugin, bool isInput) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr) return 0;
    MainCall_c call(*p, "audio_ports.count");
    return isInput ? 0 : 1;
}

bool ClapPlugin_c::audioPortGet(const clap::Plugin* plugin, std::uint32_t index, bool isInput,
                                clap::AudioPortInfo* info) {
    ClapPlugin_c* p = self(plugin);
    // Only output port 0 exists.
    if (p == nullptr || info == nullptr || isInput || index != 0) return false;
    MainCall_c call(*p, "audio_ports.get");
    // Zeroing first leaves every field not set below at zero.
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    copyName(info->name, sizeof info->name, "Output");
    info->flags = clap::kAudioPortIsMain;
    info->channelCount = 2;
    info->portType = "stereo";
    // No in-place pairing, since there is no input to pair with.
    info->inPlacePair = clap::kInvalidId;
    return true;
}

// One note input (CLAP notes preferred, MIDI too); one note output for the controllers the synth
// sends back (MIDI).
std::uint32_t ClapPlugin_c::notePortCount(const clap::Plugin* plugin, bool) {
    // Gives 1 for both directions, matching the input and the output port that notePortGet
    // describes.
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr) return 0;
    MainCall_c call(*p, "note_ports.count");
    return 1;
}

bool ClapPlugin_c::notePortGet(const clap::Plugin* plugin, std::uint32_t index, bool isInput,
                               clap::NotePortInfo* info) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || info == nullptr || index != 0) return false;
    MainCall_c call(*p, "note_ports.get");
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    if (isInput) {
        info->supportedDialects = clap::kNoteDialectClap | clap::kNoteDialectMidi;
        info->preferredDialect = clap::kNoteDialectClap;
        copyName(info->name, sizeof info->name, "Notes");
    } else {
        info->supportedDialects = clap::kNoteDialectMidi;
        info->preferredDialect = clap::kNoteDialectMidi;
        copyName(info->name, sizeof info->name, "MIDI Out");
    }
    return true;
}

// Reports no latency; no instance is needed.
std::uint32_t ClapPlugin_c::latencyGet(const clap::Plugin*) { return 0; }

bool ClapPlugin_c::voiceInfoGet(const clap::Plugin* plugin, clap::VoiceInfo* info) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || info == nullptr || !p->initialised_) return false;
    MainCall_c call(*p, "voice_info.get");
    Synth& synth = *p->synth_;
    // capacity is at least 1. count is the first instrument's polyphony clamped to 1..capacity:
    // polyphony 32 with 16 voices gives 16, and without an instrument count equals capacity.
    const int capacity = std::max(1, synth.getNumVoices());
    Instrument_c* instrument = synth.getInstrument(0);
    const int count = instrument != nullptr ? std::clamp(instrument->getPolyphony(), 1, capacity) : capacity;
    info->voiceCount = static_cast<std::uint32_t>(count);
    info->voiceCapacity = static_cast<std::uint32_t>(capacity);
    info->flags = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Parameters: ids are the synth's entries; values in their own units.

std::uint32_t ClapPlugin_c::paramCount(const clap::Plugin* plugin) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr) return 0;
    MainCall_c call(*p, "params.count");
    // Only described ids are counted, so this can be smaller than the synth's visible count.
    return static_cast<std::uint32_t>(p->ids_.size());
}

bool ClapPlugin_c::paramGetInfo(const clap::Plugin* plugin, std::uint32_t index, clap::ParamInfo* info) {
    ClapPlugin_c* p = self(plugin);
    // index is a position in ids_, not an id; infos_ and modSlot_ are then read by id.
    if (p == nullptr || info == nullptr || index >= p->ids_.size()) return false;
    MainCall_c call(*p, "params.get_info");
    const std::uint32_t id = p->ids_[index];
    const ParameterInfo_c& d = p->infos_[id];
    std::memset(info, 0, sizeof *info);
    info->id = id;
    std::uint32_t flags = 0;
    // Integer and enumeration kinds are stepped; only enumerations are marked as enums as well.
    if (d.kind != ParameterInfo_c::kContinuous) flags |= clap::kParamIsStepped;
    if (d.kind == ParameterInfo_c::kEnumeration) flags |= clap::kParamIsEnum;
    // An entry the instrument locks is read-only to the host and not offered with the others.
    flags |= d.automatable ? clap::kParamIsAutomatable : clap::kParamIsReadonly | clap::kParamIsHidden;
    // Those the instrument can vary on one voice take modulation for every voice or for single notes.
    if (p->modSlot_[id] >= 0)
        flags |= clap::kParamIsModulatable | clap::kParamIsModulatablePerNoteId | clap::kParamIsModulatablePerKey |
                 clap::kParamIsModulatablePerChannel | clap::kParamIsModulatablePerPort;
    info->flags = flags;
    // No cookie is given, so events come back with ids only.
    info->cookie = nullptr;
    copyName(info->name, sizeof info->name, d.name);
    copyName(info->module, sizeof info->module, d.groupName);
    // The range is in the synth's plain units; getParameterPlain and applyParamValue use the same
    // units.
    info->minValue = d.minimum;
    info->maxValue = d.maximum;
    info->defaultValue = d.defaultValue;
    return true;
}

bool ClapPlugin_c::paramGetValue(const clap::Plugin* plugin, clap::Id id, double* value) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || value == nullptr || !p->validParam(id)) return false;
    MainCall_c call(*p, "params.get_value");
    *value = p->synth_->getParameterPlain(static_cast<int>(id));
    return true;
}

bool ClapPlugin_c::paramValueToText(const clap::Plugin* plugin, clap::Id id, double value, char* text,
                                    std::uint32_t capacity) {
    ClapPlugin_c* p = self(plugin);
    // Non-finite values are refused before the synth formats them.
    if (p == nullptr || text == nullptr || capacity == 0 || !p->validParam(id) || !std::isfinite(value)) return false;
    MainCall_c call(*p, "params.value_to_text");
    const ParameterInfo_c& d = p->infos_[id];
    std::string shown;
    {
        Synth::HostCallLock_c lock(*p->synth_);
        shown = p->synth_->formatParameter(static_cast<int>(id), value);
    }
    // An empty result from the synth counts as a failure.
    if (shown.empty()) return false;
    // Numbers with their unit ("2500 Hz"), names as they are; text_to_value reads both back.
    const bool number = d.kind == ParameterInfo_c::kContinuous || d.kind == ParameterInfo_c::kInteger;
    // A continuous value formatted as "2500" with unit "Hz" becomes "2500 Hz"; other kinds are
    // shown as the synth formats them.
    if (number && !d.unit.empty()) shown += " " + d.unit;
    // copyName cuts to the host's capacity without splitting a UTF-8 character.
    copyName(text, capacity, shown);
    return true;
}

bool ClapPlugin_c::paramTextToValue(const clap::Plugin* plugin, clap::Id id, const char* text, double* value) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || text == nullptr || value == nullptr || !p->validParam(id)) return false;
    MainCall_c call(*p, "params.text_to_value");
    double plain = 0.0;
    bool ok = false;
    {
        Synth::HostCallLock_c lock(*p->synth_);
        ok = p->synth_->parseParameter(static_cast<int>(id), text, plain);
    }
    // The output is written only on success.
    if (ok) *value = plain;
    return ok;
}

void ClapPlugin_c::paramFlush(const clap::Plugin* plugin, const clap::InputEvents* in,
                              const clap::OutputEvents* out) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || !p->initialised_) return;
    // While active, a flush may come from the audio thread or stand in for process, so it runs in
    // an audio-call scope; while inactive, it is a main-thread call and its exit settles.
    if (p->active_) {
        platform::AudioCallScope_c audio;
        p->doFlush(in, out);
    } else {
        MainCall_c call(*p, "params.flush");
        p->doFlush(in, out);
    }
}

// Parameter events without audio: the host's values are applied, ours go out.
void ClapPlugin_c::doFlush(const clap::InputEvents* in, const clap::OutputEvents* out) {
    // A list without size gives no events; one without get gives null for each event, and those
    // are skipped.
    const std::uint32_t count = in != nullptr && in->size != nullptr ? in->size(in) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap::EventHeader* e = in->get != nullptr ? in->get(in, i) : nullptr;
        if (e == nullptr || e->spaceId != clap::kCoreEventSpace) continue;
        if (e->type == clap::kEventParamValue && e->size >= sizeof(clap::EventParamValue))
            applyParamValue(*reinterpret_cast<const clap::EventParamValue*>(e));
    }
    // Host values are applied first; then our queued changes go out, sorted, in the same list.
    drainParamQueue();
    sendOut(out);
}

void ClapPlugin_c::applyParamValue(const clap::EventParamValue& e) {
    // Only global values for described, automatable ids are taken, and non-finite values are
    // dropped.
    if (!validParam(e.paramId) || !isGlobal(e.noteId, e.channel, e.key) || !std::isfinite(e.value)) return;
    const ParameterInfo_c& d = infos_[e.paramId];
    if (!d.automatable) return;
    // The value is clamped to the declared range: 1.5 on a 0..1 parameter sets 1.
    synth_->setParameterPlain(static_cast<int>(e.paramId), std::clamp(e.value, d.minimum, d.maximum));
}

// Each queued item becomes a core event at frame 0 in the outgoing buffer: a value carries the
// wildcard address -1 and the item's flags, a gesture carries only its id.
void ClapPlugin_c::drainParamQueue() {
    ClapParamQueue_c::Item_c item;
    while (paramQueue_.pop(item)) {
        if (item.kind == ClapParamQueue_c::Item_c::kValue) {
            clap::EventParamValue e{};
            e.header = {sizeof e, 0, clap::kCoreEventSpace, clap::kEventParamValue, item.flags};
            e.paramId = item.id;
            e.cookie = nullptr;
            e.noteId = -1;
            e.portIndex = -1;
            e.channel = -1;
            e.key = -1;
            e.value = item.value;
            pushOut(&e, sizeof e, 0);
        } else {
            clap::EventParamGesture e{};
            const std::uint16_t type =
                item.kind == ClapParamQueue_c::Item_c::kBegin ? clap::kEventParamGestureBegin : clap::kEventParamGestureEnd;
            e.header = {sizeof e, 0, clap::kCoreEventSpace, type, 0};
            e.paramId = item.id;
            pushOut(&e, sizeof e, 0);
        }
    }
    // Cleared once the queue is empty, so settle can request a flush again for the next items.
    flushRequested_.store(false);
}

// Events are copied into fixed slots; when the buffer is full or an event is larger than a slot,
// the event is dropped. order records arrival so that sendOut keeps events of one frame in order,
// and the header's time is overwritten with the given time.
void ClapPlugin_c::pushOut(const void* event, std::uint32_t size, std::uint32_t time) {
    if (!out_ || outCount_ >= kMaxOut || size > sizeof(OutEvent_c::bytes)) return;
    OutEvent_c& o = out_[outCount_];
    o.time = time;
    o.order = static_cast<std::uint32_t>(outCount_);
    std::memcpy(o.bytes, event, size);
    reinterpret_cast<clap::EventHeader*>(o.bytes)->time = time;
    ++outCount_;
}

// The events go to the host in the order of their frames (in the order they were made within a frame).
// std::sort sorts in place; a stable sort would take a buffer from the heap on the audio thread.
void ClapPlugin_c::sendOut(const clap::OutputEvents* out) {
    if (out_ && outCount_ > 1) {
        std::sort(out_.get(), out_.get() + outCount_, [](const OutEvent_c& a, const OutEvent_c& b) {
            return a.time != b.time ? a.time < b.time : a.order < b.order;
        });
    }
    if (out != nullptr && out->tryPush != nullptr)
        for (int i = 0; i < outCount_; ++i) out->tryPush(out, reinterpret_cast<const clap::EventHeader*>(out_[i].bytes));
    // The buffer is emptied even without an output list, so events never carry over into the next
    // block.
    outCount_ = 0;
}

// ---------------------------------------------------------------------------------------------
// State: the VST 2.4 build's chunk behind a small header.

bool ClapPlugin_c::stateSave(const clap::Plugin* plugin, const clap::OutputStream* stream) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || stream == nullptr || !p->initialised_) return false;
    MainCall_c call(*p, "state.save");
    // The lock stays held until the write returns.
    Synth::HostCallLock_c lock(*p->synth_);
    void* data = nullptr;
    const int size = p->synth_->getChunk(&data, false);
    // A size of zero or less or a null pointer means there is nothing to save, which counts as a
    // failure.
    if (size <= 0 || data == nullptr) return false;
    return ClapState_c::write(stream, data, static_cast<std::uint64_t>(size));
}

bool ClapPlugin_c::stateLoad(const clap::Plugin* plugin, const clap::InputStream* stream) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || stream == nullptr || !p->initialised_) return false;
    // mayCallBack is set, so the rescan that a load requests runs when this call exits.
    MainCall_c call(*p, "state.load", true);
    return p->doStateLoad(stream);
}

// Three stages: ClapState_c reads and unwraps the stream, the synth checks the chunk, then the
// chunk is applied. A failure in either of the first two stages is logged as a warning and leaves
// the synth untouched.
bool ClapPlugin_c::doStateLoad(const clap::InputStream* stream) {
    std::vector<unsigned char> chunk;
    std::string error;
    bool ok = ClapState_c::read(stream, chunk, error);
    Synth& synth = *synth_;
    if (ok) {
        // Damaged or foreign data is refused before anything changes.
        Synth::HostCallLock_c lock(synth);
        if (!synth.canLoadChunk(chunk.data(), static_cast<std::intptr_t>(chunk.size()), false)) {
            ok = false;
            error = "not a state of this synth";
        }
    }
    if (!ok) {
        const std::string message = "Zelka: the state was not loaded: " + error;
        // A fresh flag, so every failed load is logged, not only the first.
        bool told = false;
        logOnce(told, clap::kLogWarning, message.c_str());
        return false;
    }
    {
        Synth::HostCallLock_c lock(synth);
        synth.setChunk(chunk.data(), static_cast<std::intptr_t>(chunk.size()), false);
    }
    // The host reads every value back when the outer MainCall_c settles.
    rescanWanted_ = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Presets: a factory program (its number or its name) or an .fxp file.

bool ClapPlugin_c::presetLoadFromLocation(const clap::Plugin* plugin, std::uint32_t kind, const char* location,
                                          const char* loadKey) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || !p->initialised_) return false;
    MainCall_c call(*p, "preset_load.from_location", true);
    const bool ok = p->doPresetLoad(kind, location, loadKey);
    // The host hears the outcome through its preset-load extension when it has one: loaded on
    // success, on_error with code 0 otherwise.
    if (p->hostPresetLoad_ != nullptr) {
        if (ok && p->hostPresetLoad_->loaded != nullptr)
            p->hostPresetLoad_->loaded(p->host_, kind, location, loadKey);
        else if (!ok && p->hostPresetLoad_->onError != nullptr)
            p->hostPresetLoad_->onError(p->host_, kind, location, loadKey, 0, "Zelka could not load this preset");
    }
    return ok;
}

bool ClapPlugin_c::doPresetLoad(std::uint32_t kind, const char* location, const char* loadKey) {
    Synth& synth = *synth_;
    if (kind == clap::kPresetLocationFile) {
        if (location == nullptr) return false;
        std::vector<unsigned char> sound;
        // The file is read as .fxp, taking only the ids listed in the synth's config; the sound is
        // applied with the chunk call's third argument true, where state loading passes false.
        const int size = FxpFile_c::read(location, sound, synth.config().acceptedIds);
        if (size <= 0) return false;
        Synth::HostCallLock_c lock(synth);
        if (synth.setChunk(sound.data(), size, true) <= 0) return false;
        rescanWanted_ = true;
        return true;
    }
    // Otherwise only plugin-kind locations with a load key are taken; the key is a program number
    // or a program name.
    if (kind != clap::kPresetLocationPlugin || loadKey == nullptr) return false;
    int program = -1;
    {
        Synth::HostCallLock_c lock(synth);
        // The bank folder is listed at the first question about its programs (quietly).
        char first[ChunkFormat_c::kHostProgramNameSize] = {};
        synth.getProgramNameIndexed(0, 0, first);
        char* end = nullptr;
        // The key is a number only if strtol used all of it and the value is in range: "12" with
        // at least 13 programs gives 12, while "12a" or "-1" go on to the name search.
        const long n = std::strtol(loadKey, &end, 10);
        if (end != loadKey && *end == 0 && n >= 0 && n < synth.config().numPrograms) program = static_cast<int>(n);
        // The first exact name match wins; a key that matches nothing leaves program at -1, and
        // that value is passed to selectBankProgram.
        for (int i = 0; program < 0 && i < synth.config().numPrograms; ++i) {
            char name[ChunkFormat_c::kHostProgramNameSize] = {};
            if (synth.getProgramNameIndexed(0, i, name) && std::strcmp(name, loadKey) == 0) program = i;
        }
        // Only programs the bank folder has (the host's program numbers go further), loaded as the
        // panel's program menu loads them; the host then hears of the new values.
        if (!synth.selectBankProgram(program)) return false;
    }
    rescanWanted_ = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// GUI: the panel as a child of the host's X11 window; its passes on the host's timer.

bool ClapPlugin_c::guiIsApiSupported(const clap::Plugin* plugin, const char* api, bool isFloating) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr) return false;
    MainCall_c call(*p, "gui.is_api_supported");
    // Only embedded X11 windows are offered, and only for a synth that has an editor.
    return api != nullptr && std::strcmp(api, clap::kWindowApiX11) == 0 && !isFloating &&
           p->synth_->getEditor() != nullptr;
}

bool ClapPlugin_c::guiGetPreferredApi(const clap::Plugin* plugin, const char** api, bool* isFloating) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || api == nullptr || isFloating == nullptr) return false;
    MainCall_c call(*p, "gui.get_preferred_api");
    *api = clap::kWindowApiX11;
    *isFloating = false;
    return true;
}

// Only marks the GUI as created and forgets any parent; the window itself is made in set_parent.
bool ClapPlugin_c::guiCreate(const clap::Plugin* plugin, const char* api, bool isFloating) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || !p->initialised_) return false;
    MainCall_c call(*p, "gui.create");
    if (api == nullptr || std::strcmp(api, clap::kWindowApiX11) != 0 || isFloating || p->synth_->getEditor() == nullptr)
        return false;
    p->guiCreated_ = true;
    p->parentWindow_ = 0;
    return true;
}

void ClapPlugin_c::guiDestroy(const clap::Plugin* plugin) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr) return;
    MainCall_c call(*p, "gui.destroy");
    // Closing the editor goes before watchEditorFd, so the fd watch is dropped along with the
    // window.
    if (EditorBase_c* editor = p->synth_->getEditor()) editor->close();
    p->watchEditorFd();
    p->guiCreated_ = false;
    p->parentWindow_ = 0;
}

// 1.0 is 100 %; a host that counts in percent (100, 200) is understood too.
bool ClapPlugin_c::guiSetScale(const clap::Plugin* plugin, double scale) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || !(scale > 0.0) || !std::isfinite(scale)) return false;
    MainCall_c call(*p, "gui.set_scale");
    EditorBase_c* editor = p->synth_->getEditor();
    if (editor == nullptr) return false;
    // Values of 50 and above are read as percent: 200 becomes 2.0, while 1.5 stays 1.5.
    if (scale >= 50.0) scale /= 100.0;
    editor->setContentScale(static_cast<float>(scale));
    return true;
}

bool ClapPlugin_c::guiGetSize(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || width == nullptr || height == nullptr) return false;
    MainCall_c call(*p, "gui.get_size");
    EditorBase_c* editor = p->synth_->getEditor();
    int w = 0, h = 0;
    // The size comes only from the editor; a missing editor or a size that is not positive fails.
    if (editor == nullptr || !editor->getSize(w, h) || w <= 0 || h <= 0) return false;
    *width = static_cast<std::uint32_t>(w);
    *height = static_cast<std::uint32_t>(h);
    return true;
}

// The panel has two sizes, chosen by its zoom (or the host's scale), never dragged.
bool ClapPlugin_c::guiCanResize(const clap::Plugin* plugin) {
    // The call is opened only for its thread check and its settle.
    if (ClapPlugin_c* p = self(plugin)) MainCall_c call(*p, "gui.can_resize");
    return false;
}

bool ClapPlugin_c::guiGetResizeHints(const clap::Plugin* plugin, clap::GuiResizeHints* hints) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || hints == nullptr) return false;
    MainCall_c call(*p, "gui.get_resize_hints");
    hints->canResizeHorizontally = false;
    hints->canResizeVertically = false;
    hints->preserveAspectRatio = false;
    // preserveAspectRatio is false, so these base dimensions only describe the panel's shape.
    hints->aspectRatioWidth = kBaseWidth;
    hints->aspectRatioHeight = kBaseHeight;
    return true;
}

// Every request is answered with the current size, since the panel cannot be dragged to another
// one.
bool ClapPlugin_c::guiAdjustSize(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || width == nullptr || height == nullptr) return false;
    MainCall_c call(*p, "gui.adjust_size");
    std::uint32_t w = 0, h = 0;
    if (!guiGetSize(plugin, &w, &h)) return false;
    *width = w;
    *height = h;
    return true;
}

bool ClapPlugin_c::guiSetSize(const clap::Plugin* plugin, std::uint32_t width, std::uint32_t height) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr) return false;
    MainCall_c call(*p, "gui.set_size");
    std::uint32_t w = 0, h = 0;
    // Succeeds only when the host asks for exactly the current size.
    return guiGetSize(plugin, &w, &h) && w == width && h == height;
}

// Needs a parent from set_parent; an editor that is already open counts as success. The X11 window
// id is passed as a pointer.
bool ClapPlugin_c::openEditor() {
    EditorBase_c* editor = synth_->getEditor();
    if (editor == nullptr || parentWindow_ == 0) return false;
    if (editor->isOpen()) return true;
    return editor->open(reinterpret_cast<void*>(parentWindow_), nullptr);
}

// The panel's window is made here, inside the host's window: some hosts look for it before show.
bool ClapPlugin_c::guiSetParent(const clap::Plugin* plugin, const clap::Window* window) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr || window == nullptr || window->api == nullptr) return false;
    MainCall_c call(*p, "gui.set_parent");
    if (!p->guiCreated_ || std::strcmp(window->api, clap::kWindowApiX11) != 0 || window->x11 == 0) return false;
    // A new parent first closes the panel in the old one, so it opens afresh inside the new
    // window.
    if (EditorBase_c* editor = p->synth_->getEditor(); editor != nullptr && editor->isOpen()) editor->close();
    p->parentWindow_ = window->x11;
    const bool open = p->openEditor();
    p->watchEditorFd();
    return open;
}

// Only embedded windows are made, so a transient parent is declined.
bool ClapPlugin_c::guiSetTransient(const clap::Plugin*, const clap::Window*) { return false; }

void ClapPlugin_c::guiSuggestTitle(const clap::Plugin*, const char*) {}

// Opens the editor again in the remembered parent if hide closed it.
bool ClapPlugin_c::guiShow(const clap::Plugin* plugin) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr) return false;
    MainCall_c call(*p, "gui.show");
    const bool shown = p->guiCreated_ && p->openEditor();
    p->watchEditorFd();
    return shown;
}

// Hidden, the panel's window goes (and with it every pass); show makes it again in the same parent.
bool ClapPlugin_c::guiHide(const clap::Plugin* plugin) {
    ClapPlugin_c* p = self(plugin);
    if (p == nullptr) return false;
    MainCall_c call(*p, "gui.hide");
    if (EditorBase_c* editor = p->synth_->getEditor()) editor->close();
    p->watchEditorFd();
    // Reports whether a GUI exists, although the editor is now closed.
    return p->guiCreated_;
}

// ---------------------------------------------------------------------------------------------
// Processing

std::int32_t ClapPlugin_c::process(const clap::Plugin* plugin, const clap::Process* process) {
    ClapPlugin_c* p = self(plugin);
    // A null process or an instance without a successful init is answered with an error; the work
    // runs in an audio-call scope.
    if (p == nullptr || process == nullptr || !p->initialised_) return clap::kProcessError;
    platform::AudioCallScope_c audio;
    return p->doProcess(*process);
}

std::int32_t ClapPlugin_c::doProcess(const clap::Process& process) {
    checkAudioThread();
    Synth& synth = *synth_;
    inProcess_ = true;
    transport_ = process.transport;
    const std::uint32_t frames = process.framesCount;
    // frames_ bounds the times that voice and MIDI callbacks report during rendering.
    frames_ = frames;
    // Main-thread changes queued since the last block go out with this block, at frame 0.
    drainParamQueue();

    float* channels[2] = {nullptr, nullptr};
    float** outputs = nullptr;
    // Rendering needs two 32-bit channels; without them the synth still runs with null outputs, so
    // notes and events keep moving.
    if (process.audioOutputsCount >= 1 && process.audioOutputs != nullptr) {
        clap::AudioBuffer& buffer = process.audioOutputs[0];
        if (buffer.data32 != nullptr && buffer.channelCount >= 2 && buffer.data32[0] != nullptr &&
            buffer.data32[1] != nullptr) {
            channels[0] = buffer.data32[0];
            channels[1] = buffer.data32[1];
            outputs = channels;
        }
        // The output is never marked constant.
        buffer.constantMask = 0;
    }

    const clap::InputEvents* in = process.inEvents;
    // A list that lacks size or get is treated as empty.
    const std::uint32_t count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size(in) : 0;
    std::uint32_t next = 0;
    std::uint32_t position = 0;
    bool reconciled = false;
    // The block goes in parts: each ends at an event the synth cannot take at its frame (a
    // parameter value or modulation, a choke, an expression), which then applies before the next
    // part. Notes and MIDI travel inside a part at their frames, so a block with nothing else is
    // rendered in one piece, as the VST 2.4 build renders it.
    do {
        std::uint32_t end = frames;
        // When the synth refuses the MIDI window, note, modulation and expression events in this
        // part are skipped, while parameter values still apply.
        const bool window = synth.beginMidiInput();
        // Voices freed since the last block are reconciled once per block, at the first open
        // window, before new notes can take those voices.
        if (window && !reconciled) {
            reconcileVoices();
            reconciled = true;
        }
        while (next < count) {
            const clap::EventHeader* e = in->get(in, next);
            if (e == nullptr || e->size < sizeof(clap::EventHeader)) {
                ++next;
                continue;
            }
            // Times are clamped into the block and never before the current part: 700 in a
            // 512-frame block becomes 511, and an out-of-order 100 after position 200 becomes 200.
            std::uint32_t time = frames > 0 ? std::min(e->time, frames - 1) : 0;
            if (time < position) time = position;
            // A splitting event at a later frame ends this part there and is left unconsumed; the
            // next pass starts at its frame and handles it at offset 0. An event at the current
            // position is applied at once.
            if (time > position && !goesWithTheNotes(*e)) {
                end = time;
                break;
            }
            // offset counts from the start of the part, because render starts at position.
            handleEvent(*e, static_cast<int>(time - position), window);
            ++next;
        }
        if (window) synth.endMidiInput();
        // A zero-frame block renders nothing, but all its events are still handled in the single
        // pass.
        if (end > position) {
            // renderBase_ lets callbacks during render turn part offsets into block frames: a
            // voice that starts at offset 10 in the part beginning at 256 is reported at 266.
            renderBase_ = static_cast<int>(position);
            float* part[2] = {nullptr, nullptr};
            if (outputs != nullptr) {
                part[0] = outputs[0] + position;
                part[1] = outputs[1] + position;
            }
            synth.render(outputs != nullptr ? part : nullptr, static_cast<int>(end - position), false);
        }
        position = end;
    } while (position < frames);

    // Notes that got no voice (muted, outside the zone, no voice free) end with the block.
    if (synth.beginMidiInput()) {
        if (!reconciled) reconcileVoices();
        // These notes end on the block's last frame.
        notes_.endWaiting([&](const ClapNotes_c::Note_c& n) { noteEnded(n, frames > 0 ? frames - 1 : 0); });
        synth.endMidiInput();
    }
    sendOut(process.outEvents);
    transport_ = nullptr;
    inProcess_ = false;

    // A host without timers: it is asked for a main-thread call now and then, which brings it what
    // the synth's own threads kept for it.
    if (timerId_ == clap::kInvalidId) {
        framesSinceCallback_ += frames;
        // About ten times a second: at 48000 Hz the threshold is 4800 frames.
        if (framesSinceCallback_ >= static_cast<std::uint64_t>(sampleRate_ / 10.0) && host_->requestCallback != nullptr) {
            framesSinceCallback_ = 0;
            host_->requestCallback(host_);
        }
    }
    return clap::kProcessContinue;
}

void ClapPlugin_c::handleEvent(const clap::EventHeader& e, int offset, bool window) {
    if (e.spaceId != clap::kCoreEventSpace) return;  // another space: not ours
    Synth& synth = *synth_;
    switch (e.type) {
        case clap::kEventNoteOn: {
            if (!window || e.size < sizeof(clap::EventNote)) return;
            const auto& n = reinterpret_cast<const clap::EventNote&>(e);
            // Only port 0, channels 0..15 and keys 0..127 are taken; a wildcard channel or key
            // cannot start a note.
            if (n.portIndex != 0 || n.channel < 0 || n.channel > 15 || n.key < 0 || n.key > 127) return;
            // Velocity 0..1 maps to 1..127: 0.5 gives lround(63.5) = 64, 0 becomes 1 so it does
            // not reach the synth as a MIDI note-off, and a non-finite velocity gives 127.
            const double v = std::isfinite(n.velocity) ? std::clamp(n.velocity, 0.0, 1.0) : 1.0;
            // A velocity of 0 is a note-on too: the quietest one.
            const int velocity = std::clamp(static_cast<int>(std::lround(v * 127.0)), 1, 127);
            // The note is recorded before the synth gets it, so a voice started for it can find
            // its note id in notes_.
            notes_.noteOn(n.portIndex, n.channel, n.key, n.noteId);
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(0x90 | n.channel), static_cast<std::uint8_t>(n.key),
                                           static_cast<std::uint8_t>(velocity), 0};
            synth.midiInput(offset, bytes);
            return;
        }
        case clap::kEventNoteOff: {
            if (!window || e.size < sizeof(clap::EventNote)) return;
            const auto& n = reinterpret_cast<const clap::EventNote&>(e);
            noteOff(n.portIndex, n.channel, n.key, n.noteId, n.velocity, offset);
            return;
        }
        case clap::kEventNoteChoke: {
            if (!window || e.size < sizeof(clap::EventNote)) return;
            const auto& n = reinterpret_cast<const clap::EventNote&>(e);
            // The matching voices are cut at once (a short fade); their ends come as they finish.
            notes_.forMatching(n.portIndex, n.channel, n.key, n.noteId, [&](ClapNotes_c::Note_c& note) {
                if (note.voice >= 0) synth.freeVoice(note.voice);
            });
            return;
        }
        case clap::kEventMidi: {
            if (!window || e.size < sizeof(clap::EventMidi)) return;
            const auto& m = reinterpret_cast<const clap::EventMidi&>(e);
            // Only port 0 and messages that begin with a status byte are taken.
            if (m.portIndex != 0 || m.data[0] < 0x80) return;
            // A MIDI note-on with a velocity above 0 is recorded with note id -1, so its voice
            // gets a note end like a CLAP note; a velocity of 0 is a note-off in MIDI and is not
            // recorded.
            if ((m.data[0] & 0xF0) == 0x90 && m.data[2] > 0 && m.data[1] < 128)
                notes_.noteOn(0, m.data[0] & 0x0F, m.data[1], -1);
            const std::uint8_t bytes[4] = {m.data[0], m.data[1], m.data[2], 0};
            synth.midiInput(offset, bytes);
            return;
        }
        // Parameter values apply even without a MIDI window.
        case clap::kEventParamValue:
            if (e.size >= sizeof(clap::EventParamValue)) applyParamValue(reinterpret_cast<const clap::EventParamValue&>(e));
            return;
        case clap::kEventParamMod:
            if (window && e.size >= sizeof(clap::EventParamMod)) applyParamMod(reinterpret_cast<const clap::EventParamMod&>(e));
            return;
        case clap::kEventNoteExpression:
            if (window && e.size >= sizeof(clap::EventNoteExpression))
                applyExpression(reinterpret_cast<const clap::EventNoteExpression&>(e));
            return;
        default:
            return;
    }
}

void ClapPlugin_c::applyParamMod(const clap::EventParamMod& e) {
    // Only ids with a modulation slot take modulation. The slot is also the note's bit in
    // valuesSet: slot 3 is bit 8.
    if (!validParam(e.paramId) || modSlot_[e.paramId] < 0 || !std::isfinite(e.amount)) return;
    const int slot = modSlot_[e.paramId];
    const std::uint32_t bit = 1u << slot;
    Synth& synth = *synth_;
    // A global address, with port -1 or 0, sets the amount that every later voice starts with
    // (shapeStartedVoice) and updates the voices already sounding.
    if (isGlobal(e.noteId, e.channel, e.key) && e.portIndex <= 0) {
        // Every voice, except those with a modulation of their own (which already includes this one).
        globalMods_[slot] = e.amount;
        notes_.forMatching(-1, -1, -1, -1, [&](ClapNotes_c::Note_c& n) {
            if (n.voice >= 0 && (n.valuesSet & bit) == 0)
                synth.setVoiceModulation(n.voice, static_cast<int>(e.paramId), e.amount);
        });
        return;
    }
    // A per-note amount is stored on the note, so a voice that starts for it later takes the
    // amount; a sounding voice gets it now.
    notes_.forMatching(e.portIndex, e.channel, e.key, e.noteId, [&](ClapNotes_c::Note_c& n) {
        n.values[slot] = static_cast<float>(e.amount);
        n.valuesSet |= bit;
        if (n.voice >= 0) synth.setVoiceModulation(n.voice, static_cast<int>(e.paramId), e.amount);
    });
}

// Expressions use the notes' value slots beside the modulation slots, and they are kept only per
// note: even a wildcard address writes into each matching note.
void ClapPlugin_c::applyExpression(const clap::EventNoteExpression& e) {
    if (!std::isfinite(e.value)) return;
    int slot = -1;
    Synth::VoiceExpression expression = Synth::VoiceExpression::kTuning;
    switch (e.expressionId) {
        case clap::kExpressionTuning: slot = kTuningSlot; expression = Synth::VoiceExpression::kTuning; break;
        case clap::kExpressionVolume: slot = kVolumeSlot; expression = Synth::VoiceExpression::kVolume; break;
        case clap::kExpressionBrightness: slot = kBrightnessSlot; expression = Synth::VoiceExpression::kBrightness; break;
        default: return;  // pan (the voices are mono), vibrato, expression, pressure: not taken
    }
    notes_.forMatching(e.portIndex, e.channel, e.key, e.noteId, [&](ClapNotes_c::Note_c& n) {
        n.values[slot] = static_cast<float>(e.value);
        n.valuesSet |= 1u << slot;
        if (n.voice >= 0) synth_->setVoiceExpression(n.voice, expression, e.value);
    });
}

// A voice starts a note: it takes that note's modulations and expressions (or the ones of every voice).
void ClapPlugin_c::shapeStartedVoice(int voice, const ClapNotes_c::Note_c* note) {
    Synth& synth = *synth_;
    // Offsets are reset first; then each modulation slot gets the note's own amount when its bit
    // is set, or the global amount otherwise. Zero amounts are not sent.
    synth.resetVoiceOffsets(voice);
    for (std::size_t k = 0; k < modIds_.size(); ++k) {
        const bool own = note != nullptr && (note->valuesSet & (1u << k)) != 0;
        const double amount = own ? note->values[k] : globalMods_[k];
        if (amount != 0.0) synth.setVoiceModulation(voice, static_cast<int>(modIds_[k]), amount);
    }
    // Without a note record only global modulation applies, and no expression is set.
    if (note == nullptr) return;
    const struct {
        int slot;
        Synth::VoiceExpression expression;
    } expressions[] = {{kTuningSlot, Synth::VoiceExpression::kTuning},
                       {kVolumeSlot, Synth::VoiceExpression::kVolume},
                       {kBrightnessSlot, Synth::VoiceExpression::kBrightness}};
    for (const auto& x : expressions)
        if (note->valuesSet & (1u << x.slot)) synth.setVoiceExpression(voice, x.expression, note->values[x.slot]);
}

// A release of every matching note: the synth releases by channel and key.
void ClapPlugin_c::noteOff(int port, int channel, int key, std::int32_t noteId, double velocity, int offset) {
    // A port above 0, a channel above 15 or a key above 127 is refused; negative values are
    // wildcards. Release velocity 0..1 becomes 0..127, and a non-finite one becomes 0.
    if (port > 0 || channel > 15 || key > 127) return;
    const double v = std::isfinite(velocity) ? std::clamp(velocity, 0.0, 1.0) : 0.0;
    const std::uint8_t release = static_cast<std::uint8_t>(std::lround(v * 127.0));
    const auto send = [&](int c, int k) {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(0x80 | c), static_cast<std::uint8_t>(k), release, 0};
        synth_->midiInput(offset, bytes);
    };
    // A full address needs no lookup: one note-off goes out for that channel and key, whatever the
    // note id.
    if (channel >= 0 && key >= 0) {
        send(channel, key);
        return;
    }
    // An address with wildcards (a note id alone, a whole channel): the keys of the notes it names.
    std::uint32_t sent[16][4] = {};
    notes_.forMatching(port, channel, key, noteId, [&](ClapNotes_c::Note_c& n) {
        // sent holds one bit per channel and key (128 keys in 4 words of 32), so several notes on
        // one key send one note-off: key 70 is word 2, bit 6.
        std::uint32_t& bits = sent[n.channel & 15][(n.key & 127) >> 5];
        const std::uint32_t bit = 1u << (n.key & 31);
        if (bits & bit) return;
        bits |= bit;
        send(n.channel & 15, n.key & 127);
    });
}

void ClapPlugin_c::noteEnded(const ClapNotes_c::Note_c& note, std::uint32_t time) {
    // A record that holds no note gives nothing, so callers can pass whatever voiceEnded or
    // voiceStarted returned.
    if (!note.used) return;
    clap::EventNote e{};
    e.header = {sizeof e, time, clap::kCoreEventSpace, clap::kEventNoteEnd, 0};
    e.noteId = note.noteId;
    e.portIndex = note.port;
    e.channel = note.channel;
    e.key = note.key;
    e.velocity = 0.0;
    pushOut(&e, sizeof e, time);
}

// A voice the synth freed while no process was recording still has a note here; each such voice
// has its note ended at frame 0. Voices at or beyond ClapNotes_c's limit are not looked at.
void ClapPlugin_c::reconcileVoices() {
    PolyNoteTable_c& table = synth_->getNoteTable();
    for (int v = 0; v < table.size() && v < ClapNotes_c::kMaxVoices; ++v) {
        if (notes_.ofVoice(v) == nullptr || table.getState(v) != PolyNoteTable_c::kFree) continue;
        noteEnded(notes_.voiceEnded(v), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The synth's host

void ClapPlugin_c::automate(int index, float value) {
    if (index == Synth::kChangeSignalEntry) {
        // A preset file was loaded or saved by the panel: the project changed.
        if (hostState_ != nullptr && hostState_->markDirty != nullptr) hostState_->markDirty(host_);
        return;
    }
    // Negative or invalid ids are ignored.
    if (index < 0 || !validParam(static_cast<std::uint32_t>(index))) return;
    const std::uint32_t id = static_cast<std::uint32_t>(index);
    // The synth reports normalized values; the host gets plain ones, in the units get_info gave.
    const double plain = synth_->normalizedToPlain(index, value);
    // Inside a gesture the value is queued at once; its begin and end come from beginEdit and
    // endEdit.
    if (gestureOpen_[id]) {
        queueParam(ClapParamQueue_c::Item_c::kValue, id, plain);
        return;
    }
    // Outside a gesture: a change of the panel's (a menu, a key) or one the host did not make (a
    // program, a learned controller), told apart by the display refresh that follows the latter.
    if (std::find(unwrapped_.begin(), unwrapped_.end(), id) == unwrapped_.end()) unwrapped_.push_back(id);
    // Only the latest value is kept for each id.
    unwrappedValue_[id] = plain;
}

void ClapPlugin_c::beginEdit(int index) {
    if (index < 0 || !validParam(static_cast<std::uint32_t>(index))) return;
    const std::uint32_t id = static_cast<std::uint32_t>(index);
    // Pending changes made outside a gesture go out first, so they come before this gesture's
    // begin. A second begin on an open gesture is ignored.
    emitUnwrapped(false);
    if (gestureOpen_[id]) return;
    gestureOpen_[id] = true;
    queueParam(ClapParamQueue_c::Item_c::kBegin, id, 0.0);
}

void ClapPlugin_c::endEdit(int index) {
    if (index < 0 || !validParam(static_cast<std::uint32_t>(index))) return;
    const std::uint32_t id = static_cast<std::uint32_t>(index);
    // An end without an open gesture is dropped, so every queued end follows a queued begin for
    // the same id.
    if (!gestureOpen_[id]) return;
    gestureOpen_[id] = false;
    queueParam(ClapParamQueue_c::Item_c::kEnd, id, 0.0);
}

void ClapPlugin_c::refreshDisplay() {
    // Changes the host did not make go out with do-not-record, and the rescan follows at the next
    // settle that may call back.
    emitUnwrapped(true);
    rescanWanted_ = true;
}

bool ClapPlugin_c::resizeWindow(int width, int height) {
    // Refused without the host's resize function or for a size that is not positive; the host's
    // answer is returned as it is.
    if (hostGui_ == nullptr || hostGui_->requestResize == nullptr || width <= 0 || height <= 0) return false;
    return hostGui_->requestResize(host_, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

HostIdentity_c ClapPlugin_c::identity() {
    HostIdentity_c identity;
    if (host_->name != nullptr) identity.product = host_->name;
    if (host_->vendor != nullptr) identity.vendor = host_->vendor;
    // atoi reads the leading digits of the host's version: "8.2" gives 8, and a version without
    // leading digits gives 0.
    if (host_->version != nullptr) identity.version = std::atoi(host_->version);
    return identity;
}

// True when a host timer was registered in init.
bool ClapPlugin_c::suppliesIdle() { return timerId_ != clap::kInvalidId; }

bool ClapPlugin_c::resizesWindows() { return hostGui_ != nullptr && hostGui_->requestResize != nullptr; }

bool ClapPlugin_c::transport(TransportInfo_c& info) {
    // Valid only during process, while transport_ points at the host's data; the tempo is 0 when
    // the host gives none.
    if (transport_ == nullptr) return false;
    info.tempo = (transport_->flags & clap::kTransportHasTempo) != 0 ? transport_->tempo : 0.0;
    info.playing = (transport_->flags & clap::kTransportIsPlaying) != 0;
    return true;
}

void ClapPlugin_c::midiOut(int offset, const std::uint8_t* bytes, int size) {
    // Taken only during processing, and only for messages of 1 to 3 bytes.
    if (!inProcess_ || bytes == nullptr || size <= 0 || size > 3) return;
    clap::EventMidi e{};
    // offset counts from the current part; adding renderBase_ and clamping to the last frame gives
    // the time in the block.
    const std::uint32_t time = std::min<std::uint32_t>(static_cast<std::uint32_t>(renderBase_ + std::max(0, offset)),
                                                       frames_ > 0 ? frames_ - 1 : 0);
    e.header = {sizeof e, time, clap::kCoreEventSpace, clap::kEventMidi, 0};
    e.portIndex = 0;
    for (int i = 0; i < size; ++i) e.data[i] = bytes[i];
    pushOut(&e, sizeof e, time);
}

void ClapPlugin_c::voiceStarted(int offset, int voice, int channel, int key) {
    // Only while processing (the thread is asked first: the flag is the audio thread's): a voice the
    // synth stops with rendering blocked is found by reconcileVoices at the next block.
    if (!platform::onAudioThread() || !inProcess_) return;
    const std::uint32_t time = std::min<std::uint32_t>(static_cast<std::uint32_t>(renderBase_ + std::max(0, offset)),
                                                       frames_ > 0 ? frames_ - 1 : 0);
    ClapNotes_c::Note_c taken;
    // If the voice still carried a note, voiceStarted hands that note back in taken, and it ends
    // here before the voice is shaped for the new one; an empty record gives no event.
    const ClapNotes_c::Note_c* note = notes_.voiceStarted(voice, channel, key, taken);
    noteEnded(taken, time);
    shapeStartedVoice(voice, note);
}

void ClapPlugin_c::voiceEnded(int offset, int voice) {
    // The same guard as in voiceStarted: a voice that ends outside processing is found later by
    // reconcileVoices.
    if (!platform::onAudioThread() || !inProcess_) return;
    const std::uint32_t time = std::min<std::uint32_t>(static_cast<std::uint32_t>(renderBase_ + std::max(0, offset)),
                                                       frames_ > 0 ? frames_ - 1 : 0);
    noteEnded(notes_.voiceEnded(voice), time);
}
