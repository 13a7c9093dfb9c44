/*
 * Loads a CLAP plug-in library once per process and hands out its entry and factory. It also
 * supplies input and output event lists and a memory stream that show the plug-in C callback
 * tables, each routing back to its C++ object through ctx. The recording host logs every host call
 * with the thread it came from. It owns a worker thread that runs one job at a time, handed over
 * by runOnAudio, which blocks until the job is done. The instance lifecycle is create, activate,
 * process (start_processing lazily on that thread), deactivate (stop_processing there first), then
 * destroy.
 */
#include "tests/clap/ClapTestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <gtest/gtest.h>

namespace clap_test {

// ---------------------------------------------------------------------------------------------
// The library

namespace {
// Process-wide load state. Because of tried, the load happens at most once: later calls return the
// cached entry, or null after a failure, and keep the first error even if another path is passed.
struct LoadedLibrary {
    void* handle = nullptr;
    const clap::PluginEntry* entry = nullptr;
    const clap::PluginFactory* factory = nullptr;
    std::string error;
    bool tried = false;
};
LoadedLibrary& library() {
    static LoadedLibrary lib;
    return lib;
}
}  // namespace

const clap::PluginEntry* ClapLibrary_c::entry(const std::string& path) {
    LoadedLibrary& lib = library();
    if (lib.tried) return lib.entry;
    lib.tried = true;
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here and not at
    // first use. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    lib.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) {
        // dlerror can return null, so a fixed message stands in for it.
        const char* e = ::dlerror();
        lib.error = e != nullptr ? e : "dlopen failed";
        return nullptr;
    }
    lib.entry = static_cast<const clap::PluginEntry*>(::dlsym(lib.handle, "clap_entry"));
    if (lib.entry == nullptr) {
        lib.error = "no clap_entry";
        return nullptr;
    }
    if (!lib.entry->init(path.c_str())) {
        lib.error = "init failed";
        // The entry is cleared so that this call and every later call report failure, and the
        // factory stays null.
        lib.entry = nullptr;
        return nullptr;
    }
    // getFactory may give null. Then entry() has still succeeded while factory() returns null.
    lib.factory = static_cast<const clap::PluginFactory*>(lib.entry->getFactory(clap::kPluginFactoryId));
    return lib.entry;
}

const std::string& ClapLibrary_c::error() { return library().error; }

const clap::PluginFactory* ClapLibrary_c::factory() {
    // Triggers the load with the default path, so factory() and handle() work without an earlier
    // explicit entry() call.
    entry();
    return library().factory;
}

void* ClapLibrary_c::handle() {
    entry();
    return library().handle;
}

// ---------------------------------------------------------------------------------------------
// Event lists and streams

EventList_c::EventList_c() {
    // ctx holds this object's address and the static trampolines cast it back. The table from
    // list() is only meaningful while this object stays at the address where it was built.
    list_.ctx = this;
    list_.size = &sizeOf;
    list_.get = &get;
}

std::uint32_t EventList_c::sizeOf(const clap::InputEvents* list) {
    return static_cast<std::uint32_t>(static_cast<const EventList_c*>(list->ctx)->events_.size());
}

const clap::EventHeader* EventList_c::get(const clap::InputEvents* list, std::uint32_t index) {
    const auto& events = static_cast<const EventList_c*>(list->ctx)->events_;
    // An index past the end gives null instead of reading past the vector. Each event is its own
    // byte vector, so the header sits at its start and its size field tells the plug-in the full
    // length.
    return index < events.size() ? reinterpret_cast<const clap::EventHeader*>(events[index].data()) : nullptr;
}

clap::EventNote EventList_c::note(std::uint16_t type, std::uint32_t time, int key, double velocity,
                                  std::int32_t noteId, int channel, int port, std::uint16_t space) {
    clap::EventNote e{};
    // Header fields in order: size, time, space id, type, flags (no flags).
    e.header = {sizeof e, time, space, type, 0};
    e.noteId = noteId;
    // The int16 casts keep -1, the CLAP wildcard, as -1. Values outside the int16 range wrap.
    e.portIndex = static_cast<std::int16_t>(port);
    e.channel = static_cast<std::int16_t>(channel);
    e.key = static_cast<std::int16_t>(key);
    e.velocity = velocity;
    return e;
}

clap::EventParamValue EventList_c::paramValue(std::uint32_t time, clap::Id id, double value, std::int32_t noteId,
                                              int key, std::uint16_t space) {
    clap::EventParamValue e{};
    e.header = {sizeof e, time, space, clap::kEventParamValue, 0};
    e.paramId = id;
    e.noteId = noteId;
    // A parameter value always targets every port and channel, and only the key and note id come
    // from the arguments. paramMod below also lets the channel be chosen.
    e.portIndex = -1;
    e.channel = -1;
    e.key = static_cast<std::int16_t>(key);
    e.value = value;
    return e;
}

clap::EventParamMod EventList_c::paramMod(std::uint32_t time, clap::Id id, double amount, std::int32_t noteId,
                                          int key, int channel, std::uint16_t space) {
    clap::EventParamMod e{};
    e.header = {sizeof e, time, space, clap::kEventParamMod, 0};
    e.paramId = id;
    e.noteId = noteId;
    e.portIndex = -1;
    e.channel = static_cast<std::int16_t>(channel);
    e.key = static_cast<std::int16_t>(key);
    e.amount = amount;
    return e;
}

clap::EventNoteExpression EventList_c::expression(std::uint32_t time, std::int32_t expressionId, double value,
                                                  std::int32_t noteId, int key, int channel) {
    clap::EventNoteExpression e{};
    // Expression and MIDI events are always in space 0, the core event space.
    e.header = {sizeof e, time, 0, clap::kEventNoteExpression, 0};
    e.expressionId = expressionId;
    e.noteId = noteId;
    e.portIndex = -1;
    e.channel = static_cast<std::int16_t>(channel);
    e.key = static_cast<std::int16_t>(key);
    e.value = value;
    return e;
}

clap::EventMidi EventList_c::midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    clap::EventMidi e{};
    e.header = {sizeof e, time, 0, clap::kEventMidi, 0};
    // MIDI always goes to port 0 with raw bytes. For example, status 0xB0 with data1 1 is
    // controller 1 on the first channel.
    e.portIndex = 0;
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    return e;
}

OutputList_c::OutputList_c() {
    list_.ctx = this;
    list_.tryPush = &tryPush;
}

bool OutputList_c::tryPush(const clap::OutputEvents* list, const clap::EventHeader* event) {
    // Null events, events smaller than a header and events over 4096 bytes are refused, so the
    // plug-in sees false. Otherwise exactly size bytes are copied, so at() and as() read the
    // host's copy.
    if (event == nullptr || event->size < sizeof(clap::EventHeader) || event->size > 4096) return false;
    auto* self = static_cast<OutputList_c*>(list->ctx);
    std::vector<unsigned char> bytes(event->size);
    std::memcpy(bytes.data(), event, event->size);
    self->events_.push_back(std::move(bytes));
    return true;
}

std::vector<std::size_t> OutputList_c::ofType(std::uint16_t type) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < events_.size(); ++i)
        if (at(i).spaceId == 0 && at(i).type == type) found.push_back(i);
    return found;
}

// Moves the smallest of remaining bytes, chunk_ and the request. For example, 40 bytes with chunk
// 17 read as 17, 17, 6, then 0 at the end. calls counts every call, including the one that returns
// 0. position must stay at most bytes.size(), since left is unsigned.
std::int64_t MemoryStream_c::read(const clap::InputStream* s, void* buffer, std::uint64_t size) {
    auto* self = static_cast<MemoryStream_c*>(s->ctx);
    ++self->calls;
    const std::size_t left = self->bytes.size() - self->position;
    const std::size_t n = std::min<std::size_t>({left, self->chunk_, static_cast<std::size_t>(size)});
    if (n > 0) std::memcpy(buffer, self->bytes.data() + self->position, n);
    self->position += n;
    return static_cast<std::int64_t>(n);
}

// Takes at most chunk_ bytes per call and reports how many, so a writer must loop on short writes.
// For example, 40 bytes with chunk 17 need three calls. Data is always appended; position is not
// used.
std::int64_t MemoryStream_c::write(const clap::OutputStream* s, const void* buffer, std::uint64_t size) {
    auto* self = static_cast<MemoryStream_c*>(s->ctx);
    ++self->calls;
    const std::size_t n = std::min<std::size_t>(self->chunk_, static_cast<std::size_t>(size));
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    self->bytes.insert(self->bytes.end(), bytes, bytes + n);
    return static_cast<std::int64_t>(n);
}

// Compares bit patterns with memcmp, so -0.0 and 0.0 differ and identical NaNs compare equal. A
// size mismatch returns 0, the same as a difference at frame 0.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// The host

ClapTestHost_c* ClapTestHost_c::self(const clap::Host* host) { return static_cast<ClapTestHost_c*>(host->hostData); }

// The thread id is taken before locking. A call is stray unless it is on the main thread, or on
// the audio thread with mainOnly false. For example, a main-only call from the audio thread gives
// "... (audio thread)", and any call from a third thread gives "... (foreign thread)".
void ClapTestHost_c::record(const char* what, bool mainOnly) {
    const std::thread::id t = std::this_thread::get_id();
    const bool main = t == mainThread_;
    const bool audio = t == audioThread_;
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back(Call_c{what, main, audio});
    if (!main && !(audio && !mainOnly)) strays_.push_back(std::string(what) + (audio ? " (audio thread)" : " (foreign thread)"));
}

// The audio thread is started and waited on until it has published its id. This makes audioThread_
// valid before the plug-in or onAudioThread can compare against it.
ClapTestHost_c::ClapTestHost_c(const Options_c& options) : options_(options) {
    mainThread_ = std::this_thread::get_id();
    audio_ = std::thread([this] { audioLoop(); });
    {
        std::unique_lock<std::mutex> lock(jobMutex_);
        jobReady_.wait(lock, [&] { return audioThread_ != std::thread::id(); });
    }
    // The callbacks below are captureless lambdas so that they convert to C function pointers.
    // Each finds its host through hostData.
    host_.clapVersion = options_.version;
    host_.hostData = this;
    host_.name = options_.name.c_str();
    host_.vendor = "Zelka Project";
    host_.url = "";
    host_.version = "1.0";
    host_.getExtension = &getExtension;
    // Restart, process and callback requests are also allowed from the audio thread (mainOnly
    // false).
    host_.requestRestart = [](const clap::Host* h) { self(h)->record("request_restart", false); };
    host_.requestProcess = [](const clap::Host* h) { self(h)->record("request_process", false); };
    host_.requestCallback = [](const clap::Host* h) {
        self(h)->record("request_callback", false);
        // Set atomically because this request may come from the audio thread, while runCallback
        // consumes it on the main thread.
        self(h)->callbackRequested = true;
    };

    params_.rescan = [](const clap::Host* h, std::uint32_t flags) {
        self(h)->record("params.rescan", true);
        // Only the call record is taken under mutex_. The rescans vector and the counters below
        // are changed without it.
        self(h)->rescans.push_back(flags);
    };
    params_.clear = [](const clap::Host* h, clap::Id, std::uint32_t) { self(h)->record("params.clear", true); };
    params_.requestFlush = [](const clap::Host* h) {
        self(h)->record("params.request_flush", true);
        ++self(h)->flushRequests;
    };
    state_.markDirty = [](const clap::Host* h) {
        self(h)->record("state.mark_dirty", true);
        ++self(h)->dirtyMarks;
    };
    gui_.resizeHintsChanged = [](const clap::Host* h) { self(h)->record("gui.resize_hints_changed", false); };
    gui_.requestResize = [](const clap::Host* h, std::uint32_t w, std::uint32_t height) {
        self(h)->record("gui.request_resize", false);
        self(h)->resizeRequests.emplace_back(w, height);
        // With no onResize set, every resize request is accepted.
        return self(h)->onResize ? self(h)->onResize(w, height) : true;
    };
    gui_.requestShow = [](const clap::Host* h) {
        self(h)->record("gui.request_show", false);
        // Show and hide requests are always refused.
        return false;
    };
    gui_.requestHide = [](const clap::Host* h) {
        self(h)->record("gui.request_hide", false);
        return false;
    };
    gui_.closed = [](const clap::Host* h, bool) { self(h)->record("gui.closed", false); };
    timer_.registerTimer = [](const clap::Host* h, std::uint32_t period, clap::Id* id) {
        ClapTestHost_c* host = self(h);
        host->record("timer.register", true);
        // A null id refuses without registering anything. Ids start at 1, only increase and are
        // never reused.
        if (id == nullptr) return false;
        *id = host->nextTimer_++;
        host->timers.push_back(Timer_c{*id, period});
        return true;
    };
    timer_.unregisterTimer = [](const clap::Host* h, clap::Id id) {
        ClapTestHost_c* host = self(h);
        host->record("timer.unregister", true);
        const auto it = std::find_if(host->timers.begin(), host->timers.end(), [&](const Timer_c& t) { return t.id == id; });
        // Unregistering an unknown id reports false.
        if (it == host->timers.end()) return false;
        host->timers.erase(it);
        return true;
    };
    posixFd_.registerFd = [](const clap::Host* h, int fd, std::uint32_t flags) {
        ClapTestHost_c* host = self(h);
        host->record("posix_fd.register", true);
        for (const Fd_c& f : host->fds)
            if (f.fd == fd) return false;
        host->fds.push_back(Fd_c{fd, flags});
        return fd >= 0;
    };
    posixFd_.modifyFd = [](const clap::Host* h, int fd, std::uint32_t flags) {
        ClapTestHost_c* host = self(h);
        host->record("posix_fd.modify", true);
        for (Fd_c& f : host->fds)
            if (f.fd == fd) {
                f.flags = flags;
                return true;
            }
        // Modifying an fd that was never registered reports false.
        return false;
    };
    posixFd_.unregisterFd = [](const clap::Host* h, int fd) {
        ClapTestHost_c* host = self(h);
        host->record("posix_fd.unregister", true);
        const auto it = std::find_if(host->fds.begin(), host->fds.end(), [&](const Fd_c& f) { return f.fd == fd; });
        if (it == host->fds.end()) return false;
        host->fds.erase(it);
        return true;
    };
    // The thread check itself is a call any thread may make; it is not recorded.
    threadCheck_.isMainThread = [](const clap::Host* h) { return std::this_thread::get_id() == self(h)->mainThread_; };
    threadCheck_.isAudioThread = [](const clap::Host* h) { return std::this_thread::get_id() == self(h)->audioThread_; };
    log_.log = [](const clap::Host* h, std::int32_t severity, const char* message) {
        // record has already released mutex_ when this returns. That lets the lock be taken again
        // for logs without deadlocking on the non-recursive mutex.
        self(h)->record("log", false);
        std::lock_guard<std::mutex> guard(self(h)->mutex_);
        self(h)->logs.push_back(std::to_string(severity) + ": " + (message != nullptr ? message : ""));
    };
    latency_.changed = [](const clap::Host* h) { self(h)->record("latency.changed", true); };
    audioPorts_.isRescanFlagSupported = [](const clap::Host* h, std::uint32_t) {
        self(h)->record("audio_ports.is_rescan_flag_supported", true);
        return true;
    };
    audioPorts_.rescan = [](const clap::Host* h, std::uint32_t) { self(h)->record("audio_ports.rescan", true); };
    notePorts_.supportedDialects = [](const clap::Host* h) {
        self(h)->record("note_ports.supported_dialects", true);
        // The host advertises both the CLAP and the MIDI note dialects.
        return std::uint32_t{clap::kNoteDialectClap | clap::kNoteDialectMidi};
    };
    notePorts_.rescan = [](const clap::Host* h, std::uint32_t) { self(h)->record("note_ports.rescan", true); };
    voiceInfo_.changed = [](const clap::Host* h) { self(h)->record("voice_info.changed", true); };
    presetLoad_.onError = [](const clap::Host* h, std::uint32_t, const char* location, const char* key, std::int32_t,
                             const char* message) {
        self(h)->record("preset_load.on_error", true);
        // Stored as "location|key|message", with null parts empty. For example, location "a", a
        // null key and "bad" give "a||bad".
        self(h)->presetErrors.push_back(std::string(location ? location : "") + "|" + (key ? key : "") + "|" +
                                        (message ? message : ""));
    };
    presetLoad_.loaded = [](const clap::Host* h, std::uint32_t, const char* location, const char* key) {
        self(h)->record("preset_load.loaded", true);
        self(h)->presetsLoaded.push_back(std::string(location ? location : "") + "|" + (key ? key : ""));
    };
}

ClapTestHost_c::~ClapTestHost_c() {
    // destroy runs first, so that a stop_processing still pending can go through the audio thread
    // before it quits. quit_ is set under jobMutex_ so that the wait predicate sees it.
    destroy();
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        quit_ = true;
    }
    jobReady_.notify_all();
    audio_.join();
}

const void* ClapTestHost_c::getExtension(const clap::Host* h, const char* id) {
    ClapTestHost_c* host = self(h);
    host->record("get_extension", false);
    // A null id gives null. The params, gui, timer, posix fd and thread-check extensions follow
    // Options_c, and every other known id is always answered.
    if (id == nullptr) return nullptr;
    const Options_c& o = host->options_;
    if (std::strcmp(id, clap::kExtParams) == 0) return o.params ? &host->params_ : nullptr;
    if (std::strcmp(id, clap::kExtState) == 0) return &host->state_;
    if (std::strcmp(id, clap::kExtGui) == 0) return o.gui ? &host->gui_ : nullptr;
    if (std::strcmp(id, clap::kExtTimerSupport) == 0) return o.timerSupport ? &host->timer_ : nullptr;
    if (std::strcmp(id, clap::kExtPosixFdSupport) == 0) return o.posixFd ? &host->posixFd_ : nullptr;
    if (std::strcmp(id, clap::kExtThreadCheck) == 0) return o.threadCheck ? &host->threadCheck_ : nullptr;
    if (std::strcmp(id, clap::kExtLog) == 0) return &host->log_;
    if (std::strcmp(id, clap::kExtLatency) == 0) return &host->latency_;
    if (std::strcmp(id, clap::kExtAudioPorts) == 0) return &host->audioPorts_;
    if (std::strcmp(id, clap::kExtNotePorts) == 0) return &host->notePorts_;
    if (std::strcmp(id, clap::kExtVoiceInfo) == 0) return &host->voiceInfo_;
    if (std::strcmp(id, clap::kExtPresetLoad) == 0) return &host->presetLoad_;
    return nullptr;
}

// Publishes its id under the lock and wakes the waiting constructor. Then it serves jobs until
// quit_ is set.
void ClapTestHost_c::audioLoop() {
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        audioThread_ = std::this_thread::get_id();
    }
    jobReady_.notify_all();
    std::unique_lock<std::mutex> lock(jobMutex_);
    for (;;) {
        jobReady_.wait(lock, [&] { return quit_ || job_ != nullptr; });
        // A pending job is checked before quit_, so a job already handed over still runs before
        // the thread exits.
        if (job_ != nullptr) {
            const std::function<void()>* job = job_;
            // jobMutex_ is not held while plug-in code runs.
            lock.unlock();
            (*job)();
            lock.lock();
            job_ = nullptr;
            jobDone_.notify_all();
            continue;
        }
        if (quit_) return;
    }
}

// Stores only a pointer to fn. It stays valid because this call blocks until the audio thread
// clears job_. It must not be called from the audio thread itself, which would wait on its own job
// forever.
void ClapTestHost_c::runOnAudio(const std::function<void()>& fn) {
    std::unique_lock<std::mutex> lock(jobMutex_);
    job_ = &fn;
    jobReady_.notify_all();
    jobDone_.wait(lock, [&] { return job_ == nullptr; });
}

bool ClapTestHost_c::create() {
    const clap::PluginFactory* factory = ClapLibrary_c::factory();
    if (factory == nullptr) {
        // ADD_FAILURE is non-fatal: the test continues and create reports false.
        ADD_FAILURE() << "no factory: " << ClapLibrary_c::error();
        return false;
    }
    plugin_ = factory->createPlugin(factory, &host_, "com.morvane.zelka");
    if (plugin_ == nullptr) {
        ADD_FAILURE() << "create_plugin gave nothing";
        return false;
    }
    if (!plugin_->init(plugin_)) {
        ADD_FAILURE() << "init failed";
        // An instance whose init failed is destroyed at once, so plugin_ is either null or an
        // initialized instance.
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
        return false;
    }
    return true;
}

void ClapTestHost_c::destroy() {
    if (plugin_ == nullptr) return;
    deactivate();
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
}

bool ClapTestHost_c::activate(double rate, std::uint32_t maxFrames) {
    // Returns true without a second activate call when already active, and false when there is no
    // instance. The minimum frame count is always 1.
    if (plugin_ == nullptr || active_) return active_;
    active_ = plugin_->activate(plugin_, rate, 1, maxFrames);
    return active_;
}

void ClapTestHost_c::deactivate() {
    if (plugin_ == nullptr || !active_) return;
    if (processing_) {
        // stop_processing goes to the audio thread, where start_processing was called.
        runOnAudio([&] { plugin_->stopProcessing(plugin_); });
        processing_ = false;
    }
    plugin_->deactivate(plugin_);
    active_ = false;
}

std::int32_t ClapTestHost_c::process(std::uint32_t frames, const EventList_c& in, std::vector<float>& left,
                                     std::vector<float>& right, OutputList_c* out) {
    // The outputs are resized and zeroed on every call, so the plug-in writes into silence. Only
    // an output bus is given, with no audio inputs.
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    float* channels[2] = {left.data(), right.data()};
    clap::AudioBuffer buffer{};
    buffer.data32 = channels;
    buffer.channelCount = 2;
    clap::EventTransport transport{};
    transport.header = {sizeof transport, 0, 0, clap::kEventTransport, 0};
    // Fixed transport: 120 BPM in 4/4, with no playing flag. steadyTime -1 marks the sample clock
    // as unavailable.
    transport.flags = clap::kTransportHasTempo | clap::kTransportHasTimeSignature;
    transport.tempo = 120.0;
    transport.tsigNum = 4;
    transport.tsigDenom = 4;
    // Used when the caller passes no out, so the plug-in always gets a valid output list. What it
    // receives is dropped on return.
    OutputList_c discard;
    clap::Process p{};
    p.steadyTime = -1;
    p.framesCount = frames;
    p.transport = &transport;
    p.audioOutputs = &buffer;
    p.audioOutputsCount = 1;
    p.inEvents = in.list();
    p.outEvents = out != nullptr ? out->list() : discard.list();
    std::int32_t status = clap::kProcessError;
    runOnAudio([&] {
        // start_processing happens lazily on the first process after activation. processing_ is
        // written here and read by deactivate on the main thread, with the handoff through
        // jobMutex_ ordering the two.
        if (!processing_) processing_ = plugin_->startProcessing(plugin_);
        status = plugin_->process(plugin_, &p);
    });
    return status;
}

void ClapTestHost_c::flush(const EventList_c& in, OutputList_c& out) {
    const auto* params = extension<clap::PluginParams>(clap::kExtParams);
    // Without the plug-in's params extension, flush does nothing.
    if (params == nullptr) return;
    if (active_)
        runOnAudio([&] { params->flush(plugin_, in.list(), out.list()); });
    else
        params->flush(plugin_, in.list(), out.list());
}

void ClapTestHost_c::reset() {
    // Always runs on the audio thread, whether or not the instance is active.
    runOnAudio([&] { plugin_->reset(plugin_); });
}

void ClapTestHost_c::tick() {
    const auto* timer = extension<clap::PluginTimerSupport>(clap::kExtTimerSupport);
    // Iterates a copy, so on_timer may register or unregister timers without breaking the loop.
    // Each timer fires once per tick, whatever its period. Without the timer extension no timer
    // fires, but the callback still runs.
    const std::vector<Timer_c> now = timers;
    for (const Timer_c& t : now)
        if (timer != nullptr) timer->onTimer(plugin_, t.id);
    runCallback();
}

bool ClapTestHost_c::runCallback() {
    if (!callbackRequested || plugin_ == nullptr) return false;
    // Cleared before on_main_thread, so a request made during that callback stays set for the next
    // run.
    callbackRequested = false;
    plugin_->onMainThread(plugin_);
    return true;
}

std::vector<ClapTestHost_c::Call_c> ClapTestHost_c::calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy taken under mutex_, so the caller can read it while other threads keep
    // recording.
    return calls_;
}

std::vector<std::string> ClapTestHost_c::strayCalls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return strays_;
}

int ClapTestHost_c::count(const std::string& what) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Counts exact name matches, for example "params.rescan".
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const Call_c& c) { return c.what == what; }));
}

}  // namespace clap_test
