#include "formats/lv2/Lv2Plugin.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "editor/EditorBase.h"
#include "editor/SynthEditor.h"
#include "formats/lv2/Lv2Ids.h"
#include "formats/lv2/Lv2StateChunk.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/midi/midi.h"
#include "lv2/options/options.h"
#include "lv2/time/time.h"
#include "platform/AudioThread.h"
#include "presets/FxpFile.h"
#include "shell/Synth.h"
#include "shell/Zelka.h"

namespace {

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

// A number an option or a property carries (Int, Long, Float or Double); false for anything else.
bool numberOf(LV2_URID type, const void* value, std::uint32_t size, const LV2_URID (&types)[4], double& out) {
    if (value == nullptr) return false;
    if (type == types[0] && size >= sizeof(std::int32_t)) return (out = *static_cast<const std::int32_t*>(value)), true;
    if (type == types[1] && size >= sizeof(std::int64_t)) return (out = static_cast<double>(*static_cast<const std::int64_t*>(value))), true;
    if (type == types[2] && size >= sizeof(float)) return (out = *static_cast<const float*>(value)), true;
    if (type == types[3] && size >= sizeof(double)) return (out = *static_cast<const double*>(value)), true;
    return false;
}

constexpr float kNever = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Instantiation

Lv2Plugin_c::Lv2Plugin_c(std::unique_ptr<Synth> synth, LV2_URID_Map* map) : synth_(std::move(synth)), map_(map) {
    auto m = [&](const char* uri) { return map_->map(map_->handle, uri); };
    urids_.atomBlank = m(LV2_ATOM__Blank);
    urids_.atomObject = m(LV2_ATOM__Object);
    urids_.atomSequence = m(LV2_ATOM__Sequence);
    urids_.atomChunk = m(LV2_ATOM__Chunk);
    urids_.atomFloat = m(LV2_ATOM__Float);
    urids_.atomDouble = m(LV2_ATOM__Double);
    urids_.atomInt = m(LV2_ATOM__Int);
    urids_.atomLong = m(LV2_ATOM__Long);
    urids_.midiEvent = m(LV2_MIDI__MidiEvent);
    urids_.timePosition = m(LV2_TIME__Position);
    urids_.timeBeatsPerMinute = m(LV2_TIME__beatsPerMinute);
    urids_.timeSpeed = m(LV2_TIME__speed);
    urids_.maxBlockLength = m(LV2_BUF_SIZE__maxBlockLength);
    urids_.nominalBlockLength = m(LV2_BUF_SIZE__nominalBlockLength);
    urids_.uiScaleFactor = m(LV2_UI__scaleFactor);
    urids_.chunkKey = m(lv2ids::kChunkUri);
}

std::unique_ptr<Lv2Plugin_c> Lv2Plugin_c::create(double sampleRate, const LV2_Feature* const* features) {
    std::unique_ptr<Synth> synth(new (std::nothrow) Zelka_c());
    if (!synth) return nullptr;
    return create(std::move(synth), sampleRate, features);
}

std::unique_ptr<Lv2Plugin_c> Lv2Plugin_c::create(std::unique_ptr<Synth> synth, double sampleRate,
                                                 const LV2_Feature* const* features) {
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(featureData(features, LV2_URID__map)));
    if (!synth || map == nullptr || map->map == nullptr || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return nullptr;
    std::unique_ptr<Lv2Plugin_c> plugin(new (std::nothrow) Lv2Plugin_c(std::move(synth), map));
    if (!plugin) return nullptr;
    // The largest block the host will run (bounded block length), else its usual one, else our own
    // guess: the synth renders longer blocks in parts anyway.
    int blockSize = 0;
    int nominal = 0;
    const LV2_URID numberTypes[4] = {plugin->urids_.atomInt, plugin->urids_.atomLong, plugin->urids_.atomFloat,
                                     plugin->urids_.atomDouble};
    if (const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options))) {
        for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
            double value = 0.0;
            if (o->context != LV2_OPTIONS_INSTANCE || !numberOf(o->type, o->value, o->size, numberTypes, value)) continue;
            if (!(value >= 1.0 && value <= 1 << 20)) continue;
            if (o->key == plugin->urids_.maxBlockLength) blockSize = static_cast<int>(value);
            if (o->key == plugin->urids_.nominalBlockLength) nominal = static_cast<int>(value);
        }
    }
    if (blockSize == 0) blockSize = nominal > 0 ? nominal : kDefaultBlockSize;
    if (!plugin->initialize(sampleRate, blockSize)) return nullptr;
    return plugin;
}

bool Lv2Plugin_c::initialize(double sampleRate, int blockSize) {
    synth_->setHost(this);
    if (!synth_->isConstructed()) return false;
    Synth::HostCallLock_c lock(*synth_);
    synth_->open();
    if (!synth_->isOpened()) return false;
    synth_->setSampleRate(static_cast<float>(sampleRate));
    synth_->setBlockSize(blockSize);
    if (!ports_.build(*synth_)) return false;
    controlCount_ = ports_.controls().size();
    controlPorts_.reset(new (std::nothrow) const float*[controlCount_]());
    lastSeen_.reset(new (std::nothrow) std::atomic<float>[controlCount_]);
    handOver_.reset(new (std::nothrow) float[controlCount_]());
    staleValue_.reset(new (std::nothrow) float[controlCount_]());
    awaitingWriteBack_.reset(new (std::nothrow) bool[controlCount_]());
    if (!controlPorts_ || !lastSeen_ || !handOver_ || !staleValue_ || !awaitingWriteBack_) return false;
    for (std::size_t c = 0; c < controlCount_; ++c) lastSeen_[c].store(kNever);
    return true;
}

// The synth goes first, while this host interface is still valid; an editor still open closes before
// the lock of host calls is taken (its pass may be waiting for that lock).
Lv2Plugin_c::~Lv2Plugin_c() {
    if (!synth_) return;
    if (EditorBase_c* editor = synth_->getEditor()) editor->close();
    unbindUi();
    {
        Synth::HostCallLock_c lock(*synth_);
        synth_->close();
    }
    synth_.reset();
}

void Lv2Plugin_c::activate() {
    Synth::HostCallLock_c lock(*synth_);
    synth_->resume();
    // Ports never seen (no state came) count as holding the sound the synth has now: the default
    // program, which is what the ports' defaults say. A value the host set to something else before
    // the first block is applied by it.
    for (std::size_t c = 0; c < controlCount_; ++c) {
        if (std::isnan(lastSeen_[c].load(std::memory_order_relaxed)))
            lastSeen_[c].store(static_cast<float>(synth_->getParameterPlain(ports_.controls()[c].info.index)),
                               std::memory_order_relaxed);
    }
}

void Lv2Plugin_c::deactivate() {
    Synth::HostCallLock_c lock(*synth_);
    synth_->suspend();
}

// ---------------------------------------------------------------------------------------------
// Audio

void Lv2Plugin_c::connectPort(std::uint32_t port, void* data) {
    switch (port) {
        case Lv2PortMap_c::kEventsIn:
            eventsIn_ = static_cast<const LV2_Atom_Sequence*>(data);
            return;
        case Lv2PortMap_c::kOutLeft:
        case Lv2PortMap_c::kOutRight:
            outputs_[port - Lv2PortMap_c::kOutLeft] = static_cast<float*>(data);
            return;
        case Lv2PortMap_c::kEventsOut:
            eventsOut_ = static_cast<LV2_Atom_Sequence*>(data);
            return;
        default:
            if (port >= Lv2PortMap_c::kFirstControl && port < ports_.portCount())
                controlPorts_[port - Lv2PortMap_c::kFirstControl] = static_cast<const float*>(data);
            return;
    }
}

void Lv2Plugin_c::run(std::uint32_t frames) {
    platform::AudioCallScope_c scope;
    blockFrames_ = frames;
    prepareEventOutput();
    inRun_.store(true, std::memory_order_relaxed);
    applyControlPorts();
    readEvents(frames);
    float* outputs[2] = {outputs_[0], outputs_[1]};
    if (frames > 0) synth_->render(outputs, static_cast<int>(frames), false);
    inRun_.store(false, std::memory_order_relaxed);
}

void Lv2Plugin_c::applyControlPorts() {
    int state = handOverState_.load(std::memory_order_acquire);
    // A restore is loading its sound: the ports wait until its own port values arrived.
    if (state == kRestoring) return;
    if (state == kReady && handOverState_.compare_exchange_strong(state, kTaking, std::memory_order_acq_rel)) {
        // The stored values count as seen. A port that holds something else now holds the host's old
        // value until the host writes the stored one back.
        for (std::size_t c = 0; c < controlCount_; ++c) {
            lastSeen_[c].store(handOver_[c], std::memory_order_relaxed);
            const float* port = controlPorts_[c];
            awaitingWriteBack_[c] = port != nullptr && *port != handOver_[c];
            staleValue_[c] = port != nullptr ? *port : 0.0f;
        }
        handOverState_.store(kIdle, std::memory_order_release);
    }
    for (std::size_t c = 0; c < controlCount_; ++c) {
        const float* port = controlPorts_[c];
        if (port == nullptr) continue;
        const float value = *port;
        if (!std::isfinite(value)) continue;
        if (awaitingWriteBack_[c]) {
            if (value == staleValue_[c]) continue;  // not written back yet
            awaitingWriteBack_[c] = false;          // written back, or a new value
        }
        if (value == lastSeen_[c].load(std::memory_order_relaxed)) continue;
        lastSeen_[c].store(value, std::memory_order_relaxed);
        synth_->setParameterPlain(ports_.controls()[c].info.index, value);
    }
}

void Lv2Plugin_c::readEvents(std::uint32_t frames) {
    if (eventsIn_ == nullptr) return;
    const bool midi = synth_->beginMidiInput();
    std::int64_t last = 0;
    const std::int64_t end = frames > 0 ? static_cast<std::int64_t>(frames) - 1 : 0;
    LV2_ATOM_SEQUENCE_FOREACH(eventsIn_, event) {
        const LV2_Atom& body = event->body;
        if (body.type == urids_.midiEvent) {
            // Channel and system messages of up to three bytes (as VST 2.4 hosts deliver them); SysEx
            // is not read.
            const auto* message = reinterpret_cast<const std::uint8_t*>(&body + 1);
            if (!midi || body.size == 0 || body.size > 3 || message[0] < 0x80) continue;
            std::uint8_t bytes[4] = {0, 0, 0, 0};
            std::memcpy(bytes, message, body.size);
            // In time order and inside the block, whatever the host sent.
            std::int64_t frame = event->time.frames;
            frame = frame < last ? last : frame > end ? end : frame;
            last = frame;
            synth_->midiInput(static_cast<int>(frame), bytes);
        } else if (body.type == urids_.atomObject || body.type == urids_.atomBlank) {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&body);
            if (object->body.otype == urids_.timePosition) readPosition(object);
        }
    }
    if (midi) synth_->endMidiInput();
}

void Lv2Plugin_c::readPosition(const LV2_Atom_Object* object) {
    const LV2_Atom* bpm = nullptr;
    const LV2_Atom* speed = nullptr;
    lv2_atom_object_get(object, urids_.timeBeatsPerMinute, &bpm, urids_.timeSpeed, &speed, 0);
    const LV2_URID numberTypes[4] = {urids_.atomInt, urids_.atomLong, urids_.atomFloat, urids_.atomDouble};
    double value = 0.0;
    if (bpm != nullptr && numberOf(bpm->type, bpm + 1, bpm->size, numberTypes, value) && value > 0.0) {
        tempo_ = value;
        positionKnown_ = true;
    }
    if (speed != nullptr && numberOf(speed->type, speed + 1, speed->size, numberTypes, value)) {
        speed_ = value;
        positionKnown_ = true;
    }
}

bool Lv2Plugin_c::transport(TransportInfo_c& info) {
    if (!positionKnown_) return false;
    info.tempo = tempo_;
    info.playing = speed_ != 0.0;
    return true;
}

// The host sets the output atom's size to the room its buffer has; the block's sequence starts empty.
void Lv2Plugin_c::prepareEventOutput() {
    outLastFrame_ = 0;
    outCapacity_ = 0;
    if (eventsOut_ == nullptr) return;
    const std::uint32_t room = eventsOut_->atom.size;
    if (room < sizeof(LV2_Atom_Sequence_Body)) {
        eventsOut_->atom.size = 0;  // not even an empty sequence fits
        return;
    }
    outCapacity_ = room;
    eventsOut_->atom.type = urids_.atomSequence;
    eventsOut_->atom.size = sizeof(LV2_Atom_Sequence_Body);
    eventsOut_->body.unit = 0;
    eventsOut_->body.pad = 0;
}

// Controller feedback (the MIDI the VST 2.4 build sends): appended while it fits, dropped otherwise.
void Lv2Plugin_c::midiOut(int offset, const std::uint8_t* bytes, int size) {
    if (bytes == nullptr || size <= 0 || size > 3 || outCapacity_ == 0 || !inRun_.load(std::memory_order_relaxed) ||
        !platform::onAudioThread())
        return;
    const std::uint32_t need = lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Event)) + static_cast<std::uint32_t>(size));
    if (need > outCapacity_ - eventsOut_->atom.size) return;
    std::int64_t frame = offset;
    const std::int64_t end = blockFrames_ > 0 ? static_cast<std::int64_t>(blockFrames_) - 1 : 0;
    frame = frame < outLastFrame_ ? outLastFrame_ : frame > end ? end : frame;
    outLastFrame_ = frame;
    LV2_Atom_Event* event = lv2_atom_sequence_end(&eventsOut_->body, eventsOut_->atom.size);
    event->time.frames = frame;
    event->body.type = urids_.midiEvent;
    event->body.size = static_cast<std::uint32_t>(size);
    std::memcpy(event + 1, bytes, static_cast<std::size_t>(size));
    eventsOut_->atom.size += need;
}

// ---------------------------------------------------------------------------------------------
// State

LV2_State_Status Lv2Plugin_c::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    if (store == nullptr) return LV2_STATE_ERR_UNKNOWN;
    std::vector<unsigned char> blob;
    {
        Synth::HostCallLock_c lock(*synth_);
        void* data = nullptr;
        const int size = synth_->getChunk(&data, false);
        if (size <= 0 || data == nullptr) return LV2_STATE_ERR_UNKNOWN;
        // Port values a restore handed over that run() has not taken yet are what the plug-in has seen
        // (restore never runs beside save; run() only reads them).
        const bool handedOver = handOverState_.load(std::memory_order_acquire) >= kReady;
        std::vector<Lv2StateChunk_c::PortValue_c> ports(controlCount_);
        for (std::size_t c = 0; c < controlCount_; ++c) {
            const int index = ports_.controls()[c].info.index;
            float value = handedOver ? handOver_[c] : lastSeen_[c].load(std::memory_order_relaxed);
            if (std::isnan(value)) value = static_cast<float>(synth_->getParameterPlain(index));
            ports[c] = {static_cast<std::uint32_t>(index), value};
        }
        blob = Lv2StateChunk_c::encode(ports, data, static_cast<std::size_t>(size));
    }
    return store(handle, urids_.chunkKey, blob.data(), blob.size(), urids_.atomChunk,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin_c::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    if (retrieve == nullptr) return LV2_STATE_ERR_UNKNOWN;
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(handle, urids_.chunkKey, &size, &type, &flags);
    if (data == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != urids_.atomChunk) return LV2_STATE_ERR_BAD_TYPE;
    Lv2StateChunk_c::Decoded_c decoded;
    if (Lv2StateChunk_c::decode(data, size, decoded) != Lv2StateChunk_c::Status::kOk ||
        decoded.synthChunkSize > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return LV2_STATE_ERR_UNKNOWN;
    {
        // A synth chunk the synth would refuse changes nothing, the ports included.
        Synth::HostCallLock_c lock(*synth_);
        if (!synth_->canLoadChunk(decoded.synthChunk, static_cast<std::intptr_t>(decoded.synthChunkSize),
                                  decoded.programOnly))
            return LV2_STATE_ERR_UNKNOWN;
    }

    // From here on run() leaves the ports alone until the stored port values are handed over (a copy
    // in progress on the audio thread takes a few microseconds: wait it out, never the other way).
    int state = handOverState_.load(std::memory_order_acquire);
    for (;;) {
        if (state == kTaking) {
            std::this_thread::yield();
            state = handOverState_.load(std::memory_order_acquire);
            continue;
        }
        if (handOverState_.compare_exchange_weak(state, kRestoring, std::memory_order_acq_rel)) break;
    }
    int result = 0;
    {
        Synth::HostCallLock_c lock(*synth_);
        result = loadStateChunk(decoded.synthChunk, decoded.synthChunkSize, decoded.programOnly,
                                decoded.factoryProgram);
        // A port the state does not name (a state of an older version) holds what the sound has now.
        for (std::size_t c = 0; c < controlCount_; ++c) {
            const int index = ports_.controls()[c].info.index;
            handOver_[c] = static_cast<float>(synth_->getParameterPlain(index));
            for (const Lv2StateChunk_c::PortValue_c& p : decoded.ports)
                if (p.parameter == static_cast<std::uint32_t>(index)) handOver_[c] = p.value;
        }
    }
    handOverState_.store(kReady, std::memory_order_release);
    // The ports of a UI that is open follow at its next idle.
    if (uiBound_.load()) resyncWanted_.store(true);
    return result > 0 ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

// A factory preset whose program is the same file in the bank folder shown loads as the panel's program
// menu loads it (the PROGRAM line then names it); any other program-only chunk loads as a sound into
// the current program, and a whole chunk replaces everything.
int Lv2Plugin_c::loadStateChunk(const unsigned char* chunk, std::size_t size, bool programOnly, int factoryProgram) {
    if (programOnly && factoryProgram >= 0) {
        const std::string path = synth_->bankProgramFile(factoryProgram);
        std::vector<unsigned char> sound;
        if (!path.empty() && FxpFile_c::read(path, sound, synth_->config().acceptedIds) == static_cast<int>(size) &&
            std::memcmp(sound.data(), chunk, size) == 0 && synth_->selectBankProgram(factoryProgram))
            return static_cast<int>(size);
    }
    return synth_->setChunk(chunk, static_cast<std::intptr_t>(size), programOnly);
}

// ---------------------------------------------------------------------------------------------
// The UI

bool Lv2Plugin_c::onUiThread() const { return uiThread_.load() == std::this_thread::get_id(); }

std::uint32_t Lv2Plugin_c::openUi(LV2UI_Write_Function write, LV2UI_Controller controller,
                                  const LV2_Feature* const* features, std::uintptr_t* widget) {
    EditorBase_c* editor = synth_->getEditor();
    auto* synthEditor = dynamic_cast<SynthEditor_c*>(editor);
    if (synthEditor == nullptr || write == nullptr || widget == nullptr) return 0;
    void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
    if (parent == nullptr) return 0;  // the editor lives inside the host's window only
    // The UI's own urid map where it has one (hosts hand the UI a map of their own).
    LV2_URID_Map* map = static_cast<LV2_URID_Map*>(const_cast<void*>(featureData(features, LV2_URID__map)));
    if (map == nullptr || map->map == nullptr) map = map_;
    float scale = 0.0f;
    if (const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options))) {
        const LV2_URID scaleKey = map->map(map->handle, LV2_UI__scaleFactor);
        const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
        for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o)
            if (o->key == scaleKey && o->type == floatType && o->size >= sizeof(float) && o->value != nullptr)
                scale = *static_cast<const float*>(o->value);
    }
    // A UI of this instance that is still open gives way to the new one.
    if (uiBound_.load()) {
        editor->close();
        unbindUi();
    }
    // What waited for the host is taken now, before the host's functions are ours to call: the ports
    // are brought in line at the first idle instead.
    synth_->onHostCall();
    // Several hosts announce 1.0 whatever the display is: only a larger factor says something (the
    // user's zoom, else the desktop's scale decides otherwise).
    if (scale > 1.0f && std::isfinite(scale)) editor->setContentScale(scale);
    int width = 0;
    int height = 0;
    if (!editor->getSize(width, height) || !editor->open(parent, nullptr)) {
        editor->close();
        return 0;
    }
    const std::uint32_t window = synthEditor->frame() != nullptr ? synthEditor->frame()->getWindowId() : 0;
    if (window == 0) {
        editor->close();
        return 0;
    }
    uiWrite_ = write;
    uiController_ = controller;
    uiTouch_ = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
    uiResize_ = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    uiThread_.store(std::this_thread::get_id());
    ++uiGeneration_;
    if (uiGeneration_ == 0) ++uiGeneration_;
    uiBound_.store(true);
    resyncWanted_.store(true);
    if (uiResize_ != nullptr && uiResize_->ui_resize != nullptr) uiResize_->ui_resize(uiResize_->handle, width, height);
    *widget = window;
    return uiGeneration_;
}

int Lv2Plugin_c::idleUi(std::uint32_t generation) {
    if (generation != uiGeneration_ || !uiBound_.load()) return 0;
    EditorBase_c* editor = synth_->getEditor();
    synth_->onHostCall();
    if (resyncWanted_.exchange(false)) resyncPorts();
    editor->idle();
    return editor->isOpen() ? 0 : 1;
}

void Lv2Plugin_c::closeUi(std::uint32_t generation) {
    if (generation != uiGeneration_ || !uiBound_.load()) return;
    if (EditorBase_c* editor = synth_->getEditor()) editor->close();
    unbindUi();
}

void Lv2Plugin_c::unbindUi() {
    uiBound_.store(false);
    uiThread_.store(std::thread::id());
    uiWrite_ = nullptr;
    uiController_ = nullptr;
    uiTouch_ = nullptr;
    uiResize_ = nullptr;
}

void Lv2Plugin_c::resyncPorts() {
    if (!uiBound_.load() || uiWrite_ == nullptr) return;
    for (std::size_t c = 0; c < controlCount_; ++c) {
        const Lv2PortMap_c::Control_c& control = ports_.controls()[c];
        const float value = static_cast<float>(synth_->getParameterPlain(control.info.index));
        if (value != lastSeen_[c].load(std::memory_order_relaxed))
            uiWrite_(uiController_, control.port, sizeof(float), 0, &value);
    }
}

// ---------------------------------------------------------------------------------------------
// The synth's host

void Lv2Plugin_c::automate(int index, float value) {
    const int port = ports_.portOfParameter(index);
    if (port < 0) return;  // the change signal, locked entries: no port
    if (!uiBound_.load() || !onUiThread() || uiWrite_ == nullptr) {
        resyncWanted_.store(true);
        return;
    }
    const float plain = static_cast<float>(synth_->normalizedToPlain(index, value));
    uiWrite_(uiController_, static_cast<std::uint32_t>(port), sizeof(float), 0, &plain);
}

void Lv2Plugin_c::beginEdit(int index) {
    const int port = ports_.portOfParameter(index);
    if (port >= 0 && uiBound_.load() && onUiThread() && uiTouch_ != nullptr && uiTouch_->touch != nullptr)
        uiTouch_->touch(uiTouch_->handle, static_cast<std::uint32_t>(port), true);
}

void Lv2Plugin_c::endEdit(int index) {
    const int port = ports_.portOfParameter(index);
    if (port >= 0 && uiBound_.load() && onUiThread() && uiTouch_ != nullptr && uiTouch_->touch != nullptr)
        uiTouch_->touch(uiTouch_->handle, static_cast<std::uint32_t>(port), false);
}

bool Lv2Plugin_c::resizeWindow(int width, int height) {
    if (!uiBound_.load() || !onUiThread() || uiResize_ == nullptr || uiResize_->ui_resize == nullptr) return false;
    return uiResize_->ui_resize(uiResize_->handle, width, height) == 0;
}
