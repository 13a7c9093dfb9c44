/*
 * Builds, from a MIDI file, a sorted list of constant-tempo segments and a sorted list of
 * time-signature stretches. Each segment is anchored at a tick and at the second that tick falls
 * on; each stretch is anchored at a quarter-note position. secondsAtTick goes from a tick to its
 * segment. positionAt goes the other way: from seconds to a segment, then to quarter notes, then
 * to the meter containing that position to find the bar start. The meters are built after the
 * segments because each signature's tick is converted through them.
 */
#include "tools/host/TempoMap.h"

#include <algorithm>
#include <cmath>

// One segment at 120 bpm with 480 ticks per quarter, so a tick lasts 60 / 120 / 480 ≈ 0.00104 s,
// and one 4/4 meter from 0.
TempoMap_c::TempoMap_c() {
    segments_.push_back({0.0, 0.0, 60.0 / kDefaultTempo / ticksPerQuarter_, kDefaultTempo});
    meters_.push_back({});
}

TempoMap_c::TempoMap_c(const MidiFile_c& file) {
    if (file.ticksPerQuarter() > 0) {
        ticksPerQuarter_ = file.ticksPerQuarter();
        segments_.push_back({0.0, 0.0, 60.0 / kDefaultTempo / ticksPerQuarter_, kDefaultTempo});
        for (const MidiTempoChange_c& change : file.tempoChanges()) {
            const double tick = static_cast<double>(change.tick);
            // For example, 500000 µs per quarter at 480 ticks per quarter gives about 0.00104 s
            // per tick and a tempo of 60e6 / 500000 = 120 bpm.
            const double secondsPerTick = change.microsPerQuarter * 1e-6 / ticksPerQuarter_;
            const double tempo = 60e6 / change.microsPerQuarter;
            Segment& last = segments_.back();
            if (tick <= last.startTick) {  // a change at the same tick replaces the one before
                last.secondsPerTick = secondsPerTick;
                last.tempo = tempo;
                continue;
            }
            // The new segment starts at the time the previous one reaches this tick. A change at
            // tick 960 after a 120 bpm segment from tick 0 starts at 960 × 60 / 120 / 480 = 1.0 s.
            const double seconds = last.startSeconds + (tick - last.startTick) * last.secondsPerTick;
            segments_.push_back({tick, seconds, secondsPerTick, tempo});
        }
    } else {
        // SMPTE timing counts in absolute time; tempo events do not move anything.
        ticksPerQuarter_ = 0.0;
        // Without a ticks-per-second value, 1 tick per second is used, so the segment still has a
        // finite length per tick.
        const double ticksPerSecond = file.ticksPerSecond() > 0.0 ? file.ticksPerSecond() : 1.0;
        segments_.push_back({0.0, 0.0, 1.0 / ticksPerSecond, kDefaultTempo});
    }

    meters_.push_back({});
    for (const MidiTimeSignature_c& signature : file.timeSignatures()) {
        // Places the signature in quarter notes by sending its tick through the tempo segments
        // already built.
        const double ppq = positionAt(secondsAtTick(signature.tick)).ppq;
        Meter& last = meters_.back();
        // As with tempo changes, a signature at or before the last meter's start replaces that
        // meter.
        if (ppq <= last.startPpq) {
            last.numerator = signature.numerator;
            last.denominator = signature.denominator;
            continue;
        }
        meters_.push_back({ppq, signature.numerator, signature.denominator});
    }
}

// upper_bound finds the first segment that starts after the tick, and the segment before it
// contains the tick. A tick before the first start falls back to the first segment.
const TempoMap_c::Segment& TempoMap_c::segmentAtTick(double tick) const {
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                        [](double t, const Segment& s) { return t < s.startTick; });
    return after == segments_.begin() ? segments_.front() : *(after - 1);
}

// The same search by start time; positionAt clamps negative times to 0, so the first segment
// covers the start.
const TempoMap_c::Segment& TempoMap_c::segmentAtSeconds(double seconds) const {
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), seconds,
                                        [](double t, const Segment& s) { return t < s.startSeconds; });
    return after == segments_.begin() ? segments_.front() : *(after - 1);
}

double TempoMap_c::secondsAtTick(std::uint64_t tick) const {
    const double t = static_cast<double>(tick);
    const Segment& segment = segmentAtTick(t);
    return segment.startSeconds + (t - segment.startTick) * segment.secondsPerTick;
}

// For example, 1.0 s at 44100 Hz gives sample 44100; a half sample rounds away from zero.
long long TempoMap_c::sampleAtTick(std::uint64_t tick, double sampleRate) const {
    return std::llround(secondsAtTick(tick) * sampleRate);
}

double TempoMap_c::ppqAt(const Segment& segment, double seconds) const {
    // SMPTE maps have no quarter-note length, so quarters are counted at 120 bpm: 3 s gives 6
    // quarters.
    if (ticksPerQuarter_ <= 0.0) return seconds * kDefaultTempo / 60.0;
    const double tick = segment.startTick + (seconds - segment.startSeconds) / segment.secondsPerTick;
    return tick / ticksPerQuarter_;
}

SongPosition_c TempoMap_c::positionAt(double seconds) const {
    // Written as !(seconds > 0.0) so that NaN is also clamped to 0.
    if (!(seconds > 0.0)) seconds = 0.0;
    const Segment& segment = segmentAtSeconds(seconds);
    SongPosition_c position;
    position.ppq = ppqAt(segment, seconds);
    position.tempo = segment.tempo;

    const auto after = std::upper_bound(meters_.begin(), meters_.end(), position.ppq,
                                        [](double p, const Meter& m) { return p < m.startPpq; });
    const Meter& meter = after == meters_.begin() ? meters_.front() : *(after - 1);
    // In 6/8 a bar is 6 × 4 / 8 = 3 quarters. At ppq 10 with the meter starting at 1, (10 − 1) / 3
    // = 3 bars, so the bar starts at 1 + 9 = 10.
    const double quartersPerBar = meter.numerator * 4.0 / meter.denominator;
    // A small allowance so that a position computed a hair before a bar line still counts as on it.
    const double bars = std::floor((position.ppq - meter.startPpq) / quartersPerBar + 1e-9);
    position.barStartPpq = meter.startPpq + bars * quartersPerBar;
    position.numerator = meter.numerator;
    position.denominator = meter.denominator;
    return position;
}
