/*
 * Implements the rig in which the test's thread and JACK's process threads share state only
 * through atomics. open() registers and activates a player client and a recorder client. connect()
 * wires them to the program's ports and waits a few cycles so the new graph carries.
 * startRecording() and play() post requests that the callbacks take up at their next cycle.
 * onPlayer and onRecorder raise inPlayer_ and inRecorder_ around their work, so the test thread
 * can wait for a running callback before it resizes the recording or drops a batch.
 */
#include "tests/standalone/JackTestRig.h"

#include <jack/midiport.h>
#include <jack/transport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The condition is checked before the deadline, so a condition that already holds returns true
// even with a zero limit. It is then polled every 2 ms.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

JackTestRig::~JackTestRig() {
    if (playerClient_ != nullptr) jack_client_close(playerClient_);
    if (recorderClient_ != nullptr) jack_client_close(recorderClient_);
}

// Both clients are opened before either is checked, and status ends up holding only the second
// result. A client that did open stays open for the destructor to close.
bool JackTestRig::open(std::string& error) {
    jack_status_t status{};
    playerClient_ = jack_client_open("test-player", JackNoStartServer, &status);
    recorderClient_ = jack_client_open("test-recorder", JackNoStartServer, &status);
    if (playerClient_ == nullptr || recorderClient_ == nullptr) {
        error = "the test's JACK clients did not open";
        return false;
    }
    midiOut_ = jack_port_register(playerClient_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    audioIn_[0] = jack_port_register(recorderClient_, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    audioIn_[1] = jack_port_register(recorderClient_, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    midiIn_ = jack_port_register(recorderClient_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (midiOut_ == nullptr || audioIn_[0] == nullptr || audioIn_[1] == nullptr || midiIn_ == nullptr) {
        error = "the test's JACK ports were refused";
        return false;
    }
    // The callbacks are set before jack_activate, as JACK requires.
    jack_set_process_callback(playerClient_, &JackTestRig::onPlayer, this);
    jack_set_process_callback(recorderClient_, &JackTestRig::onRecorder, this);
    if (jack_activate(playerClient_) != 0 || jack_activate(recorderClient_) != 0) {
        error = "the test's JACK clients did not start";
        return false;
    }
    return true;
}

// Both clients are on the same server, so the player's rate and buffer size stand for the
// recorder's too.
std::uint32_t JackTestRig::sampleRate() const { return jack_get_sample_rate(playerClient_); }

std::uint32_t JackTestRig::bufferSize() const { return jack_get_buffer_size(playerClient_); }

bool JackTestRig::connect(const std::string& client, std::string& error) {
    const std::string midiIn = client + ":midi_in";
    const std::string left = client + ":out_left";
    const std::string right = client + ":out_right";
    const std::string sent = client + ":midi_out";
    // The program's midi_in and out_right ports are taken as the sign that it has registered its
    // ports.
    const bool there = waitFor([&] {
        return jack_port_by_name(playerClient_, midiIn.c_str()) != nullptr &&
               jack_port_by_name(playerClient_, right.c_str()) != nullptr;
    }, std::chrono::seconds(10));
    if (!there) {
        error = "no ports of a JACK client named " + client;
        return false;
    }
    const int a = jack_connect(playerClient_, jack_port_name(midiOut_), midiIn.c_str());
    const int b = jack_connect(recorderClient_, left.c_str(), jack_port_name(audioIn_[0]));
    const int c = jack_connect(recorderClient_, right.c_str(), jack_port_name(audioIn_[1]));
    const int d = jack_connect(recorderClient_, sent.c_str(), jack_port_name(midiIn_));
    // EEXIST counts as success, so connecting twice to the same client is not an error.
    for (const int r : {a, b, c, d})
        if (r != 0 && r != EEXIST) {
            error = "cannot connect the test's clients to " + client;
            return false;
        }
    // The server takes a new graph at a cycle's start: a few cycles on, every connection carries (a
    // batch played before that may not reach the client).
    const std::uint32_t from = recorderCycles_.load();
    // The unsigned difference stays right even if the counter wraps between the two loads.
    if (!waitFor([&] { return recorderCycles_.load() - from >= 4; }, std::chrono::seconds(10))) {
        error = "the server runs no cycles";
        return false;
    }
    return true;
}

// Fills a fixed position: bar 1, beat 1, tick 0, 4/4, 1920 ticks per beat. Only the tempo varies;
// it is read from the atomic because this runs on JACK's thread.
void JackTestRig::onTimebase(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* self) {
    auto* rig = static_cast<JackTestRig*>(self);
    position->valid = JackPositionBBT;
    position->bar = 1;
    position->beat = 1;
    position->tick = 0;
    position->bar_start_tick = 0.0;
    position->beats_per_bar = 4.0f;
    position->beat_type = 4.0f;
    position->ticks_per_beat = 1920.0;
    position->beats_per_minute = rig->tempo_.load();
}

bool JackTestRig::tellTempo(double beatsPerMinute) {
    tempo_.store(beatsPerMinute);
    // A condition of 0 takes over as timebase master even when another client holds it.
    if (jack_set_timebase_callback(playerClient_, 0, &JackTestRig::onTimebase, this) != 0) return false;
    // A new position makes the master fill it while the transport stands.
    jack_position_t start{};
    start.frame = 0;
    jack_transport_reposition(playerClient_, &start);
    return waitFor([&] {
        jack_position_t now{};
        jack_transport_query(playerClient_, &now);
        // The exact comparison of doubles holds because the stored value comes back unchanged
        // through the position.
        return (now.valid & JackPositionBBT) != 0 && now.beats_per_minute == beatsPerMinute;
    }, std::chrono::seconds(10));
}

// The order matters. Setting recordStart_ to kNone and capacity_ to 0 makes the recorder return
// early, and the wait lets a running recorder cycle finish before assign may reallocate the
// vectors. fresh_ resets the recorder's expected index. startWanted_ comes last, so the player
// fixes frame 0 only once the buffers are ready.
void JackTestRig::startRecording(std::uint32_t frames) {
    // The callbacks leave the buffers alone while no recording is wanted.
    recordStart_.store(kNone);
    capacity_.store(0);
    waitFor([&] { return !inRecorder_.load(); }, std::chrono::seconds(5));
    left_.assign(frames, 0.0f);
    right_.assign(frames, 0.0f);
    recorded_.store(0);
    gap_.store(false);
    fresh_.store(true);
    capacity_.store(frames);
    startWanted_.store(true);
}

// batchBase_ at kNone makes the player take the batch up at its next cycle, and the batch pointer
// is published after that. The batch belongs to the caller and may die once this returns, hence
// the wait for the player to leave.
std::uint32_t JackTestRig::play(const Batch& batch) {
    batchDone_.store(false);
    batchBase_.store(kNone);
    batch_.store(&batch);
    const bool done = waitFor([&] { return batchDone_.load(); }, std::chrono::seconds(20));
    batch_.store(nullptr);
    // The player may still look at the batch in this cycle: wait until it let go.
    waitFor([&] { return !inPlayer_.load(); }, std::chrono::seconds(5));
    return done ? batchBase_.load() : kNone;
}

bool JackTestRig::waitRecorded(std::uint32_t frames) {
    return waitFor([&] { return recorded_.load() >= frames; }, std::chrono::seconds(60));
}

// received_ is loaded once, and each slot is written before received_ moves past it, so every
// copied slot is complete. Slots are never reset, so this returns everything since open.
std::vector<JackTestRig::Event> JackTestRig::receivedMidi() const {
    std::vector<Event> events;
    const std::uint32_t n = received_.load();
    for (std::uint32_t i = 0; i < n; ++i) {
        const Received& r = receivedSlots_[i];
        events.push_back({r.frame, std::vector<std::uint8_t>(r.bytes, r.bytes + r.size)});
    }
    return events;
}

// Matches on a prefix: start {0xB0, 7} matches a received {0xB0, 7, 100}.
bool JackTestRig::waitForMidi(const std::vector<std::uint8_t>& start) {
    return waitFor([&] {
        for (const Event& e : receivedMidi())
            if (e.bytes.size() >= start.size() && std::equal(start.begin(), start.end(), e.bytes.begin())) return true;
        return false;
    }, std::chrono::seconds(20));
}

int JackTestRig::onPlayer(jack_nframes_t frames, void* self) {
    auto* rig = static_cast<JackTestRig*>(self);
    rig->inPlayer_.store(true);
    const int r = rig->player(frames);
    rig->inPlayer_.store(false);
    return r;
}

// Counts every recorder cycle, with or without a recording, which lets connect() see that the
// server runs.
int JackTestRig::onRecorder(jack_nframes_t frames, void* self) {
    auto* rig = static_cast<JackTestRig*>(self);
    rig->inRecorder_.store(true);
    rig->recorderCycles_.fetch_add(1);
    const int r = rig->recorder(frames);
    rig->inRecorder_.store(false);
    return r;
}

// The output buffer is cleared every cycle, so no event is repeated. A pending start request fixes
// recording frame 0 at this cycle's first frame.
int JackTestRig::player(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(midiOut_, frames);
    jack_midi_clear_buffer(buffer);
    const jack_nframes_t now = jack_last_frame_time(playerClient_);
    if (startWanted_.exchange(false)) recordStart_.store(now);
    const std::uint32_t start = recordStart_.load();
    const Batch* batch = batch_.load();
    if (start == kNone || batch == nullptr || batchDone_.load()) return 0;
    // Unsigned subtraction keeps the frame right across a wrap of JACK's frame time.
    const std::uint32_t cycle = now - start;  // this cycle's recording frame
    // The first cycle that sees the batch fixes its base, and the base is the cycle's recording
    // frame.
    if (batchBase_.load() == kNone) {
        batchBase_.store(cycle);
        batchNext_ = 0;
    }
    const std::uint32_t base = batchBase_.load();
    while (batchNext_ < batch->size()) {
        const Event& e = (*batch)[batchNext_];
        const std::uint32_t at = base + e.frame;
        // Example with base 512 and cycle length 256: an event at frame 100 lands at 612 and is
        // written in cycle 512 at offset 100. An event at frame 300 lands at 812, which is not
        // below 768, so the loop stops and the event goes out in cycle 768 at offset 44. Because
        // the batch is sorted, the first future event ends the cycle. An event already behind the
        // cycle goes at offset 0.
        if (at >= cycle + frames) break;
        const jack_nframes_t offset = at >= cycle ? at - cycle : 0;
        jack_midi_event_write(buffer, offset, e.bytes.data(), e.bytes.size());
        ++batchNext_;
    }
    // batchDone_ is raised only after the last event was written, so play() sees a base that is
    // final.
    if (batchNext_ >= batch->size()) batchDone_.store(true);
    return 0;
}

// Incoming MIDI is stored in every cycle, recording or not, until all 4096 slots are used; later
// messages are dropped. Each message is cut to its first three bytes, and its frame is the cycle's
// frame time plus the event's offset.
int JackTestRig::recorder(jack_nframes_t frames) {
    void* midi = jack_port_get_buffer(midiIn_, frames);
    const std::uint32_t count = jack_midi_get_event_count(midi);
    const jack_nframes_t cycle = jack_last_frame_time(recorderClient_);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        const std::uint32_t slot = received_.load();
        if (slot >= kMidiSlots || jack_midi_event_get(&event, midi, i) != 0) break;
        Received& r = receivedSlots_[slot];
        r.frame = cycle + event.time;
        r.size = static_cast<std::uint8_t>(std::min<std::size_t>(event.size, 3));
        std::memcpy(r.bytes, event.buffer, r.size);
        received_.store(slot + 1);
    }
    const std::uint32_t start = recordStart_.load();
    const std::uint32_t capacity = capacity_.load();
    if (start == kNone || capacity == 0) return 0;
    const jack_nframes_t now = jack_last_frame_time(recorderClient_);
    // Cycles earlier than recording frame 0 are skipped. Recorder and player share a cycle's frame
    // time, so the first recorded cycle has index 0.
    if (now < start) return 0;
    const std::uint32_t index = now - start;
    if (fresh_.exchange(false)) nextIndex_ = 0;
    // Each cycle is expected to start where the previous one ended. With 256-frame cycles at
    // indexes 0, 256 and then 768, the cycle at 512 is missing, which marks a gap.
    if (index != nextIndex_) gap_.store(true);
    nextIndex_ = index + frames;
    if (index >= capacity) return 0;
    // The last cycle is cut to fit: with capacity 48000 and index 47872, only 128 of 256 frames
    // are stored.
    const std::uint32_t n = std::min<std::uint32_t>(frames, capacity - index);
    const auto* l = static_cast<const float*>(jack_port_get_buffer(audioIn_[0], frames));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(audioIn_[1], frames));
    std::memcpy(left_.data() + index, l, n * sizeof(float));
    std::memcpy(right_.data() + index, r, n * sizeof(float));
    // recorded_ is the end of the block just stored. waitRecorded compares against it.
    recorded_.store(index + n);
    return 0;
}
