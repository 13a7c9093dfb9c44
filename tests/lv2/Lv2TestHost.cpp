/*
 * Gives the tests a small LV2 host, plus the VST 2.4 build of the same synth to compare against.
 * World_c is one per process. It loads the bundles with lilv, hands out URIDs and caches URI
 * nodes. Instance_c instantiates the plug-in with those features, connects every port once to
 * buffers it owns, and on each run forges its queued events into the input sequence. It saves and
 * restores state either through lilv (as Turtle, with port values passed by callback) or straight
 * through the plug-in's state interface. VstInstance_c loads the VST build and renders the same
 * events block by block.
 */
#include "tests/lv2/Lv2TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lv2/atom/forge.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/midi/midi.h"
#include "lv2/parameters/parameters.h"
#include "lv2/presets/presets.h"
#include "lv2/time/time.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace lv2test {

namespace {

constexpr const char* kPluginUri = "urn:morvane:zelka";

// CPU time of the calling thread only, in nanoseconds, so the time measured around a run is not
// inflated by other threads.
std::int64_t threadCpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Renders

float Render_c::peak() const {
    // Largest magnitude over both channels; 0 for an empty render.
    float p = 0.0f;
    for (float v : left) p = std::max(p, std::fabs(v));
    for (float v : right) p = std::max(p, std::fabs(v));
    return p;
}

// A negative `from` starts at frame 0; returns -1 when no sample in either channel exceeds 1e-5.
std::int64_t Render_c::firstSound(std::int64_t from) const {
    for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(from, 0)); i < left.size(); ++i)
        if (std::fabs(left[i]) > 1e-5f || std::fabs(right[i]) > 1e-5f) return static_cast<std::int64_t>(i);
    return -1;
}

// A transport position first (120 BPM, speed 0), then every note-on at `on` with velocity 100,
// then every note-off at `off`; chord({48, 60, 67}, 100, 20000) gives seven events.
std::vector<Event_c> chord(std::vector<int> notes, std::int64_t on, std::int64_t off) {
    std::vector<Event_c> events{Event_c::position(0, 120.0f, 0.0f)};
    for (int n : notes) events.push_back(Event_c::midi(on, {0x90, static_cast<std::uint8_t>(n), 100}));
    for (int n : notes) events.push_back(Event_c::midi(off, {0x80, static_cast<std::uint8_t>(n), 0}));
    return events;
}

// ---------------------------------------------------------------------------------------------
// The world

World_c& World_c::get() {
    // Built on first use and shared by every instance, so URIDs agree across instances and with
    // encoded states.
    static World_c world;
    return world;
}

World_c::World_c() {
    // LV2_PATH is overwritten before lilv_world_load_all so the freshly built bundle is searched
    // first, then the system directory.
    bundleDir_ = std::string(ZELKA_LV2_DIR) + "/Zelka.lv2/";
    ::setenv("LV2_PATH", (std::string(ZELKA_LV2_DIR) + ":/usr/lib/lv2").c_str(), 1);
    // The C callbacks carry this world as their handle and forward to map and unmap.
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<World_c*>(h)->map(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<World_c*>(h)->unmap(id); };
    world_ = lilv_world_new();
    lilv_world_load_all(world_);
    // plugin_ stays null when the URI is not among the loaded plug-ins; Instance_c checks for
    // that.
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri(kPluginUri));
}

World_c::~World_c() {
    // The nodes cached by uri() belong to the world and are freed before it.
    for (auto& n : nodes_) lilv_node_free(n.second);
    lilv_world_free(world_);
}

// IDs start at 1 in order of first request, so 0 is never handed out, and a URI asked for twice
// gets the same ID; the lock lets the audio thread and the main thread map at once.
LV2_URID World_c::map(const char* uri) {
    std::lock_guard<std::mutex> guard(mapMutex_);
    const auto found = ids_.find(uri);
    if (found != ids_.end()) return found->second;
    uris_.push_back(uri);
    const LV2_URID id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uri, id);
    return id;
}

const char* World_c::unmap(LV2_URID urid) {
    std::lock_guard<std::mutex> guard(mapMutex_);
    // IDs out of range, 0 included, give null.
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

const LilvNode* World_c::uri(const std::string& text) {
    auto found = nodes_.find(text);
    if (found != nodes_.end()) return found->second;
    LilvNode* node = lilv_new_uri(world_, text.c_str());
    nodes_.emplace(text, node);
    return node;
}

std::vector<std::string> World_c::presetUris() {
    std::vector<std::string> uris;
    if (plugin_ == nullptr) return uris;
    // Sorted so that an index into the list names the same preset on every run.
    LilvNodes* presets = lilv_plugin_get_related(plugin_, uri(LV2_PRESETS__Preset));
    LILV_FOREACH (nodes, i, presets) uris.push_back(lilv_node_as_uri(lilv_nodes_get(presets, i)));
    lilv_nodes_free(presets);
    std::sort(uris.begin(), uris.end());
    return uris;
}

// ---------------------------------------------------------------------------------------------
// Instances

Instance_c::Instance_c(const InstanceConfig_c& config) : world_(World_c::get()), config_(config) {
    // Without the plug-in, instance_ stays null: run and activate return at once, and rawState and
    // restoreRaw fail.
    if (world_.plugin() == nullptr) return;
    const std::uint32_t ports = lilv_plugin_get_num_ports(world_.plugin());
    controls_.assign(ports, 0.0f);
    std::vector<float> defaults(ports, 0.0f);
    // Ports without a default come back as NaN and keep 0.
    lilv_plugin_get_port_ranges_float(world_.plugin(), nullptr, nullptr, defaults.data());
    for (std::uint32_t p = 0; p < ports; ++p)
        if (!std::isnan(defaults[p])) controls_[p] = defaults[p];
    // Four times the largest block, with at least one frame per block; a maxBlock of 0 gives 4
    // frames.
    left_.assign(static_cast<std::size_t>(std::max(config_.maxBlock, 1)) * 4, 0.0f);
    right_.assign(left_.size(), 0.0f);
    // 4096 64-bit words, 32768 bytes; the element type keeps the atoms 8-byte aligned.
    eventsIn_.assign(4096, 0);
    eventsInCapacity_ = static_cast<std::uint32_t>(eventsIn_.size() * sizeof(std::uint64_t));
    // Sized in 64-bit words, with two spare words beyond the capacity the host announces.
    eventsOut_.assign(config_.eventsOutCapacity / sizeof(std::uint64_t) + 2, 0);

    maxBlockOption_ = config_.maxBlock;
    nominalBlockOption_ = config_.maxBlock;
    rateOption_ = static_cast<float>(config_.sampleRate);
    const LV2_URID intType = world_.map(LV2_ATOM__Int);
    // The entries point at members, which must outlive the plug-in instance; the all-zero entry
    // ends the list.
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, world_.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType, &maxBlockOption_},
        {LV2_OPTIONS_INSTANCE, 0, world_.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), intType, &nominalBlockOption_},
        {LV2_OPTIONS_INSTANCE, 0, world_.map(LV2_PARAMETERS__sampleRate), sizeof(float), world_.map(LV2_ATOM__Float), &rateOption_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    mapFeature_ = {LV2_URID__map, world_.mapFeature()};
    unmapFeature_ = {LV2_URID__unmap, world_.unmapFeature()};
    optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
    boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // The map feature and the options can be withheld by config, to see how the plug-in copes; the
    // bounded-block feature goes only with the options.
    if (config_.giveMap) features_.push_back(&mapFeature_);
    features_.push_back(&unmapFeature_);
    if (config_.giveOptions) {
        features_.push_back(&optionsFeature_);
        features_.push_back(&boundedFeature_);
    }
    features_.push_back(nullptr);
    // features_ is null-terminated and must not grow after this, since the plug-in and every later
    // lilv state call get its data pointer.
    instance_ = lilv_plugin_instantiate(world_.plugin(), config_.sampleRate, features_.data());
    if (instance_ != nullptr) connectAll();
}

Instance_c::~Instance_c() {
    if (instance_ == nullptr) return;
    if (active_) lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

LV2_Handle Instance_c::handle() const { return instance_ != nullptr ? lilv_instance_get_handle(instance_) : nullptr; }

const LV2_State_Interface* Instance_c::stateInterface() const {
    if (instance_ == nullptr) return nullptr;
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
}

void Instance_c::connectAll() {
    const LilvPlugin* plugin = world_.plugin();
    const LilvNode* audio = world_.uri(LV2_CORE__AudioPort);
    const LilvNode* atom = world_.uri(LV2_ATOM__AtomPort);
    const LilvNode* input = world_.uri(LV2_CORE__InputPort);
    for (std::uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        // A port that is neither audio nor atom is a control and reads its float from controls_.
        void* buffer = &controls_[p];
        if (lilv_port_is_a(plugin, port, audio)) {
            // The audio port at index 1 gets the left buffer, any other audio port the right.
            buffer = p == 1 ? left_.data() : right_.data();
        } else if (lilv_port_is_a(plugin, port, atom)) {
            buffer = lilv_port_is_a(plugin, port, input) ? static_cast<void*>(eventsIn_.data()) : static_cast<void*>(eventsOut_.data());
        }
        lilv_instance_connect_port(instance_, p, buffer);
    }
}

void Instance_c::activate() {
    if (instance_ == nullptr || active_) return;
    lilv_instance_activate(instance_);
    active_ = true;
}

void Instance_c::deactivate() {
    if (instance_ == nullptr || !active_) return;
    lilv_instance_deactivate(instance_);
    active_ = false;
}

std::uint32_t Instance_c::portIndex(const std::string& symbol) const {
    LilvNode* name = lilv_new_string(world_.world(), symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(world_.plugin(), name);
    lilv_node_free(name);
    // UINT32_MAX when no port has that symbol.
    return port != nullptr ? lilv_port_get_index(world_.plugin(), port) : UINT32_MAX;
}

float& Instance_c::control(const std::string& symbol) {
    // An unknown symbol yields this one static float, shared by all instances, so a write to it
    // reaches no plug-in.
    static float nowhere = 0.0f;
    LilvNode* name = lilv_new_string(world_.world(), symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(world_.plugin(), name);
    lilv_node_free(name);
    if (port == nullptr) return nowhere;
    // A reference into the connected control buffer: a write is what the plug-in reads on its next
    // run.
    return controls_[lilv_port_get_index(world_.plugin(), port)];
}

std::vector<std::string> Instance_c::controlSymbols() const {
    std::vector<std::string> symbols;
    const LilvPlugin* plugin = world_.plugin();
    for (std::uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        if (lilv_port_is_a(plugin, port, world_.uri(LV2_CORE__ControlPort)))
            symbols.push_back(lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
    }
    return symbols;
}

void Instance_c::addMidi(std::int64_t frame, const std::vector<std::uint8_t>& bytes) {
    // Held until the next run, which forges it relative to that block's start.
    queued_.push_back({frame, Event_c::midi(frame, bytes)});
}

void Instance_c::addPosition(std::int64_t frame, float tempo, float speed) {
    queued_.push_back({frame, Event_c::position(frame, tempo, speed)});
}

void Instance_c::run(std::uint32_t frames) {
    if (instance_ == nullptr) return;
    // The event input: the queued events in time order.
    std::stable_sort(queued_.begin(), queued_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, world_.mapFeature());
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(eventsIn_.data()), eventsInCapacity_);
    LV2_Atom_Forge_Frame sequence;
    // Unit 0: event times are in frames.
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (const auto& q : queued_) {
        const Event_c& e = q.second;
        lv2_atom_forge_frame_time(&forge, q.first);
        // An event with no bytes is forged as a time:Position object carrying its tempo and speed.
        if (!e.bytes.empty()) {
            lv2_atom_forge_atom(&forge, static_cast<std::uint32_t>(e.bytes.size()), world_.map(LV2_MIDI__MidiEvent));
            lv2_atom_forge_write(&forge, e.bytes.data(), static_cast<std::uint32_t>(e.bytes.size()));
        } else {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object(&forge, &object, 0, world_.map(LV2_TIME__Position));
            lv2_atom_forge_key(&forge, world_.map(LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float(&forge, e.tempo);
            lv2_atom_forge_key(&forge, world_.map(LV2_TIME__speed));
            lv2_atom_forge_float(&forge, e.speed);
            lv2_atom_forge_pop(&forge, &object);
        }
    }
    lv2_atom_forge_pop(&forge, &sequence);
    // Each queued event goes into exactly one block.
    queued_.clear();
    // The event output: its capacity, as hosts tell it.
    auto* out = reinterpret_cast<LV2_Atom*>(eventsOut_.data());
    // Before the run the output port holds an empty Chunk whose size is the space left after the
    // atom header, e.g. 8184 for a capacity of 8192; the plug-in replaces it with its sequence.
    out->type = world_.map(LV2_ATOM__Chunk);
    out->size = config_.eventsOutCapacity - static_cast<std::uint32_t>(sizeof(LV2_Atom));
    // Stale data where the plug-in must write: it cannot pass for audio.
    std::fill(left_.begin(), left_.end(), 1234.0f);
    std::fill(right_.begin(), right_.end(), 1234.0f);
    // The hooks run inside the timed span, so their cost counts in runCpu_.
    const std::int64_t start = threadCpuNow();
    if (beforeRun != nullptr) beforeRun();
    lilv_instance_run(instance_, frames);
    if (afterRun != nullptr) afterRun();
    runCpu_ += threadCpuNow() - start;
}

bool Instance_c::eventOutputIntact() const {
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(eventsOut_.data());
    if (seq->atom.type != world_.map(LV2_ATOM__Sequence)) return false;
    // The sequence must hold at least its body header (unit and pad) and may not reach past the
    // capacity announced before the run.
    if (seq->atom.size < sizeof(LV2_Atom_Sequence_Body) || seq->atom.size > config_.eventsOutCapacity - sizeof(LV2_Atom))
        return false;
    std::int64_t last = 0;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
        // Event times must not go backwards.
        if (ev->time.frames < last) return false;
        last = ev->time.frames;
    }
    return true;
}

std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> Instance_c::midiOut() const {
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> messages;
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(eventsOut_.data());
    // A non-sequence output gives no messages; non-MIDI events are skipped.
    if (seq->atom.type != world_.map(LV2_ATOM__Sequence)) return messages;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
        if (ev->body.type != world_.map(LV2_MIDI__MidiEvent)) continue;
        // The MIDI bytes follow the event header directly.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(ev + 1);
        messages.push_back({ev->time.frames, std::vector<std::uint8_t>(bytes, bytes + ev->body.size)});
    }
    return messages;
}

// Blocks of `block` frames with a shorter last one: 24000 frames in blocks of 256 are 93 full
// blocks and one of 192. Each event goes to the block holding its frame; events outside [0,
// frames) are dropped.
Render_c Instance_c::render(const std::vector<Event_c>& events, std::int64_t frames, int block) {
    Render_c r;
    r.left.reserve(static_cast<std::size_t>(frames));
    r.right.reserve(static_cast<std::size_t>(frames));
    for (std::int64_t start = 0; start < frames; start += block) {
        const std::int64_t n = std::min<std::int64_t>(block, frames - start);
        for (const Event_c& e : events) {
            if (e.frame < start || e.frame >= start + n) continue;
            if (e.bytes.empty())
                addPosition(e.frame - start, e.tempo, e.speed);
            else
                addMidi(e.frame - start, e.bytes);
        }
        run(static_cast<std::uint32_t>(n));
        r.left.insert(r.left.end(), left_.begin(), left_.begin() + n);
        r.right.insert(r.right.end(), right_.begin(), right_.begin() + n);
    }
    return r;
}

// ---- States

const void* Instance_c::portValue(const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type) {
    // lilv's callback while saving: the value is read through control(), so a symbol the plug-in
    // does not have stores the shared dummy.
    auto* self = static_cast<Instance_c*>(user);
    *size = sizeof(float);
    *type = self->world_.map(LV2_ATOM__Float);
    return &self->control(symbol);
}

void Instance_c::setPortValue(const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t type) {
    auto* self = static_cast<Instance_c*>(user);
    // Values that are not a 4-byte float are ignored.
    if (size == sizeof(float) && type == self->world_.map(LV2_ATOM__Float)) self->control(symbol) = *static_cast<const float*>(value);
}

std::string Instance_c::saveState() {
    // No directories are given, so the plug-in gets no place to write files; the state must be
    // plain data.
    LilvState* state = lilv_state_new_from_instance(world_.plugin(), instance_, world_.mapFeature(), nullptr, nullptr,
                                                    nullptr, nullptr, &Instance_c::portValue, this,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
    if (state == nullptr) return std::string();
    // Serialised as Turtle under a fixed subject URI.
    char* text = lilv_state_to_string(world_.world(), world_.mapFeature(), world_.unmapFeature(), state,
                                      "urn:zelka-test:state", nullptr);
    std::string turtle = text != nullptr ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return turtle;
}

bool Instance_c::restoreState(const std::string& turtle, bool setPorts) {
    LilvState* state = lilv_state_new_from_string(world_.world(), world_.mapFeature(), turtle.c_str());
    if (state == nullptr) return false;
    // With setPorts false no setter is passed and the stored port values never reach controls_, as
    // with a host that writes them back later.
    lilv_state_restore(state, instance_, setPorts ? &Instance_c::setPortValue : nullptr, this, 0, features_.data());
    lilv_state_free(state);
    return true;
}

bool Instance_c::applyPreset(const std::string& uri) {
    const LilvNode* node = world_.uri(uri);
    // The preset's description must be loaded into the world before a state can be built from it.
    lilv_world_load_resource(world_.world(), node);
    LilvState* state = lilv_state_new_from_world(world_.world(), world_.mapFeature(), node);
    if (state == nullptr) return false;
    // Unlike restoreState, a preset always writes its port values.
    lilv_state_restore(state, instance_, &Instance_c::setPortValue, this, 0, features_.data());
    lilv_state_free(state);
    return true;
}

std::vector<unsigned char> Instance_c::rawState(std::uint32_t* type) {
    struct Captured {
        std::vector<unsigned char> bytes;
        std::uint32_t type = 0;
    } captured;
    const LV2_State_Interface* iface = stateInterface();
    if (iface == nullptr) return {};
    // Keeps the bytes and type of the last value the plug-in stores, overwriting any earlier one;
    // the key is ignored.
    auto store = [](LV2_State_Handle h, std::uint32_t, const void* value, std::size_t size, std::uint32_t type,
                    std::uint32_t) -> LV2_State_Status {
        auto* c = static_cast<Captured*>(h);
        const auto* bytes = static_cast<const unsigned char*>(value);
        c->bytes.assign(bytes, bytes + size);
        c->type = type;
        return LV2_STATE_SUCCESS;
    };
    // Failure, or a plug-in without a state interface, gives an empty vector and leaves *type
    // untouched.
    if (iface->save(handle(), store, &captured, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data()) != LV2_STATE_SUCCESS)
        return {};
    if (type != nullptr) *type = captured.type;
    return captured.bytes;
}

LV2_State_Status Instance_c::restoreRaw(const void* data, std::size_t size, std::uint32_t type) {
    struct Given {
        const void* data;
        std::size_t size;
        std::uint32_t type;
    } given{data, size, type};
    const LV2_State_Interface* iface = stateInterface();
    if (iface == nullptr) return LV2_STATE_ERR_UNKNOWN;
    // Whatever key the plug-in asks for, it gets the given bytes, type and POD|PORTABLE flags; the
    // bytes are not copied and must live through the call.
    auto retrieve = [](LV2_State_Handle h, std::uint32_t, std::size_t* size, std::uint32_t* type,
                       std::uint32_t* flags) -> const void* {
        auto* g = static_cast<Given*>(h);
        *size = g->size;
        *type = g->type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return g->data;
    };
    return iface->restore(handle(), retrieve, &given, 0, features_.data());
}

// ---------------------------------------------------------------------------------------------
// The VST 2.4 build

struct VstInstance_c::Impl_c {
    // The plug-in holds a reference to the host, so the host is declared, and built, first.
    VstHost_c host;
    LoadedPlugin_c plugin{host};
    int maxBlock = 256;
    bool ok = false;
    std::int64_t processCpu = 0;
};

// The host's rate and block size are set before loading; if loading fails, ok stays false and the
// set-up calls are skipped.
VstInstance_c::VstInstance_c(double sampleRate, int maxBlock) : impl_(std::make_unique<Impl_c>()) {
    impl_->maxBlock = maxBlock;
    impl_->host.config().sampleRate = sampleRate;
    impl_->host.config().blockSize = maxBlock;
    if (impl_->plugin.load(ZELKA_PLUGIN_PATH) != LoadStatus::Ok) return;
    impl_->plugin.open();
    impl_->plugin.setSampleRate(static_cast<float>(sampleRate));
    impl_->plugin.setBlockSize(maxBlock);
    impl_->plugin.resume();
    impl_->plugin.prepareAudio(maxBlock);
    impl_->ok = true;
}

VstInstance_c::~VstInstance_c() = default;

bool VstInstance_c::ok() const { return impl_->ok; }

bool VstInstance_c::selectProgram(int program) { return impl_->plugin.selectProgram(program); }

void VstInstance_c::setParameter(int index, float normalized) { impl_->plugin.setParameter(index, normalized); }

void VstInstance_c::setTempo(double tempo) { impl_->host.config().tempo = tempo; }

std::int64_t VstInstance_c::processCpuNanoseconds() const { return impl_->processCpu; }

float VstInstance_c::getParameter(int index) { return impl_->plugin.getParameter(index); }

std::string VstInstance_c::programName(int program) { return impl_->plugin.programNameIndexed(program).text; }

Render_c VstInstance_c::render(const std::vector<Event_c>& events, std::int64_t frames, int block) {
    Render_c r;
    LoadedPlugin_c& p = impl_->plugin;
    for (std::int64_t start = 0; start < frames; start += block) {
        const std::int64_t n = std::min<std::int64_t>(block, frames - start);
        for (const Event_c& e : events) {
            // Only MIDI events are passed on; position events are dropped here, and tempo is set
            // with setTempo.
            if (e.frame < start || e.frame >= start + n || e.bytes.empty()) continue;
            // Missing data bytes are sent as 0.
            const std::uint8_t d1 = e.bytes.size() > 1 ? e.bytes[1] : 0;
            const std::uint8_t d2 = e.bytes.size() > 2 ? e.bytes[2] : 0;
            p.midi().add(static_cast<int>(e.frame - start), e.bytes[0], d1, d2);
        }
        const std::int64_t begin = threadCpuNow();
        // The queued MIDI is sent before the block is processed, so it acts within this block.
        p.sendMidi();
        p.processReplacing(static_cast<int>(n));
        impl_->processCpu += threadCpuNow() - begin;
        r.left.insert(r.left.end(), p.outputs().channel(0), p.outputs().channel(0) + n);
        r.right.insert(r.right.end(), p.outputs().channel(1), p.outputs().channel(1) + n);
    }
    return r;
}

}  // namespace lv2test
