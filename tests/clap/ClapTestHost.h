// Test helper: a CLAP host of our own, through our header, for the built Zelka.clap.
//
// ClapLibrary_c loads the library as a host does (dlopen, clap_entry, init with its path, the plug-in
// factory). ClapTestHost_c is one host with one instance: the host record and every host extension a
// synth may ask for, each recording its calls and the thread they came from. The thread that made the
// host object is its main thread; process, reset and flush while active run on an audio thread of the
// host's own (runOnAudio). A host call from any other thread, or a main-thread-only call from the
// audio thread, is a stray call and tests fail on it.
//
// Threads: every method is for the test's (main) thread unless named otherwise.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formats/clap/Clap.h"

namespace clap_test {

// The library, loaded once per process (it is never unloaded, as Zelka.so).
class ClapLibrary_c {
public:
    // Loads path (once) and returns the entry; null with error() set when that fails.
    static const clap::PluginEntry* entry(const std::string& path = ZELKA_CLAP_PATH);
    static const std::string& error();
    // The entry's plug-in factory after init (null when the library failed).
    static const clap::PluginFactory* factory();
    static void* handle();
};

// A list of incoming events for process or flush: events are copied in, in the order added (tests add
// them sorted by time, as hosts must).
class EventList_c {
public:
    EventList_c();
    void clear() { events_.clear(); }
    template <typename Event>
    void add(const Event& event) {
        std::vector<unsigned char> bytes(sizeof(Event));
        std::memcpy(bytes.data(), &event, sizeof(Event));
        events_.push_back(std::move(bytes));
    }
    std::size_t size() const { return events_.size(); }
    const clap::InputEvents* list() const { return &list_; }

    // Event makers.
    static clap::EventNote note(std::uint16_t type, std::uint32_t time, int key, double velocity = 0.8,
                                std::int32_t noteId = -1, int channel = 0, int port = 0, std::uint16_t space = 0);
    static clap::EventParamValue paramValue(std::uint32_t time, clap::Id id, double value, std::int32_t noteId = -1,
                                            int key = -1, std::uint16_t space = 0);
    static clap::EventParamMod paramMod(std::uint32_t time, clap::Id id, double amount, std::int32_t noteId = -1,
                                        int key = -1, int channel = -1, std::uint16_t space = 0);
    static clap::EventNoteExpression expression(std::uint32_t time, std::int32_t expressionId, double value,
                                                std::int32_t noteId, int key = -1, int channel = -1);
    static clap::EventMidi midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

private:
    static std::uint32_t sizeOf(const clap::InputEvents* list);
    static const clap::EventHeader* get(const clap::InputEvents* list, std::uint32_t index);
    std::vector<std::vector<unsigned char>> events_;
    clap::InputEvents list_{};
};

// What the plug-in pushed to the host: copies of the events, in order.
class OutputList_c {
public:
    OutputList_c();
    const clap::OutputEvents* list() const { return &list_; }
    void clear() { events_.clear(); }
    std::size_t size() const { return events_.size(); }
    const clap::EventHeader& at(std::size_t i) const {
        return *reinterpret_cast<const clap::EventHeader*>(events_[i].data());
    }
    template <typename Event>
    const Event& as(std::size_t i) const {
        return *reinterpret_cast<const Event*>(events_[i].data());
    }
    // The indexes of the events of one type.
    std::vector<std::size_t> ofType(std::uint16_t type) const;

private:
    static bool tryPush(const clap::OutputEvents* list, const clap::EventHeader* event);
    std::vector<std::vector<unsigned char>> events_;
    clap::OutputEvents list_{};
};

// A stream over memory that moves at most `chunk` bytes per call.
class MemoryStream_c {
public:
    explicit MemoryStream_c(std::size_t chunk = 17) : chunk_(chunk) {
        in_.ctx = this;
        in_.read = &read;
        out_.ctx = this;
        out_.write = &write;
    }
    std::vector<unsigned char> bytes;
    std::size_t position = 0;
    int calls = 0;
    const clap::InputStream* input() { return &in_; }
    const clap::OutputStream* output() { return &out_; }

private:
    static std::int64_t read(const clap::InputStream* s, void* buffer, std::uint64_t size);
    static std::int64_t write(const clap::OutputStream* s, const void* buffer, std::uint64_t size);
    std::size_t chunk_;
    clap::InputStream in_{};
    clap::OutputStream out_{};
};

class ClapTestHost_c {
public:
    struct Options_c {
        bool timerSupport = true;
        bool threadCheck = true;
        bool gui = true;
        bool params = true;
        bool posixFd = true;
        std::string name = "zelka-clap-test";
        clap::Version version = clap::kVersion;
    };

    ClapTestHost_c() : ClapTestHost_c(Options_c{}) {}
    explicit ClapTestHost_c(const Options_c& options);
    ~ClapTestHost_c();
    ClapTestHost_c(const ClapTestHost_c&) = delete;
    ClapTestHost_c& operator=(const ClapTestHost_c&) = delete;

    const clap::Host* host() const { return &host_; }

    // ---- The instance. create: factory create + init; false (with a failure) otherwise.
    bool create();
    const clap::Plugin* plugin() const { return plugin_; }
    void destroy();  // deactivates first when active
    bool activate(double rate = 44100.0, std::uint32_t maxFrames = 512);
    void deactivate();
    template <typename T>
    const T* extension(const char* id) const {
        return plugin_ != nullptr ? static_cast<const T*>(plugin_->getExtension(plugin_, id)) : nullptr;
    }

    // ---- The audio thread: fn runs there and this waits for it.
    void runOnAudio(const std::function<void()>& fn);
    bool onAudioThread() const { return std::this_thread::get_id() == audioThread_; }
    // One block of frames on the audio thread: start_processing before the first. Outputs in left and
    // right (resized), what the plug-in sent in out.
    std::int32_t process(std::uint32_t frames, const EventList_c& in, std::vector<float>& left,
                         std::vector<float>& right, OutputList_c* out = nullptr);
    // flush on the right thread (audio while active, main otherwise).
    void flush(const EventList_c& in, OutputList_c& out);
    void reset();

    // ---- The main thread's services.
    // Each registered timer fires once (on_timer on this thread); then any requested callback runs.
    void tick();
    // Runs on_main_thread when the plug-in asked for it (returns whether it did).
    bool runCallback();

    // ---- What the plug-in did.
    struct Call_c {
        std::string what;
        bool main = false;
        bool audio = false;
    };
    std::vector<Call_c> calls() const;
    // Calls made from a thread that was neither ours nor allowed for that call.
    std::vector<std::string> strayCalls() const;
    int count(const std::string& what) const;
    std::vector<std::uint32_t> rescans;      // params.rescan flags
    int flushRequests = 0;
    int dirtyMarks = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
    std::vector<std::string> logs;
    std::vector<std::string> presetsLoaded;
    std::vector<std::string> presetErrors;
    struct Timer_c {
        clap::Id id;
        std::uint32_t period;
    };
    std::vector<Timer_c> timers;
    struct Fd_c {
        int fd;
        std::uint32_t flags;
    };
    std::vector<Fd_c> fds;  // descriptors the plug-in asked us to watch (posix-fd-support)
    std::atomic<bool> callbackRequested{false};
    // The parent window's size follows accepted resize requests (GUI tests set this).
    std::function<bool(std::uint32_t, std::uint32_t)> onResize;

private:
    void record(const char* what, bool mainOnly);
    static ClapTestHost_c* self(const clap::Host* host);
    static const void* getExtension(const clap::Host* host, const char* id);
    void audioLoop();

    Options_c options_;
    clap::Host host_{};
    const clap::Plugin* plugin_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
    std::thread::id mainThread_;
    std::thread::id audioThread_;
    mutable std::mutex mutex_;  // the call log
    std::vector<Call_c> calls_;
    std::vector<std::string> strays_;
    clap::Id nextTimer_ = 1;

    // The audio thread and its one job at a time.
    std::thread audio_;
    std::mutex jobMutex_;
    std::condition_variable jobReady_;
    std::condition_variable jobDone_;
    const std::function<void()>* job_ = nullptr;
    bool quit_ = false;

    clap::HostParams params_{};
    clap::HostState state_{};
    clap::HostGui gui_{};
    clap::HostTimerSupport timer_{};
    clap::HostPosixFdSupport posixFd_{};
    clap::HostThreadCheck threadCheck_{};
    clap::HostLog log_{};
    clap::HostLatency latency_{};
    clap::HostAudioPorts audioPorts_{};
    clap::HostNotePorts notePorts_{};
    clap::HostVoiceInfo voiceInfo_{};
    clap::HostPresetLoad presetLoad_{};
};

// Sample-exact comparison: the index of the first frame that differs, or -1.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace clap_test
