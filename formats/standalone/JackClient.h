// The standalone program's JACK client (JACK 1 and 2, and PipeWire's JACK layer): two audio outputs,
// one MIDI input, one MIDI output (the synth's controller feedback), rendering the synth in the
// process callback with sample-accurate MIDI. What the ALSA sequencer input collected since the last
// block goes first, at offset 0. The server's sample rate and buffer size changes and its shutdown are
// handed to the main thread (notifyFd becomes readable; takeChanges tells what changed), which passes
// them on to the synth: the process callback never waits for anything, never allocates.
//
// Threads: open, start, stop, takeChanges and the connection helpers on the main thread; the
// process callback, midiOut and transport on JACK's process thread; the other JACK callbacks on
// JACK's notification thread (they only store values and write to an eventfd).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <jack/jack.h>

#include "shell/PluginHost.h"

class MidiRing_c;
class Synth;

class JackClient_c {
public:
    static constexpr const char* kLeftPort = "out_left";
    static constexpr const char* kRightPort = "out_right";
    static constexpr const char* kMidiInPort = "midi_in";
    static constexpr const char* kMidiOutPort = "midi_out";

    JackClient_c();
    ~JackClient_c();  // stops
    JackClient_c(const JackClient_c&) = delete;
    JackClient_c& operator=(const JackClient_c&) = delete;

    // Opens the client on the running server (JACK_DEFAULT_SERVER names one; no server is started).
    // False with error set in plain words.
    bool open(const std::string& name, std::string& error);
    bool isOpen() const { return client_ != nullptr; }
    // The name the server gave (it adds a number when the name is taken).
    std::string name() const;
    std::uint32_t sampleRate() const;
    std::uint32_t bufferSize() const;

    // Registers the ports and the callbacks and activates the client: from now on the process
    // callback renders synth (already open, resumed and told the rate and block size). alsaInput may
    // be null. False with error set.
    bool start(Synth& synth, MidiRing_c* alsaInput, std::string& error);
    // Deactivates and closes the client (the process callback has returned for good afterwards).
    void stop();

    // Readable (an eventfd) when the server changed its sample rate or buffer size, or stopped.
    int notifyFd() const { return notifyFd_; }
    struct Changes_c {
        std::uint32_t sampleRate = 0;  // 0: unchanged
        std::uint32_t bufferSize = 0;  // 0: unchanged
        bool serverGone = false;
        std::string reason;            // why the server stopped (JACK's words)
    };
    Changes_c takeChanges();
    // Xruns the server reported since start.
    std::uint32_t xruns() const { return xruns_.load(std::memory_order_relaxed); }
    // How long the process callback took: blocks rendered, the longest one, and those that took longer
    // than the block lasts (the server then misses its deadline).
    struct Timing_c {
        std::uint64_t blocks = 0;
        std::uint32_t longestMicroseconds = 0;
        std::uint32_t late = 0;
    };
    Timing_c timing() const;

    // ---- Audio thread (inside the process callback), for the synth's host.
    void midiOut(int offset, const std::uint8_t* bytes, int size);
    bool transport(TransportInfo_c& info);

    // ---- Connections (main thread, after start).
    // Our outputs to the system's playback ports; false with error set when there are none.
    bool connectOutputs(std::string& error);
    // A MIDI source of the graph: its full name and its aliases.
    struct Source_c {
        std::string name;
        std::vector<std::string> aliases;
        bool physical = false;  // hardware (or a bridge of hardware)
    };
    // Every MIDI output port of the graph but ours.
    std::vector<Source_c> midiSources();
    // Connects a source to our MIDI input; false with error set.
    bool connectMidiSource(const std::string& source, std::string& error);
    // Our own ports' full names ("Zelka:out_left").
    std::string portName(const char* shortName) const;

private:
    static int onProcess(jack_nframes_t frames, void* self);
    static int onSampleRate(jack_nframes_t rate, void* self);
    static int onBufferSize(jack_nframes_t frames, void* self);
    static int onXrun(void* self);
    static void onShutdown(jack_status_t code, const char* reason, void* self);
    int process(jack_nframes_t frames);  // times render
    void render(jack_nframes_t frames);
    void wake();

    jack_client_t* client_ = nullptr;
    bool active_ = false;
    jack_port_t* outputs_[2] = {};
    jack_port_t* midiIn_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    Synth* synth_ = nullptr;
    MidiRing_c* alsaInput_ = nullptr;
    int notifyFd_ = -1;

    // Process thread: the MIDI output buffer of the block being rendered (null outside it).
    void* midiOutBuffer_ = nullptr;
    jack_nframes_t midiOutFrames_ = 0;
    jack_nframes_t midiOutLast_ = 0;

    // Notification thread to main thread.
    std::atomic<std::uint32_t> newSampleRate_{0};
    std::atomic<std::uint32_t> newBufferSize_{0};
    std::atomic<bool> serverGone_{false};
    char shutdownReason_[256] = {};
    std::atomic<std::uint32_t> xruns_{0};
    // Process thread (read anywhere).
    std::atomic<std::uint64_t> blocks_{0};
    std::atomic<std::uint32_t> longest_{0};
    std::atomic<std::uint32_t> late_{0};
};
