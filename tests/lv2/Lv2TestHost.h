// Our own LV2 host for the tests, on liblilv: the world with the built bundle (LV2_PATH = the build's
// lv2 folder and Debian's specifications), a URID map, and instances of the plug-in with every port
// connected: control ports in host-owned floats, an event input filled per block (MIDI at chosen
// frames, time:Position), an event output whose capacity is set before each block as hosts do, and
// the two audio outputs. States go through lilv as hosts keep them (lilv_state_new_from_instance,
// lilv_state_to_string and back, lilv_state_new_from_world for presets).
//
// Beside it: the VST 2.4 build of the same synth (build/plugin/Zelka.so through tools/host), driven
// with the same blocks and MIDI, so that renders can be compared bit for bit.
//
// Threads: one test thread is the host's main, audio and UI thread at once, unless a test says.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <lilv/lilv.h>

#include "lv2/atom/atom.h"
#include "lv2/options/options.h"
#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

namespace lv2test {

// A MIDI message (or a tempo) at an absolute frame of a render.
struct Event_c {
    std::int64_t frame = 0;
    std::vector<std::uint8_t> bytes;  // empty: a time:Position with tempo and speed below
    float tempo = 0.0f;
    float speed = 0.0f;

    static Event_c midi(std::int64_t frame, std::vector<std::uint8_t> bytes) { return {frame, std::move(bytes), 0, 0}; }
    static Event_c position(std::int64_t frame, float tempo, float speed) { return {frame, {}, tempo, speed}; }
};

// A stereo render.
struct Render_c {
    std::vector<float> left;
    std::vector<float> right;
    bool operator==(const Render_c& other) const = default;
    float peak() const;
    // The first frame from `from` on where either channel is above the synth's anti-denormal noise
    // (+-1e-7 while silent); -1 when none.
    std::int64_t firstSound(std::int64_t from = 0) const;
};

// A note chord struck at `on` and released at `off` (velocity 100, channel 1), after the tempo
// that the VST build's host reports (120 BPM, transport stopped) at frame 0.
std::vector<Event_c> chord(std::vector<int> notes, std::int64_t on, std::int64_t off);

// The world: one per test program.
class World_c {
public:
    static World_c& get();

    LilvWorld* world() const { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }
    const std::string& bundleDir() const { return bundleDir_; }
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid);
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }
    // A node kept for the life of the world.
    const LilvNode* uri(const std::string& uri);
    // The factory presets, by URI, in program order.
    std::vector<std::string> presetUris();

private:
    World_c();
    ~World_c();

    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    std::string bundleDir_;
    std::mutex mapMutex_;
    std::unordered_map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    std::unordered_map<std::string, LilvNode*> nodes_;
};

// How an instance is made.
struct InstanceConfig_c {
    double sampleRate = 48000.0;
    int maxBlock = 256;
    bool giveOptions = true;      // opts:options with the block lengths and the rate
    bool giveMap = true;          // urid:map (required: without it instantiate must fail)
    std::uint32_t eventsOutCapacity = 16384;
};

class Instance_c {
public:
    explicit Instance_c(const InstanceConfig_c& config = {});
    ~Instance_c();
    Instance_c(const Instance_c&) = delete;
    Instance_c& operator=(const Instance_c&) = delete;

    bool ok() const { return instance_ != nullptr; }
    LilvInstance* lilv() const { return instance_; }
    LV2_Handle handle() const;
    const LV2_State_Interface* stateInterface() const;

    void activate();
    void deactivate();

    // The host-owned value of a control port.
    float& control(const std::string& symbol);
    float& controlAt(std::uint32_t port) { return controls_.at(port); }
    std::uint32_t portIndex(const std::string& symbol) const;
    std::vector<std::string> controlSymbols() const;

    // Called just before and just after the plug-in's run() (allocation counters); null: nothing.
    void (*beforeRun)() = nullptr;
    void (*afterRun)() = nullptr;
    // The thread CPU time spent inside the plug-in's run() so far, in nanoseconds.
    std::int64_t runCpuNanoseconds() const { return runCpu_; }
    // One block: the events queued with addMidi / addPosition (frames in the block) go in, then run.
    void addMidi(std::int64_t frame, const std::vector<std::uint8_t>& bytes);
    void addPosition(std::int64_t frame, float tempo, float speed);
    void run(std::uint32_t frames);
    const float* left() const { return left_.data(); }
    const float* right() const { return right_.data(); }
    // The MIDI messages of the last block's event output: (frame, bytes).
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> midiOut() const;
    // True when the last event output was a well-formed sequence inside its capacity.
    bool eventOutputIntact() const;

    // Renders `frames` in blocks of `block`, with the events at their absolute frames.
    Render_c render(const std::vector<Event_c>& events, std::int64_t frames, int block);

    // States as hosts keep them.
    std::string saveState();                       // Turtle, as a host stores it
    bool restoreState(const std::string& turtle, bool setPorts = true);
    bool applyPreset(const std::string& uri);      // lilv_state_new_from_world + restore with its ports
    // The raw state property as save() hands it over (empty when save fails).
    std::vector<unsigned char> rawState(std::uint32_t* type = nullptr);
    // restore() with exactly these bytes and type; the plug-in's status.
    LV2_State_Status restoreRaw(const void* data, std::size_t size, std::uint32_t type);

private:
    void connectAll();
    static const void* portValue(const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type);
    static void setPortValue(const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t type);

    World_c& world_;
    InstanceConfig_c config_;
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
    std::vector<float> controls_;  // by port index
    std::vector<float> left_;
    std::vector<float> right_;
    std::vector<std::uint64_t> eventsIn_;   // 8-byte aligned atom buffers
    std::vector<std::uint64_t> eventsOut_;
    std::uint32_t eventsInCapacity_ = 0;
    std::int64_t runCpu_ = 0;
    std::vector<std::pair<std::int64_t, Event_c>> queued_;
    std::int32_t maxBlockOption_ = 0;
    std::int32_t nominalBlockOption_ = 0;
    float rateOption_ = 0.0f;
    std::vector<LV2_Options_Option> options_;
    LV2_Feature mapFeature_{};
    LV2_Feature unmapFeature_{};
    LV2_Feature optionsFeature_{};
    LV2_Feature boundedFeature_{};
    std::vector<const LV2_Feature*> features_;
};

// The VST 2.4 build of the same synth, driven like an Instance_c.
class VstInstance_c {
public:
    explicit VstInstance_c(double sampleRate = 48000.0, int maxBlock = 256);
    ~VstInstance_c();
    bool ok() const;
    bool selectProgram(int program);
    void setParameter(int index, float normalized);
    // The tempo the host reports with the time (the transport stays stopped).
    void setTempo(double tempo);
    float getParameter(int index);
    std::string programName(int program);
    Render_c render(const std::vector<Event_c>& events, std::int64_t frames, int block);
    // The thread CPU time spent inside effProcessEvents and processReplacing so far, in nanoseconds.
    std::int64_t processCpuNanoseconds() const;
    struct Impl_c;

private:
    std::unique_ptr<Impl_c> impl_;
};

}  // namespace lv2test
