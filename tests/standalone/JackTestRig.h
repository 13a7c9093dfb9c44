// Test helper: two JACK clients of the test, one that plays MIDI into the program under test and one
// that records its audio and the MIDI it sends, so that the graph runs player -> program -> recorder
// within each cycle.
//
//   JackTestRig rig;
//   rig.open(error);  rig.connect("Zelka", error);
//   rig.startRecording(48000);               // frame 0 of the recording: the next cycle's first frame
//   const std::uint32_t at = rig.play({{100, {0x90, 60, 100}}, {24100, {0x80, 60, 0}}});
//   rig.waitRecorded(48000);                 // the events sounded at recording frames at + 100, ...
//
// Frames of a batch count from the cycle in which the player takes it up; play() waits until the
// batch's last event went out and returns that cycle's recording frame. The recording stores every
// cycle at its own place, so a cycle the recorder missed shows as a gap (gapless() false).
//
// Threads: the test's thread; the clients' process callbacks on JACK's threads.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class JackTestRig {
public:
    struct Event {
        std::uint32_t frame = 0;
        std::vector<std::uint8_t> bytes;
    };
    using Batch = std::vector<Event>;

    JackTestRig() = default;
    ~JackTestRig();
    JackTestRig(const JackTestRig&) = delete;
    JackTestRig& operator=(const JackTestRig&) = delete;

    bool open(std::string& error);
    std::uint32_t sampleRate() const;
    std::uint32_t bufferSize() const;
    // The player's output to client:midi_in, client:out_left / out_right and client:midi_out to the
    // recorder. Waits (at most 10 s) for the client's ports to appear.
    bool connect(const std::string& client, std::string& error);

    // The player becomes the server's timebase master: the transport (stopped) tells this tempo in its
    // bar-beat-tick position. Waits (at most 10 s) until a query sees it; false when not.
    bool tellTempo(double beatsPerMinute);

    // Records `frames` frames per channel from the next cycle on (a new recording each call).
    void startRecording(std::uint32_t frames);
    // Plays a batch (frames sorted) and returns the recording frame of its frame 0; UINT32_MAX when it
    // did not finish within 20 s.
    std::uint32_t play(const Batch& batch);
    // Waits until `frames` frames were recorded (at most 60 s); false when not.
    bool waitRecorded(std::uint32_t frames);
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }
    bool gapless() const { return !gap_.load(); }
    // The MIDI messages the program sent since the rig opened (frames: JACK's frame time).
    std::vector<Event> receivedMidi() const;
    // Waits (at most 20 s) until a received message starts with these bytes.
    bool waitForMidi(const std::vector<std::uint8_t>& start);

private:
    static int onPlayer(jack_nframes_t frames, void* self);
    static void onTimebase(jack_transport_state_t state, jack_nframes_t frames, jack_position_t* position, int newPosition,
                           void* self);
    static int onRecorder(jack_nframes_t frames, void* self);
    int player(jack_nframes_t frames);
    int recorder(jack_nframes_t frames);

    jack_client_t* playerClient_ = nullptr;
    jack_client_t* recorderClient_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* audioIn_[2] = {};
    jack_port_t* midiIn_ = nullptr;

    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::atomic<double> tempo_{0.0};
    std::atomic<bool> startWanted_{false};
    std::atomic<std::uint32_t> recordStart_{kNone};  // the frame time of recording frame 0
    std::vector<float> left_, right_;                // sized before recording starts
    std::atomic<std::uint32_t> capacity_{0};
    std::atomic<std::uint32_t> recorded_{0};
    std::uint32_t nextIndex_ = 0;                    // recorder thread
    std::atomic<bool> fresh_{false};                 // a new recording: nextIndex_ starts again
    std::atomic<bool> gap_{false};
    // Raised while a callback runs: the test thread waits for it to fall before it lets go of what the
    // callback reads (the recording's buffers, a batch).
    std::atomic<bool> inPlayer_{false};
    std::atomic<bool> inRecorder_{false};
    std::atomic<std::uint32_t> recorderCycles_{0};

    // What came on the MIDI input: written by the recorder, read up to received_.
    static constexpr std::uint32_t kMidiSlots = 4096;
    struct Received {
        std::uint32_t frame = 0;
        std::uint8_t bytes[3] = {};
        std::uint8_t size = 0;
    };
    Received receivedSlots_[kMidiSlots];
    std::atomic<std::uint32_t> received_{0};

    // The batch being played (owned by play()).
    std::atomic<const Batch*> batch_{nullptr};
    std::atomic<std::uint32_t> batchBase_{kNone};    // recording frame of the batch's frame 0
    std::atomic<bool> batchDone_{false};
    std::size_t batchNext_ = 0;                      // player thread
};
