#include "shell/Synth.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

#include "editor/ZelkaEditor.h"
#include "engine/Instrument.h"
#include "framework/Support.h"
#include "platform/AudioThread.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/LibraryFolder.h"
#include "platform/OwnThread.h"
#include "presets/FileList.h"

namespace {

struct HostRow {
    const char* prefix;
    int id;
};

// Product-string prefixes; every match overwrites the id, so the last match wins.
const HostRow kHostRows[] = {
    {"Cubase", 0},     {"Cubasis", 0},           {"Nuendo", 0},           {"ProTools", 1},   {"Live", 5},
    {"Fruity", 6},     {"Orion", 4},             {"Logic", 2},            {"Making Waves", 8},
    {"MultitrackStudio", 9}, {"SingerSongWriter", 10}, {"Cakewalk", 11},  {"Samplitude", 12},
    {"Tracktion", 13}, {"GarageBand", 14},       {"Receptor", 16},
};
const HostRow kLateHostRows[] = {
    {"REAPER", 15}, {"Chainer", 17}, {"FX Teleport Server", 18}, {"Kore", 19},
};

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

float patternBlock[Synth::kPatternSize];

struct PatternFiller {
    PatternFiller() {
        float v = -1e-7f;
        for (float& x : patternBlock) {
            x = v;
            v = -v;
        }
    }
} patternFiller;


SynthCoreConfig_c coreConfiguration(const SynthConfig_c& c) {
    SynthCoreConfig_c core;
    core.numSoundSlots = c.numSoundSlots;
    core.numFxSoundSlots = c.numFxSoundSlots;
    core.numPrograms = c.numPrograms;
    core.numInstruments = c.numInstruments;
    core.numVoices = c.numVoices;
    core.stereoOutputs = c.stereoOutputs;
    core.monoOutputs = c.monoOutputs;
    return core;
}

}  // namespace

const float* Synth::denormalPattern() { return patternBlock; }

// No thread_local here: its first use on a host's audio thread would allocate the library's
// thread-local block there.
bool Synth::onHostAudioThread() const {
    if (platform::onAudioThread()) return true;
    const std::thread::id self = std::this_thread::get_id();
    return audioThread_.load(std::memory_order_relaxed) == self && openThread_.load(std::memory_order_relaxed) != self;
}

Synth::Synth(const SynthConfig_c& config)
    : SynthCore_c(coreConfiguration(config)), config_(config), sysGlo_(config.shortName) {
    openInProgress_ = 1;
    stereoCount_ = config_.stereoOutputs;
    monoCount_ = config_.monoOutputs;
    if (config_.visibleParameterCount > config_.parameterTableSize || config_.numInstruments >= 440) {
        openInProgress_ = 0;
        return;  // exists, but never opens
    }
    seedRandom(static_cast<unsigned>(std::time(nullptr)));
    editor_ = std::make_unique<ZelkaEditor_c>(editorHost_);
    constructed_ = true;
    openInProgress_ = 0;
}

Synth::~Synth() {
    // The editor goes first: its window, its fallback pump and whatever its pass is doing on this synth.
    if (editor_) editor_->close();
    stopIdleTimer();
    // Answers of dialogs still open would reach objects that are going.
    platform::cancelChildren(this);
    // Messages that no idle call showed any more: their texts are ours.
    Command_c command;
    while (idleCommandQueue_.pop(command))
        if (command.code == 'P') delete[] static_cast<char*>(command.text);
}

void Synth::setHost(PluginHost_c* host) {
    host_ = host != nullptr ? host : &noHost_;
    identifyHost();
}

void Synth::stopIdleTimer() {
    idleTimer_.stop();  // its call-back uses this object
    idleTimerArmed_.store(false);
}

// ---------------------------------------------------------------------------------------------
// Host identification and the host's view

void Synth::identifyHost() {
    const HostIdentity_c identity = host_->identity();
    copyText(hostProduct_, identity.product.c_str(), kHostTextSize);
    copyText(hostVendor_, identity.vendor.c_str(), kHostTextSize);
    hostVendorVersion_ = identity.version;
    hostId_ = 20;
    for (const HostRow& row : kHostRows)
        if (startsWith(hostProduct_, row.prefix)) hostId_ = row.id;
    if (startsWith(hostProduct_, "SingerSongWriter9")) hostVendorVersion_ = 9;
    if (startsWith(hostVendor_, "Muse Research")) hostId_ = 16;
    for (const HostRow& row : kLateHostRows)
        if (startsWith(hostProduct_, row.prefix)) hostId_ = row.id;
}

int Synth::getVendorVersion() const {
    int value = 0;
    for (const char* p = config_.versionString; *p != 0 && value < 1000; ++p)
        if (*p >= '0' && *p <= '9') value = value * 10 + (*p - '0');
    while (value > 0 && value < 1000) value *= 10;
    return value;
}

bool Synth::onHostUiThread() { return !platform::onAudioThread() && !platform::onOwnThread(); }

bool Synth::holdForHost(const HostCallQueue_c::Call_c& call) {
    if (platform::onOwnThread()) {
        waitingCalls_.keep(call);
        return true;
    }
    return platform::refuseOnAudioThread("a host call other than the time and MIDI output");
}

void Synth::notifyAutomate(int index, float value) {
    if (config_.exposeParameters && !holdForHost({HostCallQueue_c::Call_c::kAutomate, index, value}))
        host_->automate(index, value);
}

void Synth::notifyEdit(bool begin, int index) {
    using Call = HostCallQueue_c::Call_c;
    if (holdForHost({begin ? Call::kBeginEdit : Call::kEndEdit, index})) return;
    begin ? host_->beginEdit(index) : host_->endEdit(index);
}

void Synth::updateHostDisplay() {
    if (onHostUiThread())
        host_->refreshDisplay();
    else
        waitingCalls_.markDisplayChanged();
}

void Synth::refreshHostDisplay() {
    // A bank load marks the factory bank as scanned too.
    if (!factoryBankScanned_ && !presets_.isFactoryBankScanned()) return;
    // A load the host asked for (its chunk) or the default program at start-up: the host reads the
    // values as they are (an automation report would mark its project as changed).
    if (quietLoadDepth_ > 0) {
        updateHostDisplay();
        return;
    }
    hostViewStale_.store(true);
    if (onHostUiThread()) syncHostView();
}

void Synth::onHostCall() {
    if (!onHostUiThread()) return;
    waitingCalls_.deliver(*host_);
    if (hostViewStale_.load()) syncHostView();
}

Synth::HostCallLock_c::HostCallLock_c(Synth& synth) : synth_(synth) {
    synth_.apiLock_.enter();
    // The answers of dialogs that outlived the editor are taken at the host's next call.
    if (synth_.opened_ && !(synth_.editor_ && synth_.editor_->isOpen())) synth_.pollDialogs();
}

Synth::HostCallLock_c::~HostCallLock_c() { synth_.apiLock_.leave(); }

void Synth::resetHostView() {
    if (!hostView_) return;
    for (int e = 0; e < config_.visibleParameterCount; ++e) hostView_[e].store(getParameter(e), std::memory_order_relaxed);
}

void Synth::syncHostView() {
    if (!opened_ || !hostView_ || !onHostUiThread()) return;
    hostViewStale_.store(false);
    if (config_.exposeParameters) {
        for (int e = 0; e < config_.visibleParameterCount; ++e) {
            const ParameterEntry_c* entry = parameterTable_.entry(e);
            if (e == kChangeSignalEntry || entry == nullptr || !entry->isBound()) continue;
            const float value = getParameter(e);
            if (hostView_[e].exchange(value, std::memory_order_relaxed) != value) host_->automate(e, value);
        }
    }
    host_->refreshDisplay();
}

// ---------------------------------------------------------------------------------------------
// Host entries that are not lifecycle

void Synth::selectProgram(int program) {
    if (program < 0 || program >= config_.numPrograms) return;
    hostDeliveredState_ = true;
    queueIdleCommand('I', 0, program, nullptr, nullptr, CmdBuffer_c::Replace);
}

void Synth::getCurrentProgramName(char* text) {
    if (!opened_ || text == nullptr) return;
    apiCallDepth_.fetch_add(1);
    if (hostId_ == 19) processIdleCommands();
    getProgramNameIndexed(0, getCurrentProgram(), text);
    apiCallDepth_.fetch_sub(1);
}

bool Synth::beginMidiInput() {
    // Audio thread: never takes the UI-side lock.
    audioCallDepth_.fetch_add(1);
    if (renderBlocked_.load()) {
        audioCallDepth_.fetch_sub(1);
        return false;
    }
    audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void Synth::midiInput(int offset, const std::uint8_t* bytes) { dispatchMidiMessage(offset, bytes); }

void Synth::endMidiInput() { audioCallDepth_.fetch_sub(1); }

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Synth::open() {
    if (opened_ || !constructed_) return;
    openThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    openInProgress_ = 1;
    if (!settingsRegistered_) {
        if (!registerSettingsGroups()) {
            openInProgress_ = 0;
            return;
        }
        sysGlo_.defineSingleParameters(&sysGloSet_);
        controllerTable_.defineSingleParameters(&controllerSet_);
        controllerTable_.setControllerHost(this);
        settingsRegistered_ = true;
    }
    identifyHost();
    loadSystemSettings();
    sysGlo_.setString(0, SysGlo_c::kVersionString, config_.versionString);
    // The timer runs from open on. Where the host supplies idle it stands by (it takes over when the
    // host's idle calls stop coming for a second); otherwise it drains the idle queue every 25 ms.
    const bool hostIdles = host_->suppliesIdle();
    // A host that promises idle calls gets a second for the first one; any other host none.
    lastHostIdleTime_.store(platform::nowMs() - (hostIdles ? 0u : 60000u));
    // Asked here, on the host's thread: the editor's zoom may ask again from the fallback pump.
    hostSizesWindow_.store(host_->resizesWindows());
    idleTimerArmed_.store(!hostIdles);
    idleTimer_.start(&Synth::onIdleTimer, 25, this);
    openInProgress_ = 0;

    openInProgress_ = 1;
    if (!parameterTable_.exists() && !parameterTable_.allocate(config_.parameterTableSize)) {
        openInProgress_ = 0;
        return;
    }
    configureIo(1, 0);
    if (!pending_) pending_.reset(new (std::nothrow) PendingChange_c[static_cast<std::size_t>(
        config_.parameterTableSize * (config_.numInstruments > 0 ? config_.numInstruments : 1))]);
    if (!scratchOutputs_) {
        scratchFrames_ = maxRenderFrames();
        scratchOutputs_.reset(new (std::nothrow) float[static_cast<std::size_t>(scratchFrames_) * kMaxOutputs]);
        if (!scratchOutputs_) scratchFrames_ = 0;
    }
    opened_ = pending_ != nullptr && scratchOutputs_ != nullptr && openInstrument();
    if (opened_ && !hostView_) {
        hostView_.reset(new (std::nothrow) std::atomic<float>[static_cast<std::size_t>(config_.visibleParameterCount)]);
        if (!hostView_) opened_ = false;
    }
    if (opened_) resetHostView();
    openTime_ = platform::nowMs();
    stopAllNotes();
    if (opened_) suspend();
    openInProgress_ = 0;
}

void Synth::close() {
    if (!opened_) return;
    stopIdleTimer();
    releaseInstrument();
    opened_ = false;
    parameterTable_.release();
}

void Synth::setSampleRate(float rate) {
    open();
    if (!opened_) return;
    // The same rate again changes nothing (the modules would rebuild their delay lines for nothing).
    if (everHadSampleRate_ && rate == sampleRate_) return;
    apiCallDepth_.fetch_add(1);
    // The modules reallocate what depends on the rate: the audio thread stays out meanwhile.
    const bool blocked = blockRenderingUnlessBlocked();
    sampleRate_ = rate;
    invSampleRate_ = static_cast<float>(safeDivideDouble(1.0, rate));
    sampleRateValid_ = rate > 1000.0f;
    if (sampleRateValid_) everHadSampleRate_ = true;
    setModulesSampleRate(rate);
    if (!outputsConfigured_.load()) configureOutputs();
    if (blocked)
        unblockRendering();
    else
        updateRunState();
    apiCallDepth_.fetch_sub(1);
}

bool Synth::blockRendering() {
    renderBlocked_.store(true);
    renderEnabled_.store(false);
    // A render step or processEvents in progress ends within a block.
    while (audioCallDepth_.load() != 0) platform::sleepMs(1);
    return true;
}

bool Synth::blockRenderingUnlessBlocked() {
    if (renderBlocked_.load()) return false;
    return blockRendering();
}

void Synth::unblockRendering() {
    renderBlocked_.store(false);
    updateRunState();
}

void Synth::resume() {
    open();
    if (!opened_) return;
    apiCallDepth_.fetch_add(1);
    if (!libraryFolderKnown_) {
        platform::libraryFolder();
        libraryFolderKnown_ = true;
    }
    if (!everHadSampleRate_) setSampleRate(44100.0f);
    resumed_ = true;
    loadSystemSettings();
    configureOutputs();
    blockRendering();
    stopAllNotes();
    resumeModules();
    // The factory controller table, then the user's stored one over it.
    setupDefaultControllers();
    controllerTable_.loadFromSettings();
    unblockRendering();
    // The factory bank is listed; its default program is loaded only when the host brought no state.
    if (!factoryBankScanned_) loadFactoryBank();
    host_->wantMidi();
    apiCallDepth_.fetch_sub(1);
}

void Synth::suspend() {
    if (!opened_) return;
    apiCallDepth_.fetch_add(1);
    resumed_ = false;
    suspendModules();
    apiCallDepth_.fetch_sub(1);
}

void Synth::setBlockSize(int size) {
    if (size <= 0) return;
    maxBlockSize_ = size;
    onBlockSizeChanged(size);
}

bool Synth::channelMatches(int channel, int instrument) {
    const int setting = getSynGloIns().getValue(instrument, SynGloIns_c::kChannel);
    if (setting == SynGloIns_c::kAllChannels) return true;
    return setting == (channel < 0 ? 0 : channel > 15 ? 15 : channel);
}

void Synth::dispatchMidiMessage(int offset, const std::uint8_t* bytes) {
    if (bytes[0] >= 0xF0) {
        if (Instrument_c* instrument = getInstrument(0)) instrument->queueMidi(offset, bytes);
        return;
    }
    const int channel = bytes[0] & 0x0F;
    for (int i = 0; i < getNumInstruments(); ++i) {
        Instrument_c* instrument = getInstrument(i);
        if (instrument != nullptr && channelMatches(channel, i)) instrument->queueMidi(offset, bytes);
    }
}

// UI thread only: the audio thread reads renderEnabled_ and never writes it, so it can never enable
// rendering again after the UI side blocked it.
void Synth::updateRunState() {
    renderEnabled_.store(!renderBlocked_.load() && sampleRateValid_ && outputsConfigured_.load() && opened_ &&
                         allInstrumentsExist());
}

// The stored settings, or their defaults when there are none or they can't be read.
void Synth::loadSystemSettings() {
    if (!sysGlo_.loadSettings()) sysGlo_.resetAllParameters();
}

void Synth::stopAllNotes() {
    SynthCore_c::stopAllNotes();
    audioCommandQueue_.neutralize('Q');
}

void Synth::handleSystemMessage(const std::uint8_t* bytes) {
    if (bytes != nullptr && bytes[0] == 0xFF) stopAllNotes();
}

void Synth::handleAssignedController(int channel, int number, int value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(0xB0 | (channel & 0x0F)),
                                   static_cast<std::uint8_t>(number & 0x7F), static_cast<std::uint8_t>(value & 0x7F),
                                   0};
    handleControllerMessage(bytes);
}

bool Synth::queueNoteCommand(int instrument, NoteC_c note, bool checkZones) {
    const int key = note.note < 0 ? 0 : note.note > 127 ? 127 : note.note;
    int velocity = note.velocity < 0 ? 0 : note.velocity > 127 ? 127 : note.velocity;
    const int channel = note.channel < 0 ? 0 : note.channel > 15 ? 15 : note.channel;
    if (sysGlo_.getValue(0, SysGlo_c::kPadVelocity) == 0) velocity = velocity > 0 ? 127 : 0;
    Command_c c;
    c.code = checkZones ? 'Q' : 'X';
    c.a = static_cast<std::int16_t>(instrument);
    c.midi[0] = static_cast<std::uint8_t>((velocity > 0 ? 0x90 : 0x80) + channel);
    c.midi[1] = static_cast<std::uint8_t>(key);
    c.midi[2] = static_cast<std::uint8_t>(velocity);
    return audioCommandQueue_.push(c, CmdBuffer_c::Append);
}

void Synth::onVoiceStarted(int instrument, int voice, NoteC_c played) {
    const Instrument_c* ins = getInstrument(instrument);
    host_->voiceStarted(ins != nullptr ? ins->getBlockPosition() : 0, voice, played.channel, played.note);
}

void Synth::onVoiceEnded(int instrument, int voice) {
    const Instrument_c* ins = getInstrument(instrument);
    host_->voiceEnded(ins != nullptr ? ins->getBlockPosition() : 0, voice);
}

void Synth::playKeyboardNote(int note, int velocity) {
    const int instrument = getCurrentInstrument();
    const int setting = getSynGloIns().getValue(instrument, SynGloIns_c::kChannel);
    const int channel = setting >= 0 && setting < 16 ? setting : 0;
    queueNoteCommand(instrument, NoteC_c(note, velocity, channel), true);
}

void Synth::sendMidiController(int channel, int controller, int value) {
    if (!opened_ || getSynGlo().getValue(0, SynGlo_c::kMidiCCMode) <= 0) return;
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(0xB0 | (channel < 0 ? 0 : channel > 15 ? 15 : channel)),
                                   static_cast<std::uint8_t>(controller < 0 ? 0 : controller > 127 ? 127 : controller),
                                   static_cast<std::uint8_t>(value < 0 ? 0 : value > 127 ? 127 : value)};
    host_->midiOut(0, bytes, 3);
}

// ---------------------------------------------------------------------------------------------
// Idle

void Synth::processIdleCommands() {
    LockGuard_c guard(idleLock_);
    Command_c command;
    while (idleCommandQueue_.pop(command)) executeIdleCommand(command);
    if (pendingIdle_.load()) applyDeferredChanges(true);
    publishPresetNumbers();
}

void Synth::pollDialogs() {
    LockGuard_c guard(idleLock_);
    platform::pollChildren(this);
}

void Synth::runIdleAsHostCall(IdleSource source) {
    apiCallDepth_.fetch_add(1);
    processIdleCommands();
    // Answers of questions and file dialogs change what the editor shows: they are taken inside the
    // editor's pass, or on the host's thread while no editor is open; never on the idle timer.
    const bool editorOpen = editor_ && editor_->isOpen();
    if (source == IdleSource::kEditorPass || (source == IdleSource::kHost && !editorOpen)) pollDialogs();
    // The host's own idle calls keep the idle timer standing by.
    if (source != IdleSource::kTimer && onHostUiThread()) lastHostIdleTime_.store(platform::nowMs());
    apiCallDepth_.fetch_sub(1);
}

void Synth::onIdleTimer(void* user, unsigned, std::uintptr_t, std::uint32_t timeMs) {
    Synth* synth = static_cast<Synth*>(user);
    // Standing by while the host's idle calls come (effIdle, or the editor's idle); a second without
    // one and the timer takes over, until they come again.
    const bool hostIdling = timeMs - synth->lastHostIdleTime_.load() <= 1000u;
    if (hostIdling) synth->idleTimerArmed_.store(false);
    else if (!synth->idleTimerArmed_.load()) synth->idleTimerArmed_.store(true);
    if (!synth->idleTimerArmed_.load()) return;
    // Runs on the timer's thread: it works only between two host calls, never beside one. What it has
    // for the host waits for the host's next call.
    if (!synth->apiLock_.tryEnter()) return;  // a host call is busy; the next tick comes in 25 ms
    synth->runIdleAsHostCall(IdleSource::kTimer);
    synth->apiLock_.leave();
}

namespace {
Command_c makeCommand(std::uint8_t code, int a, int b, void* text, void* text2) {
    Command_c c;
    c.code = code;
    c.a = static_cast<std::int16_t>(a);
    c.b = static_cast<std::int16_t>(b);
    c.text = text;
    c.text2 = text2;
    return c;
}
}  // namespace

bool Synth::queueIdleCommand(std::uint8_t code, int a, int b, void* text, void* text2, int mode) {
    return idleCommandQueue_.push(makeCommand(code, a, b, text, text2), mode);
}

bool Synth::queueAudioCommand(std::uint8_t code, int a, int b, void* text, void* text2, int mode) {
    if (code == 'Y' && samplesProcessed_.load(std::memory_order_relaxed) == 0) return false;
    return audioCommandQueue_.push(makeCommand(code, a, b, text, text2), mode);
}

void Synth::executeAudioCommand(const Command_c& command) {
    switch (command.code) {
        case 0:
            return;
        case 'R':
            stopAllNotes();
            return;
        case 'Q':
        case 'X':
            if (Instrument_c* instrument = getInstrument(command.a)) {
                if (command.code == 'Q') {
                    NoteC_c note(command.midi[1], command.midi[2], command.midi[0] & 0x0F);
                    if (!instrumentAcceptsNote(command.a, note)) return;
                }
                instrument->handleMidi(command.midi, false);
            }
            return;
        case 'S':
            releaseSoundingVoices(command.a == 255 ? kAllInstruments : command.a);
            return;
        case 'Y':
            // Controller feedback; the controller assignment knows which controllers to send.
            if (getSynGlo().getValue(0, SynGlo_c::kMidiCCMode) <= 0) return;
            if (command.b == -1) {
                if (hostId_ != 11) sendAssignedControllers(command.a, -1);
            } else {
                sendAssignedControllers(command.a, command.b);
            }
            return;
        default:
            idleCommandQueue_.push(command, CmdBuffer_c::Append);
    }
}

void Synth::executeIdleCommand(const Command_c& command) {
    switch (command.code) {
        case 0:
            return;
        case 28:
            // A module's parameter set from a value that waits behind a pointer, then shown.
            if (command.text != nullptr && command.text2 != nullptr) {
                Part_c* module = static_cast<Part_c*>(command.text);
                Lock_c* lock = enterSpareLock(module, command.a);
                module->setNormalized(command.a, command.b, *static_cast<const float*>(command.text2));
                leaveSpareLock(lock);
                refreshEditor();
            }
            return;
        case 'I':
            applyHostProgramChange(command.b);
            return;
        case 'J':
        case 'M':
            selectPreset(command.a, command.b);
            return;
        case 'K':
        case 'N':
            selectPresetFolder(command.a, command.b);
            return;
        case 'L':
            if (command.text != nullptr) {
                Part_c* module = static_cast<Part_c*>(command.text);
                Lock_c* lock = enterSpareLock(module, command.a);
                onModuleParameterChanged(command.a, module, command.b);
                leaveSpareLock(lock);
            }
            return;
        case 'O':
            setCurrentInstrument(command.a);
            refreshEditor();
            return;
        case 'P':
            showError(static_cast<const char*>(command.text2), static_cast<const char*>(command.text));
            delete[] static_cast<char*>(command.text);
            return;
        case 'E':
        case 'F':
            return;  // bank-wide selections of configurations with several instruments
        default:
            handleEditorAction(command.code, command.a, command.b, command.text);
            refreshEditor();
            return;
    }
}

bool Synth::handleEditorAction(int action, int a, int value, void* data) {
    // a names the instrument (-1: the current one), except for keys (the character) and the quick
    // save (the entry that takes the path).
    const int instrument = a < 0 || action == EditorSynth_c::kActionKeyDown || action == EditorSynth_c::kActionKeyUp || action == EditorSynth_c::kActionQuickSave
                               ? getCurrentInstrument()
                               : a;
    apiCallDepth_.fetch_add(1);
    bool handled = true;
    switch (action) {
        case EditorSynth_c::kActionKeyDown: {
            // The arrow keys step through the presets; every other key is the host's.
            const int key = value & 0xFF;
            if (key == EditorSynth_c::kKeyLeft) handled = handleEditorAction(EditorSynth_c::kActionPreviousPreset, instrument, 0, data);
            else if (key == EditorSynth_c::kKeyRight) handled = handleEditorAction(EditorSynth_c::kActionNextPreset, instrument, 0, data);
            else handled = false;
            break;
        }
        case EditorSynth_c::kActionQuickSave: {
            // Alt+Shift on SAVE: the sound is saved over the preset file it was last loaded from.
            std::string path;
            if (ParaSet_c* set = getSynGloIns().getParameterSet())
                set->getStringObject(instrument, SynGloIns_c::kPresetLoadPath, path);
            if (!path.empty()) setParameterFromText(a, path.c_str());
            break;
        }
        case EditorSynth_c::kActionNextPreset:
        case EditorSynth_c::kActionPreviousPreset:
            presets_.stepPreset(instrument, action == EditorSynth_c::kActionNextPreset);
            publishPresetNumbers();
            break;
        case EditorSynth_c::kActionTogglePage:
            if (editor_) editor_->togglePage();
            break;
        case 61:
        case 62:
        case 63:
        case 64:
        case 91:
            break;  // the framework's actions that this instrument does not use
        default:
            handled = false;
            break;
    }
    apiCallDepth_.fetch_sub(1);
    return handled;
}

bool Synth::requestWindowSize(int width, int height) {
    if (!hostSizesWindow_.load()) return false;
    // From the editor's fallback pump the request waits for the host's next call: then it is not known
    // whether the host honours it, and the editor's window takes its size itself.
    if (holdForHost({HostCallQueue_c::Call_c::kResize, 0, 0.0f, width, height})) return false;
    return host_->resizeWindow(width, height);
}

void Synth::refreshEditor() {
    if (editor_) editor_->requestFullRefresh();
}

void Synth::refreshEditorEntry(int entry) {
    if (editor_) editor_->paramChanged(entry);
}

void Synth::onEditInstrumentChanged(int instrument) {
    // Inside a host call or open the instrument becomes current at once; otherwise at the next idle.
    if (apiCallDepth_.load() > 0 || openInProgress_ != 0) {
        setCurrentInstrument(instrument);
        refreshEditor();
    } else {
        queueIdleCommand('O', instrument, 0, nullptr, nullptr, CmdBuffer_c::Append);
    }
}

// ---------------------------------------------------------------------------------------------
// Programs, banks and preset files: the chunk format and the preset lists. UI thread.

// The chunk format runs the idle queue itself where it must (before every setChunk; before getChunk
// in host 19), so it is not run here a second time.
int Synth::getChunk(void** data, bool isPreset) {
    *data = nullptr;
    apiCallDepth_.fetch_add(1);
    const int size = chunk_.getChunk(data, isPreset);
    apiCallDepth_.fetch_sub(1);
    return size;
}

int Synth::setChunk(const void* data, std::intptr_t size, bool isPreset) {
    open();
    // Nothing to read (no data, a size of 0 or less, or one no buffer can have): the state stays as it
    // is; a bank load would otherwise return every module to its defaults first.
    if (!opened_ || data == nullptr || size <= 0 || size > 0x7FFFFFFF) return 0;
    // Refused data (see ChunkFormat_c) does not count as the host's state: the start-up program still
    // comes.
    if (chunk_.canLoad(data, static_cast<int>(size), isPreset)) hostDeliveredState_ = true;
    apiCallDepth_.fetch_add(1);
    const int result = quietLoad([&] { return chunk_.setChunk(data, static_cast<int>(size), isPreset); });
    // A bank may bring other output settings: the pins are probed again here, not on the audio thread.
    if (!outputsConfigured_.load()) configureOutputs();
    if (presets_.isFactoryBankScanned()) factoryBankScanned_ = true;
    publishPresetNumbers();
    apiCallDepth_.fetch_sub(1);
    return result;
}

std::string Synth::bankProgramFile(int index) {
    char first[ChunkFormat_c::kHostProgramNameSize] = {};
    getProgramNameIndexed(0, 0, first);  // lists the bank folder, quietly, the first time
    const FileList_c* files = presets_.fileList(getCurrentInstrument());
    std::string path;
    if (files == nullptr || index < 0 || index >= files->getCount() || !files->getEntryPath(index, path)) return {};
    return path;
}

bool Synth::selectBankProgram(int index) {
    if (bankProgramFile(index).empty()) return false;
    presets_.selectPreset(getCurrentInstrument(), index);
    idle();
    return true;
}

bool Synth::canLoadChunk(const void* data, std::intptr_t size, bool isPreset) {
    open();
    return opened_ && size > 0 && size <= 0x7FFFFFFF && chunk_.canLoad(data, static_cast<int>(size), isPreset);
}

void Synth::setProgramName(const char* text) {
    if (!opened_ || text == nullptr) return;
    apiCallDepth_.fetch_add(1);
    chunk_.setProgramName(text);
    apiCallDepth_.fetch_sub(1);
}

bool Synth::getProgramNameIndexed(int, int index, char* text) {
    if (text == nullptr || index < 0 || index >= config_.numPrograms) return false;
    if (!opened_) {
        copyText(text, "unknown", ChunkFormat_c::kHostProgramNameSize);
        return true;
    }
    apiCallDepth_.fetch_add(1);
    // The first call scans the factory bank (and loads its first program).
    const auto name = [&] { return presets_.getProgramNameIndexed(index, text, ChunkFormat_c::kHostProgramNameSize); };
    const bool ok = presets_.isFactoryBankScanned() ? name() : quietLoad(name);
    if (presets_.isFactoryBankScanned()) factoryBankScanned_ = true;
    publishPresetNumbers();
    apiCallDepth_.fetch_sub(1);
    return ok;
}

void Synth::loadFactoryBank() {
    quietLoad([&] {
        presets_.loadFactoryBank();
        return true;
    });
    factoryBankScanned_ = true;
    publishPresetNumbers();
}

void Synth::applyHostProgramChange(int program) { chunk_.applyHostProgramChange(program); }

void Synth::selectPreset(int instrument, int index) { presets_.selectPreset(instrument, index); }

void Synth::selectPresetFolder(int instrument, int index) { presets_.selectPresetFolder(instrument, index); }

void Synth::onPresetPathChanged(int instrument, int parameter) {
    presets_.onPresetPathChanged(instrument, parameter);
    publishPresetNumbers();
}

void Synth::publishPresetNumbers() {
    publishedProgram_.store(presets_.getCurrentProgram(), std::memory_order_relaxed);
    publishedFolder_.store(presets_.getCurrentFolder(), std::memory_order_relaxed);
}

void Synth::stepPresetFromController(int instrument, bool folder, int delta) {
    const int target = (folder ? publishedFolder_ : publishedProgram_).load(std::memory_order_relaxed) + delta;
    queueIdleCommand(folder ? 'N' : 'M', instrument, target, nullptr, nullptr, CmdBuffer_c::Replace);
}

// ---------------------------------------------------------------------------------------------
// The processing cycle: audio thread

void Synth::configureIo(int stereo, int mono) {
    if (stereo < 0) stereo = 0;
    if (mono < 0) mono = 0;
    if (2 * stereo + mono > kMaxOutputs) {
        stereo = kMaxOutputs / 2;
        mono = 0;
    }
    stereoCount_ = stereo;
    monoCount_ = mono;
}

void Synth::configureOutputs() {
    if (hostId_ == 0 || hostId_ == 5) {
        outputsConfigured_.store(true);
        updateRunState();
        return;
    }
    int stereo = stereoCount_;
    int mono = monoCount_;
    for (int pair = 0; pair < stereoCount_; ++pair) {
        if (!host_->outputConnected(2 * pair) || !host_->outputConnected(2 * pair + 1)) {
            stereo = pair;
            break;
        }
    }
    for (int m = 0; m < monoCount_; ++m) {
        if (!host_->outputConnected(2 * stereoCount_ + m)) {
            mono = m;
            break;
        }
    }
    if (2 * stereo + mono < 2) stereo = 1;
    if (stereo != stereoCount_ || mono != monoCount_) {
        // The render reads the counts: they change only while it is kept out.
        const bool blocked = blockRenderingUnlessBlocked();
        configureIo(stereo, mono);
        if (blocked) unblockRendering();
    }
    refreshHostDisplay();
    outputsConfigured_.store(true);
    updateRunState();
}

void Synth::clearOutputs(float** outputs, int frames) {
    if (outputs == nullptr) return;
    const int channels = 2 * stereoCount_ + monoCount_;
    for (int ch = 0; ch < channels; ++ch) {
        float* out = outputs[ch];
        if (out == nullptr) break;
        int done = 0;
        for (; done + kPatternSize <= frames; done += kPatternSize)
            std::memcpy(out + done, patternBlock, sizeof patternBlock);
        if (frames > done) std::memcpy(out + done, patternBlock, static_cast<std::size_t>(frames - done) * sizeof(float));
    }
}

void Synth::bindOutputPart(float** outputs, int start) {
    const int channels = 2 * stereoCount_ + monoCount_;
    // Without the host's arrays (a null list or a null channel) the instruments still render, so
    // that notes and time go on, into the plug-in's own scratch outputs.
    bool hostArrays = outputs != nullptr;
    for (int ch = 0; hostArrays && ch < channels; ++ch) hostArrays = outputs[ch] != nullptr;
    bool changed = false;
    // Only the channels bound now or last time: the pointers past those are null already.
    const int span = std::min(kMaxOutputs, std::max(channels, boundChannels_));
    for (int ch = 0; ch < span; ++ch) {
        float* p = nullptr;
        if (ch < channels)
            p = hostArrays ? outputs[ch] + start : scratchOutputs_.get() + static_cast<std::size_t>(ch) * scratchFrames_;
        if (p != outputPointers_[ch]) {
            outputPointers_[ch] = p;
            changed = true;
        }
    }
    boundChannels_ = std::min(kMaxOutputs, channels);
    if (changed) bindOutputBuffers();
}

// Accumulating, the instrument adds into whatever the host left in its buffers.
void Synth::render(float** outputs, int frames, bool accumulate) {
    if (frames <= 0) return;
    if (!accumulate) clearOutputs(outputs, frames);
    renderBlock(outputs, frames);
}

void Synth::renderBlock(float** outputs, int frames) {
    // Raised before anything is tested, so that resume and bank loading wait for this block. The audio
    // thread only reads the render state.
    audioCallDepth_.fetch_add(1);
    if (!renderEnabled_.load() || renderBlocked_.load()) {
        audioCallDepth_.fetch_sub(1);
        return;
    }
    audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    readHostTime();
    Command_c command;
    while (audioCommandQueue_.tryPop(command)) executeAudioCommand(command);
    if (pendingAudio_.load()) applyDeferredChanges(false);
    // A block longer than announced is rendered in parts; the MIDI events keep their exact offsets in
    // the whole block.
    // The parts are of the announced block size (unless the buffers hold less): the sound is then the
    // same as in blocks of that size.
    const int capacity = std::max(1, std::min({maxBlockSize_.load(), maxRenderFrames(), scratchFrames_}));
    for (int start = 0; start < frames;) {
        const int part = std::min(frames - start, capacity);
        bindOutputPart(outputs, start);
        renderInstruments(part, start + part >= frames);
        start += part;
    }
    // Only this thread writes the count: no read-modify-write needed.
    samplesProcessed_.store(samplesProcessed_.load(std::memory_order_relaxed) + static_cast<std::uint32_t>(frames),
                            std::memory_order_relaxed);
    audioCallDepth_.fetch_sub(1);
}

void Synth::readHostTime() {
    TransportInfo_c time;
    if (!host_->transport(time)) return;
    if (time.tempo != lastTempo_ && time.tempo > 1.0) {
        lastTempo_ = time.tempo;
        invTempo_ = 1.0 / time.tempo;
        broadcastTempo(time.tempo);
    }
    const bool playing = time.playing;
    if (playing && !lastPlaying_) onTransportStarted();
    if (!playing && lastPlaying_) onTransportStopped();
    lastPlaying_ = playing;
}

