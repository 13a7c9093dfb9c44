/*
 * Routes a plug-in's host calls through VstHost_c::callback and, for audioMasterGetTime, rewrites
 * the returned time record from a tempo map. load opens the library and finds its entry point, and
 * attach wraps that entry so the plug-in is handed SongTransport_c::callback in place of the plain
 * host callback. The callback finds its transport in one of two ways: through thread-local state
 * set only during the entry call, or through a table pairing each host's address with its
 * transport. The transport keeps the library handle and closes it in its destructor, after
 * unregistering itself.
 */
#include "tools/host/SongTransport.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>

namespace {

// The transport whose plug-in is inside its entry point on this thread (its record is not set up).
thread_local SongTransport_c* tLoadingTransport = nullptr;
// The entry point being wrapped on this thread.
thread_local PluginEntry tWrappedEntry = nullptr;

// Live transports with their hosts, so that a call is routed by AEffect::user (our host's address).
constexpr int kMaxTransports = 16;
// A slot is free while transport is null. registerTransport claims a slot with a compare-exchange,
// so two threads cannot take the same one, and then stores the host.
struct Slot {
    std::atomic<SongTransport_c*> transport{nullptr};
    std::atomic<const VstHost_c*> host{nullptr};
};
Slot gSlots[kMaxTransports];

// With all kMaxTransports slots taken, the transport stays unregistered; transportFor then never
// finds it, and its callback passes the host's plain answer through.
void registerTransport(SongTransport_c* transport, const VstHost_c* host) {
    for (Slot& slot : gSlots) {
        SongTransport_c* empty = nullptr;
        if (slot.transport.compare_exchange_strong(empty, transport)) {
            slot.host.store(host);
            return;
        }
    }
}

// Clears host before transport, so transportFor stops matching this slot before the slot becomes
// free for another registration.
void unregisterTransport(SongTransport_c* transport) {
    for (Slot& slot : gSlots) {
        if (slot.transport.load() == transport) {
            slot.host.store(nullptr);
            slot.transport.store(nullptr);
            return;
        }
    }
}

// The pointer value is only compared, never followed.
SongTransport_c* transportFor(const void* user) {
    if (user == nullptr) return nullptr;
    for (Slot& slot : gSlots) {
        if (slot.host.load() == user) return slot.transport.load();
    }
    return nullptr;
}

// Hands our callback to the wrapped entry point.
vst::AEffect* wrappedEntry(vst::HostCallback) {
    // The callback argument the entry point was given is not used. The entry stored by attach is
    // called with SongTransport_c::callback, so that function is the one the plug-in keeps.
    return tWrappedEntry != nullptr ? tWrappedEntry(&SongTransport_c::callback) : nullptr;
}

// dlsym returns a data pointer; copying its bytes turns it into a function pointer without a cast
// between the two pointer kinds.
PluginEntry toEntry(void* symbol) {
    PluginEntry entry = nullptr;
    static_assert(sizeof(entry) == sizeof(symbol), "function and data pointers have the same size");
    std::memcpy(&entry, &symbol, sizeof(entry));
    return entry;
}

}  // namespace

// Registers under &host_, the address that transportFor compares AEffect::user against.
SongTransport_c::SongTransport_c(VstHost_c& host) : host_(host) { registerTransport(this, &host_); }

SongTransport_c::~SongTransport_c() {
    unregisterTransport(this);
    if (library_ != nullptr) dlclose(library_);
}

// A plug-in built on a different VstHost_c is refused before anything runs. The thread-locals are
// set only around plugin.attach: while the entry point runs, the record's user field cannot be
// used yet, so callback finds this transport through tLoadingTransport. Clearing them afterwards
// sends later calls on this thread through the slot table.
LoadStatus SongTransport_c::attach(LoadedPlugin_c& plugin, PluginEntry entry) {
    if (&plugin.host() != &host_) {
        error_ = "the plug-in belongs to another host";
        return LoadStatus::AlreadyLoaded;
    }
    if (entry == nullptr) return plugin.attach(nullptr);
    tWrappedEntry = entry;
    tLoadingTransport = this;
    const LoadStatus status = plugin.attach(&wrappedEntry);
    tLoadingTransport = nullptr;
    tWrappedEntry = nullptr;
    error_ = plugin.error();
    return status;
}

LoadStatus SongTransport_c::load(LoadedPlugin_c& plugin, const std::string& path) {
    if (plugin.loaded() || library_ != nullptr) {
        error_ = loadStatusText(LoadStatus::AlreadyLoaded);
        return LoadStatus::AlreadyLoaded;
    }
    struct stat info {};
    // A path containing a slash must exist on disk; a bare name is left to dlopen's own library
    // search.
    if (path.empty() || (path.find('/') != std::string::npos && ::stat(path.c_str(), &info) != 0)) {
        error_ = std::string(loadStatusText(LoadStatus::FileMissing)) + ": " + path;
        return LoadStatus::FileMissing;
    }
    // Clears any earlier message, so that the dlerror after a failed dlopen describes this
    // failure.
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW);
    if (library == nullptr) {
        const char* why = dlerror();
        error_ = std::string(loadStatusText(LoadStatus::OpenFailed)) + ": " + (why != nullptr ? why : path);
        return LoadStatus::OpenFailed;
    }
    // The entry point is looked up as VSTPluginMain first, then as main.
    void* symbol = dlsym(library, "VSTPluginMain");
    if (symbol == nullptr) symbol = dlsym(library, "main");
    if (symbol == nullptr) {
        dlclose(library);
        error_ = std::string(loadStatusText(LoadStatus::NoEntryPoint)) + ": " + path;
        return LoadStatus::NoEntryPoint;
    }
    const LoadStatus status = attach(plugin, toEntry(symbol));
    if (status == LoadStatus::Ok) {
        library_ = library;  // closed after the plug-in, when the transport goes
    } else {
        error_ += ": " + path;
        // A record without the magic may still be in use by the library; keep the library mapped then.
        if (status != LoadStatus::BadMagic) dlclose(library);
    }
    return status;
}

vst::intptr SongTransport_c::callback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, vst::intptr value,
                                      void* ptr, float opt) {
    const vst::intptr answer = VstHost_c::callback(effect, opcode, index, value, ptr, opt);
    // Only a nonzero time answer is amended; a 0 (no time info) goes back to the plug-in as it is.
    if (opcode != vst::audioMasterGetTime || answer == 0) return answer;
    // During the entry call the record's user field is not set yet, so the transport loading on
    // this thread takes precedence.
    SongTransport_c* transport = tLoadingTransport;
    if (transport == nullptr && effect != nullptr) transport = transportFor(effect->user);
    return transport != nullptr ? transport->amend(answer) : answer;
}

// Copies the host's record into info_ and overwrites its musical fields from the map at samplePos
// / sampleRate. For example, samplePos 88200 at 44100 Hz asks the map for 2.0 s. A zero or
// negative rate falls back to 44100. The host's samplePos, rate and flags are kept. The returned
// address points at info_, which this transport owns, and the next amend overwrites it.
vst::intptr SongTransport_c::amend(vst::intptr hostAnswer) {
    const TempoMap_c* map = map_.load();
    if (map == nullptr) return hostAnswer;
    std::memcpy(&info_, reinterpret_cast<const void*>(hostAnswer), sizeof(info_));
    const double rate = info_.sampleRate > 0.0 ? info_.sampleRate : 44100.0;
    const SongPosition_c position = map->positionAt(info_.samplePos / rate);
    info_.ppqPos = position.ppq;
    info_.tempo = position.tempo;
    info_.barStartPos = position.barStartPpq;
    info_.timeSigNumerator = position.numerator;
    info_.timeSigDenominator = position.denominator;
    return reinterpret_cast<vst::intptr>(&info_);
}
