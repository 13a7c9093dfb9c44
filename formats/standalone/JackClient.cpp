/*
 * Runs the synth as a JACK client. open connects to a server that is already running and keeps
 * JACK's own messages quiet meanwhile. start registers four ports and the callbacks, then
 * activates the client. JACK's notification callbacks only store atomics and bump the eventfd, and
 * the main thread collects them with takeChanges. Each block feeds the synth the ALSA ring's
 * messages, then JACK's timed MIDI events, then renders, while process() times the whole block.
 * midiOut works only inside render, where midiOutBuffer_ points at the current block's buffer.
 * start fails unless open succeeded, and stop undoes both.
 */
#include "formats/standalone/JackClient.h"

#include <jack/midiport.h>
#include <jack/transport.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include "formats/standalone/MidiRing.h"
#include "platform/AudioThread.h"
#include "shell/Synth.h"

namespace {

// JACK's own messages: dropped while the client opens (a missing server is told in our words), then
// passed on to standard error.
std::atomic<bool> gQuietJack{false};

void jackMessage(const char* text) {
    if (gQuietJack.load(std::memory_order_relaxed) || text == nullptr) return;
    std::fprintf(stderr, "zelka: JACK: %s\n", text);
}

// Informational messages are dropped at all times, not only while the client opens.
void jackInfo(const char*) {}

// Reads the status bits of a failed jack_client_open in a fixed order: server failure, version,
// shared memory, name clash, and anything else is a refusal. A non-empty JACK_DEFAULT_SERVER is
// quoted in the message, e.g. studio gives "no JACK server named "studio" is running...".
std::string openFailure(jack_status_t status) {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string which = server != nullptr && *server != 0 ? std::string(" named \"") + server + "\"" : std::string();
    if ((status & JackServerFailed) != 0 || (status & JackServerError) != 0)
        return "no JACK server" + which +
               " is running. Start JACK (with QjackCtl, or \"jackd -d alsa\") or PipeWire with its JACK layer "
               "(the pipewire-jack package; \"pw-jack zelka\" runs zelka on it when the system's libjack is not "
               "PipeWire's), then start zelka again";
    if ((status & JackVersionError) != 0)
        return "the JACK server" + which + " speaks another version of JACK than this program's libjack";
    if ((status & JackShmFailure) != 0) return "JACK's shared memory could not be reached (is /dev/shm mounted?)";
    if ((status & JackNameNotUnique) != 0) return "the JACK client name is taken";
    return "the JACK server" + which + " refused a new client";
}

}  // namespace

// Nonblocking, so wake's write and takeChanges' read return at once. A failure leaves -1, which
// open reports.
JackClient_c::JackClient_c() { notifyFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

JackClient_c::~JackClient_c() {
    // Stop first, because until the client is closed JACK's callbacks may still write to
    // notifyFd_.
    stop();
    if (notifyFd_ >= 0) ::close(notifyFd_);
}

bool JackClient_c::open(const std::string& name, std::string& error) {
    // A second open keeps the existing client and leaves error untouched.
    if (client_ != nullptr) return true;
    if (notifyFd_ < 0) {
        error = "cannot make an eventfd";
        return false;
    }
    // Both handlers are installed before jack_client_open so that messages printed during the open
    // go through jackMessage and can be silenced.
    jack_set_error_function(&jackMessage);
    jack_set_info_function(&jackInfo);
    // Quiet only around the open itself; the missing-server case is told by openFailure instead.
    // JackNoStartServer means no server is ever launched from here.
    gQuietJack.store(true);
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    gQuietJack.store(false);
    if (client_ == nullptr) {
        error = openFailure(status);
        return false;
    }
    return true;
}

std::string JackClient_c::name() const { return client_ != nullptr ? jack_get_client_name(client_) : std::string(); }

std::uint32_t JackClient_c::sampleRate() const { return client_ != nullptr ? jack_get_sample_rate(client_) : 0; }

std::uint32_t JackClient_c::bufferSize() const { return client_ != nullptr ? jack_get_buffer_size(client_) : 0; }

std::string JackClient_c::portName(const char* shortName) const { return name() + ":" + shortName; }

bool JackClient_c::start(Synth& synth, MidiRing_c* alsaInput, std::string& error) {
    if (client_ == nullptr) {
        error = "no JACK client";
        return false;
    }
    // Stored before activation so the process callback has them from its first block.
    synth_ = &synth;
    alsaInput_ = alsaInput;
    outputs_[0] = jack_port_register(client_, kLeftPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    outputs_[1] = jack_port_register(client_, kRightPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    midiIn_ = jack_port_register(client_, kMidiInPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    midiOut_ = jack_port_register(client_, kMidiOutPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // On a failed registration start returns false without activating, and the client stays open
    // for stop to close.
    if (outputs_[0] == nullptr || outputs_[1] == nullptr || midiIn_ == nullptr || midiOut_ == nullptr) {
        error = "the JACK server refused our ports";
        return false;
    }
    // JACK takes these callbacks only before jack_activate, so they must be set first.
    jack_set_process_callback(client_, &JackClient_c::onProcess, this);
    jack_set_sample_rate_callback(client_, &JackClient_c::onSampleRate, this);
    jack_set_buffer_size_callback(client_, &JackClient_c::onBufferSize, this);
    jack_set_xrun_callback(client_, &JackClient_c::onXrun, this);
    jack_on_info_shutdown(client_, &JackClient_c::onShutdown, this);
    if (jack_activate(client_) != 0) {
        error = "the JACK server did not start our client";
        return false;
    }
    // Tells stop whether jack_deactivate is needed.
    active_ = true;
    return true;
}

void JackClient_c::stop() {
    if (client_ == nullptr) return;
    // After a shutdown the server is gone: closing only frees what the library holds.
    if (active_ && !serverGone_.load()) jack_deactivate(client_);
    active_ = false;
    jack_client_close(client_);
    client_ = nullptr;
    outputs_[0] = outputs_[1] = midiIn_ = midiOut_ = nullptr;
}

// Adds 1 to the eventfd counter. Several wakes before the main thread reads add up to one readable
// count.
void JackClient_c::wake() {
    const std::uint64_t one = 1;
    if (::write(notifyFd_, &one, sizeof one) < 0) {
        // The counter is already readable: the main loop will look.
    }
}

// The read resets the counter to zero, so notifyFd_ stops being readable. If a callback stores a
// value after the read but before the exchanges, that value is taken now and the fd becomes
// readable again, so the next call returns an empty Changes_c, which is harmless.
JackClient_c::Changes_c JackClient_c::takeChanges() {
    std::uint64_t count = 0;
    if (::read(notifyFd_, &count, sizeof count) < 0) {
        // Nothing was signalled; the values below tell the same.
    }
    Changes_c changes;
    // exchange(0) hands each change over once. serverGone_ is only loaded, so it keeps being
    // reported on every later call.
    changes.sampleRate = newSampleRate_.exchange(0);
    changes.bufferSize = newBufferSize_.exchange(0);
    changes.serverGone = serverGone_.load();
    if (changes.serverGone) changes.reason = shutdownReason_;
    return changes;
}

// ---------------------------------------------------------------------------------------------
// JACK's threads

int JackClient_c::onProcess(jack_nframes_t frames, void* self) { return static_cast<JackClient_c*>(self)->process(frames); }

// A second rate change before the main thread reads overwrites the first, so only the latest rate
// is handed over.
int JackClient_c::onSampleRate(jack_nframes_t rate, void* self) {
    auto* client = static_cast<JackClient_c*>(self);
    client->newSampleRate_.store(rate);
    client->wake();
    return 0;
}

int JackClient_c::onBufferSize(jack_nframes_t frames, void* self) {
    auto* client = static_cast<JackClient_c*>(self);
    client->newBufferSize_.store(frames);
    client->wake();
    return 0;
}

int JackClient_c::onXrun(void* self) {
    static_cast<JackClient_c*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Written as a signal handler must be: copies the reason, sets a flag, writes the eventfd.
void JackClient_c::onShutdown(jack_status_t, const char* reason, void* self) {
    auto* client = static_cast<JackClient_c*>(self);
    // Copies at most 255 characters plus the terminator, e.g. a 300-character reason is cut at
    // 255; a null reason leaves an empty string.
    std::size_t n = 0;
    if (reason != nullptr)
        for (; n + 1 < sizeof client->shutdownReason_ && reason[n] != 0; ++n) client->shutdownReason_[n] = reason[n];
    client->shutdownReason_[n] = 0;
    client->serverGone_.store(true);
    client->wake();
}

// Three separate relaxed loads, not one snapshot, so the counts may straddle a block.
JackClient_c::Timing_c JackClient_c::timing() const {
    Timing_c t;
    t.blocks = blocks_.load(std::memory_order_relaxed);
    t.longestMicroseconds = longest_.load(std::memory_order_relaxed);
    t.late = late_.load(std::memory_order_relaxed);
    return t;
}

namespace {
// Only differences of this value mean anything; the monotonic clock has no fixed start.
std::uint64_t nowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);  // the vDSO: no system call, no lock
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}
}  // namespace

// A block is late when took microseconds exceed frames/rate seconds, tested as took*rate >
// frames*1e6 to stay in integers. For example, 256 frames at 48000 Hz last about 5333 µs, and took
// = 6000 gives 288,000,000 > 256,000,000, so it counts as late.
int JackClient_c::process(jack_nframes_t frames) {
    const std::uint64_t began = nowNs();
    render(frames);
    const auto took = static_cast<std::uint32_t>((nowNs() - began) / 1000u);
    blocks_.fetch_add(1, std::memory_order_relaxed);
    // A plain load then store, not a compare-exchange: only this thread writes longest_.
    if (took > longest_.load(std::memory_order_relaxed)) longest_.store(took, std::memory_order_relaxed);
    // Read every block so a rate change is used at once; a rate of 0 skips the late test.
    const std::uint32_t rate = jack_get_sample_rate(client_);
    if (rate > 0 && static_cast<std::uint64_t>(took) * rate > static_cast<std::uint64_t>(frames) * 1000000u)
        late_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackClient_c::render(jack_nframes_t frames) {
    platform::AudioCallScope_c audioCall;
    float* outputs[2] = {static_cast<float*>(jack_port_get_buffer(outputs_[0], frames)),
                         static_cast<float*>(jack_port_get_buffer(outputs_[1], frames))};
    // JACK needs the output buffer cleared every block before any write. midiOutLast_ restarts at
    // 0 so the first event may sit at any offset.
    midiOutBuffer_ = jack_port_get_buffer(midiOut_, frames);
    jack_midi_clear_buffer(midiOutBuffer_);
    midiOutFrames_ = frames;
    midiOutLast_ = 0;

    void* input = jack_port_get_buffer(midiIn_, frames);
    const std::uint32_t count = input != nullptr ? jack_midi_get_event_count(input) : 0;
    // When beginMidiInput refuses, the ring keeps its messages for a later block, but this block's
    // JACK events are lost.
    if (synth_->beginMidiInput()) {
        // What the ALSA sequencer brought during the last block, at its start.
        MidiRing_c::Message_c message;
        if (alsaInput_ != nullptr)
            while (alsaInput_->pop(message)) synth_->midiInput(0, message.bytes);
        // JACK's events come in time order, each inside the block.
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, input, i) != 0 || event.size == 0 || event.buffer == nullptr) continue;
            // Size 0 skips system exclusive, undefined status bytes and a data byte in status
            // position. Shorter events are skipped, and longer ones are cut to the message length,
            // zero-padded in bytes.
            const int size = MidiRing_c::messageSize(event.buffer[0]);
            if (size == 0 || event.size < static_cast<std::size_t>(size)) continue;
            std::uint8_t bytes[4] = {};
            std::memcpy(bytes, event.buffer, static_cast<std::size_t>(size));
            // Clamped to the block's last frame, e.g. time 300 in a 256-frame block becomes 255.
            const int offset = static_cast<int>(std::min<jack_nframes_t>(event.time, frames - 1));
            synth_->midiInput(offset, bytes);
        }
        synth_->endMidiInput();
    }
    synth_->render(outputs, static_cast<int>(frames), false);
    // Cleared so that any midiOut call after rendering does nothing.
    midiOutBuffer_ = nullptr;
}

void JackClient_c::midiOut(int offset, const std::uint8_t* bytes, int size) {
    // Only inside the process callback, where the buffer is this block's.
    if (midiOutBuffer_ == nullptr || bytes == nullptr || size <= 0 || !platform::onAudioThread()) return;
    // Offsets are clamped into the block (negative to 0, past the end to the last frame) and never
    // placed earlier than the last written event, e.g. events at 100 then 40 are both written at
    // 100. midiOutLast_ moves only on a successful write.
    jack_nframes_t time = offset < 0 ? 0 : static_cast<jack_nframes_t>(offset);
    if (time >= midiOutFrames_) time = midiOutFrames_ - 1;
    time = std::max(time, midiOutLast_);  // JACK takes events in time order only
    if (jack_midi_event_write(midiOutBuffer_, time, bytes, static_cast<std::size_t>(size)) == 0) midiOutLast_ = time;
}

bool JackClient_c::transport(TransportInfo_c& info) {
    if (client_ == nullptr) return false;
    jack_position_t position;
    const jack_transport_state_t state = jack_transport_query(client_, &position);
    // Only Rolling counts as playing; tempo is 0 unless the server supplies bar/beat/tick data.
    info.playing = state == JackTransportRolling;
    info.tempo = (position.valid & JackPositionBBT) != 0 ? position.beats_per_minute : 0.0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Connections

bool JackClient_c::connectOutputs(std::string& error) {
    // Takes the server's physical playback inputs in its order, the first two as left and right;
    // with only one, both channels go to it.
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (ports == nullptr || ports[0] == nullptr) {
        if (ports != nullptr) jack_free(ports);
        error = "the JACK server has no playback ports to connect the outputs to";
        return false;
    }
    const char* left = ports[0];
    const char* right = ports[1] != nullptr ? ports[1] : ports[0];
    bool ok = true;
    const char* targets[2] = {left, right};
    // Both channels are tried even when the first fails, so error ends up holding the last
    // failure. EEXIST (already connected) counts as success, so calling this again is harmless.
    for (int ch = 0; ch < 2; ++ch) {
        const int r = jack_connect(client_, jack_port_name(outputs_[ch]), targets[ch]);
        if (r != 0 && r != EEXIST) {
            error = std::string("cannot connect ") + jack_port_name(outputs_[ch]) + " to " + targets[ch];
            ok = false;
        }
    }
    jack_free(ports);
    return ok;
}

std::vector<JackClient_c::Source_c> JackClient_c::midiSources() {
    std::vector<Source_c> sources;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    if (ports == nullptr) return sources;
    const int size = jack_port_name_size();
    // One pair of alias buffers, sized to JACK's longest port name, is reused for every port;
    // empty aliases are left out.
    std::vector<char> first(static_cast<std::size_t>(size)), second(static_cast<std::size_t>(size));
    for (int i = 0; ports[i] != nullptr; ++i) {
        jack_port_t* port = jack_port_by_name(client_, ports[i]);
        // jack_port_is_mine leaves out our own midi_out.
        if (port == nullptr || jack_port_is_mine(client_, port)) continue;
        Source_c source;
        source.name = ports[i];
        source.physical = (jack_port_flags(port) & JackPortIsPhysical) != 0;
        char* aliases[2] = {first.data(), second.data()};
        const int n = jack_port_get_aliases(port, aliases);
        for (int a = 0; a < n && a < 2; ++a)
            if (aliases[a][0] != 0) source.aliases.emplace_back(aliases[a]);
        sources.push_back(std::move(source));
    }
    jack_free(ports);
    return sources;
}

bool JackClient_c::connectMidiSource(const std::string& source, std::string& error) {
    const int r = jack_connect(client_, source.c_str(), jack_port_name(midiIn_));
    // An existing connection counts as success.
    if (r == 0 || r == EEXIST) return true;
    error = "cannot connect " + source + " to " + jack_port_name(midiIn_);
    return false;
}
