// The tempo map of a MIDI file: ticks to seconds (through every tempo change), and a point in time
// to the musical position a host reports (quarter notes since the start, tempo, start of the bar,
// time signature). Built on the UI thread; positionAt is an audio-thread call and allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/host/MidiFile.h"

// Where the song is at one moment, as a host reports it.
struct SongPosition_c {
    double ppq = 0.0;          // quarter notes since the start
    double tempo = 120.0;      // beats (quarter notes) per minute
    double barStartPpq = 0.0;  // quarter-note position of the bar that contains ppq
    int numerator = 4;
    int denominator = 4;
};

class TempoMap_c {
public:
    static constexpr double kDefaultTempo = 120.0;  // a file without tempo events plays at 120 bpm

    TempoMap_c();  // 120 bpm, 4/4
    explicit TempoMap_c(const MidiFile_c& file);

    double secondsAtTick(std::uint64_t tick) const;
    // The sample that contains the tick's moment, rounded to the nearest sample.
    long long sampleAtTick(std::uint64_t tick, double sampleRate) const;
    // The musical position at a time in seconds (negative times count as 0). Any thread.
    SongPosition_c positionAt(double seconds) const;

private:
    // A stretch of constant tempo.
    struct Segment {
        double startTick = 0.0;
        double startSeconds = 0.0;
        double secondsPerTick = 0.0;
        double tempo = kDefaultTempo;
    };
    // A stretch of constant time signature, starting on a bar line.
    struct Meter {
        double startPpq = 0.0;
        int numerator = 4;
        int denominator = 4;
    };

    const Segment& segmentAtSeconds(double seconds) const;
    const Segment& segmentAtTick(double tick) const;
    double ppqAt(const Segment& segment, double seconds) const;

    double ticksPerQuarter_ = 480.0;  // 0 for SMPTE-timed files: their quarter notes run at 120 bpm
    std::vector<Segment> segments_;   // never empty; the first starts at tick 0
    std::vector<Meter> meters_;       // never empty; the first starts at 0
};
