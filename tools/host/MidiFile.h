// A Standard MIDI File (formats 0 and 1) read into one list of channel events in playing order,
// plus the tempo and time-signature changes that make up its tempo map. UI thread.
//
// Our own reader rather than a packaged library: the packaged ones either pull in large
// dependencies (a whole sequencer or audio stack) or are not packaged for Debian at all, and all
// we need is a few hundred careful lines. Every length in the file is checked against the bytes
// that are actually there; bad input gives a message, never a read past the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One channel message (note, controller, program, pressure, bend) at its absolute tick.
struct MidiFileEvent_c {
    std::uint64_t tick = 0;
    std::uint8_t status = 0;  // 0x80..0xEF
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;   // 0 for the one-byte messages (program change, channel pressure)
    int track = 0;
};

// A tempo meta event: microseconds per quarter note from this tick on.
struct MidiTempoChange_c {
    std::uint64_t tick = 0;
    std::uint32_t microsPerQuarter = 500000;
};

// A time-signature meta event: numerator / 2^denominatorPower from this tick on.
struct MidiTimeSignature_c {
    std::uint64_t tick = 0;
    int numerator = 4;
    int denominator = 4;
};

class MidiFile_c {
public:
    static constexpr std::size_t kMaxFileBytes = 64u << 20;  // larger files are refused

    // Reads a file; false with error() set when it is missing, unreadable or malformed.
    bool load(const std::string& path);
    // Parses bytes already in memory; the same checks as load.
    bool parse(const unsigned char* data, std::size_t size);

    const std::string& error() const { return error_; }

    int format() const { return format_; }
    int trackCount() const { return trackCount_; }
    // Ticks per quarter note, or 0 when the file counts in SMPTE frames (see ticksPerSecond).
    int ticksPerQuarter() const { return ticksPerQuarter_; }
    // Ticks per second for SMPTE timing (frames per second × ticks per frame), else 0.
    double ticksPerSecond() const { return ticksPerSecond_; }

    // All tracks merged: ascending tick; equal ticks keep track order, then file order.
    const std::vector<MidiFileEvent_c>& events() const { return events_; }
    // Ascending tick; a change at tick 0 is only present when the file has one.
    const std::vector<MidiTempoChange_c>& tempoChanges() const { return tempos_; }
    const std::vector<MidiTimeSignature_c>& timeSignatures() const { return signatures_; }
    // Where the song ends: the latest end-of-track (or last event) over all tracks.
    std::uint64_t endTick() const { return endTick_; }

private:
    bool fail(const std::string& message);
    bool parseTrack(const unsigned char* data, std::size_t size, int track);

    std::string error_;
    int format_ = 0;
    int trackCount_ = 0;
    int ticksPerQuarter_ = 0;
    double ticksPerSecond_ = 0.0;
    std::vector<MidiFileEvent_c> events_;
    std::vector<MidiTempoChange_c> tempos_;
    std::vector<MidiTimeSignature_c> signatures_;
    std::uint64_t endTick_ = 0;
};
