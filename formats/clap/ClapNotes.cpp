/*
 * Keeps host notes in a fixed table and links each to the synth voice that plays it. noteOn parks
 * a note with a rising sequence number, voiceStarted binds the oldest waiting note of a channel
 * and key to a voice and records its slot in ofVoice_, and voiceEnded and ofVoice look notes up
 * through that slot. Every method but count calls initialise first, because ofVoice_ starts
 * unfilled.
 */
#include "formats/clap/ClapNotes.h"

void ClapNotes_c::initialise() {
    if (initialised_) return;
    // ofVoice_ has no default initialiser, so it is set to -1 here once.
    for (int& i : ofVoice_) i = -1;
    initialised_ = true;
}

void ClapNotes_c::clear() {
    for (Note_c& n : notes_) n = Note_c{};
    for (int& i : ofVoice_) i = -1;
    initialised_ = true;
}

ClapNotes_c::Note_c* ClapNotes_c::noteOn(int port, int channel, int key, std::int32_t noteId) {
    initialise();
    for (Note_c& n : notes_) {
        if (n.used) continue;
        n = Note_c{};
        n.used = true;
        // Any negative id is stored as -1, the value matches treats as "any".
        n.noteId = noteId < 0 ? -1 : noteId;
        n.port = static_cast<std::int16_t>(port);
        n.channel = static_cast<std::int16_t>(channel);
        n.key = static_cast<std::int16_t>(key);
        n.sequence = ++sequence_;
        return &n;
    }
    return nullptr;
}

ClapNotes_c::Note_c* ClapNotes_c::voiceStarted(int voice, int channel, int key, Note_c& ended) {
    initialise();
    ended = Note_c{};
    if (voice < 0 || voice >= kMaxVoices) return nullptr;
    if (ofVoice_[voice] >= 0) {
        ended = notes_[ofVoice_[voice]];
        notes_[ofVoice_[voice]] = Note_c{};
        ofVoice_[voice] = -1;
    }
    // The synth meets the NOTE_ONs in the order they came: the oldest waiting one of the key is
    // the one starting now.
    Note_c* taken = nullptr;
    for (Note_c& n : notes_) {
        // Port is not compared, so a waiting note from any port can take the voice.
        if (!n.used || n.voice >= 0 || n.channel != channel || n.key != key) continue;
        if (taken == nullptr || n.sequence < taken->sequence) taken = &n;
    }
    // With no waiting note, a fresh one is made with port 0 and note id -1.
    if (taken == nullptr) taken = noteOn(0, channel, key, -1);
    if (taken == nullptr) return nullptr;
    taken->voice = voice;
    // Pointer difference gives the slot index, 0 to kMaxNotes - 1.
    ofVoice_[voice] = static_cast<int>(taken - notes_);
    return taken;
}

ClapNotes_c::Note_c ClapNotes_c::voiceEnded(int voice) {
    initialise();
    if (voice < 0 || voice >= kMaxVoices || ofVoice_[voice] < 0) return Note_c{};
    const Note_c ended = notes_[ofVoice_[voice]];
    notes_[ofVoice_[voice]] = Note_c{};
    ofVoice_[voice] = -1;
    return ended;
}

ClapNotes_c::Note_c* ClapNotes_c::ofVoice(int voice) {
    initialise();
    if (voice < 0 || voice >= kMaxVoices || ofVoice_[voice] < 0) return nullptr;
    return &notes_[ofVoice_[voice]];
}

int ClapNotes_c::count() const {
    int n = 0;
    for (const Note_c& note : notes_) n += note.used ? 1 : 0;
    return n;
}
