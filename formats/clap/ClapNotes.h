// The CLAP adapter's notes: which host note (port, channel, key, note id) each voice plays, so that
// the host hears when that note really ends (NOTE_END with the note id it began with), and so that
// events addressed to a note (choke, release by note id, per-note modulation and expressions) find
// its voice. A NOTE_ON waits here until the synth starts a voice for it during the render; one that
// never gets a voice ends with the block.
//
// Threads: the audio thread only (inside the synth's processing handshake), or the UI side while
// rendering is blocked. Fixed storage: nothing allocates.
#pragma once

#include <cstdint>

class ClapNotes_c {
public:
    static constexpr int kMaxVoices = 64;
    static constexpr int kMaxNotes = 128;  // notes sounding or waiting for a voice
    // Per-note values a host sets (per-note modulation of a parameter, or a note expression).
    static constexpr int kMaxValues = 16;

    struct Note_c {
        bool used = false;
        std::int32_t noteId = -1;
        std::int16_t port = 0;
        std::int16_t channel = 0;
        std::int16_t key = 0;
        int voice = -1;  // -1: waiting for a voice
        std::uint32_t sequence = 0;  // the order the notes came in
        // The per-note values set for this note (a bit per value index), and the values.
        std::uint32_t valuesSet = 0;
        float values[kMaxValues] = {};
    };

    // Forgets every note (no endings reported).
    void clear();

    // A NOTE_ON (or a MIDI note-on, with noteId -1): the note waits for its voice. Null when full.
    Note_c* noteOn(int port, int channel, int key, std::int32_t noteId);
    // The synth started `voice` for (channel, key): the oldest waiting note of that key takes it (a
    // note without a NOTE_ON gets note id -1). When the voice still played another note (taken from
    // it), that note is returned in `ended` (its `used` was true) and forgotten. Null when full.
    Note_c* voiceStarted(int voice, int channel, int key, Note_c& ended);
    // The voice's sound ended: its note is returned (used false when the voice played none) and
    // forgotten.
    Note_c voiceEnded(int voice);
    // Waiting notes that got no voice: each is handed to `ended`, then forgotten.
    template <typename F>
    void endWaiting(F ended) {
        for (Note_c& n : notes_) {
            if (!n.used || n.voice >= 0) continue;
            const Note_c copy = n;
            n = Note_c{};
            ended(copy);
        }
    }

    // Every note (sounding or waiting) that an address matches: -1 in port, channel, key or noteId
    // matches anything.
    template <typename F>
    void forMatching(int port, int channel, int key, std::int32_t noteId, F visit) {
        for (Note_c& n : notes_)
            if (n.used && matches(n, port, channel, key, noteId)) visit(n);
    }
    static bool matches(const Note_c& n, int port, int channel, int key, std::int32_t noteId) {
        return (port < 0 || port == n.port) && (channel < 0 || channel == n.channel) && (key < 0 || key == n.key) &&
               (noteId < 0 || noteId == n.noteId);
    }
    // The note a voice plays (null when none).
    Note_c* ofVoice(int voice);
    int count() const;  // notes sounding or waiting

private:
    Note_c notes_[kMaxNotes];
    int ofVoice_[kMaxVoices];  // index into notes_, -1 when the voice plays none
    std::uint32_t sequence_ = 0;
    bool initialised_ = false;
    void initialise();
};
