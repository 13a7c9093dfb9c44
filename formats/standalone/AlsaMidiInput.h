// The standalone program's ALSA sequencer input, for keyboards that are not bridged into JACK: a
// client ("Zelka") with one writable port ("MIDI in"). A thread of ours reads the sequencer's events,
// turns them into plain MIDI messages and hands them to the JACK process callback through a lock-free
// ring (MidiRing_c), which plays them at the start of its next block.
//
// Threads: open, start, close, sources and connect on the main thread (sources and connect before
// start: a sequencer handle serves one thread at a time); the reader thread is ours.
#pragma once

#include <alsa/asoundlib.h>

#include <string>
#include <thread>
#include <vector>

class MidiRing_c;

class AlsaMidiInput_c {
public:
    static constexpr const char* kPortName = "MIDI in";

    AlsaMidiInput_c() = default;
    ~AlsaMidiInput_c();  // closes
    AlsaMidiInput_c(const AlsaMidiInput_c&) = delete;
    AlsaMidiInput_c& operator=(const AlsaMidiInput_c&) = delete;

    // Opens the sequencer client and its port. False with error set (no sequencer on this machine).
    bool open(const std::string& clientName, std::string& error);
    // Starts the reader, which pushes into ring (it must outlive this object's open state). What came
    // before waits in the sequencer until then. False with error set.
    bool start(MidiRing_c& ring, std::string& error);
    bool isOpen() const { return seq_ != nullptr; }
    // Stops the reader and closes the client.
    void close();
    // Our address ("128:0").
    std::string address() const;

    // A readable port of another client that sends MIDI.
    struct Source_c {
        int client = 0;
        int port = 0;
        std::string clientName;
        std::string portName;
        bool hardware = false;  // a kernel client (a sound card's or a USB device's port)
        std::string label() const { return clientName + ":" + portName; }
    };
    std::vector<Source_c> sources();
    // Subscribes our port to a source; false with error set.
    bool connect(const Source_c& source, std::string& error);

    // Turns one sequencer event into MIDI messages pushed into ring (a 14-bit controller or a
    // parameter number gives several); how many were pushed. decoder comes from snd_midi_event_new
    // with running status off. Any thread (the reader's; tests).
    static int decode(snd_midi_event_t* decoder, const snd_seq_event_t& event, MidiRing_c& ring);

private:
    void readLoop();

    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
    MidiRing_c* ring_ = nullptr;
    snd_midi_event_t* decoder_ = nullptr;  // the reader's
    int stopFd_ = -1;
    std::thread reader_;
};
