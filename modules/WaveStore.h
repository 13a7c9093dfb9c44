// The process-wide store of the 30 band-limited single-cycle waves in 25 key zones.
//
// One store holds 25 zones x 30 waves x 1024 floats (3 MB); the sample of wave w, zone z,
// position j lies at (z * 30 + w) * 1024 + j. Zone z is built for MIDI note 41 + 3 z and holds
// only the harmonics that stay below the zone's limit at the store's sample rate.
//
// Sharing. Stores are kept per sample rate and shared by every wave set of every plug-in instance
// in the process that runs at that rate. A store is built once, under the process-wide store lock,
// and never written again: whoever holds a reference may read it from any thread without a lock.
// A wave set that moves to a new rate takes (or builds) the store of the new rate and drops its
// reference to the old one; an instance still working at the old rate keeps its own reference, so
// its tables stay valid and band-limited for its rate. When the last reference goes, the store is
// kept aside (one at most, the latest) for the next instance at its rate: a host that scans plug-ins
// opens and closes them one after another, and a store takes milliseconds to build.
#pragma once

#include <cstdint>

class WaveStore_c {
public:
    static constexpr int kZones = 25;
    static constexpr int kWaves = 30;
    static constexpr int kTableLength = 1024;
    static constexpr int kZoneStride = kWaves * kTableLength;   // 30720
    static constexpr int kSize = kZones * kZoneStride;          // floats in one store
    static constexpr int kLowestZoneNote = 41;
    static constexpr int kHighestZoneNote = 113;
    static constexpr int kZoneNoteStep = 3;
    static constexpr int kHarmonicTables = 384;                 // harmonics 1..383 are used
    static constexpr float kMinimumRate = 10000.0f;             // no store is built at or below this

    // Any thread but the audio thread (it may build for a few milliseconds under the store lock).
    // Returns a reference to the store of this rate, building it when no one holds one yet.
    // Null when the rate is 10000 or below or memory is short; callers then stay silent.
    static const WaveStore_c* acquire(float sampleRate);
    // Any thread but the audio thread. Drops a reference from acquire (null is ignored).
    static void release(const WaveStore_c* store);
    // Any thread. Number of stores referenced in the process and number of builds so far (for tests).
    static int liveStoreCount();
    static int buildCount();

    // Any thread, while a reference is held: the finished tables never change.
    float sampleRate() const { return sampleRate_; }
    const float* table(int zone, int wave) const;   // zone and wave clamped into range
    const float* data() const { return samples_; }

    // The highest harmonic + 1 that zone z may hold at this rate (harmonics h < limit are kept).
    static int harmonicLimit(float sampleRate, int zone);
    // The recipe of a wave: amplitude of every harmonic 0..383 before normalization (0 = absent).
    static void waveAmplitudes(int wave, float* amplitudes /* kHarmonicTables entries */);
    // Fills a whole store of kSize floats for the rate. False when the rate is too low or the
    // scratch memory cannot be had; the store is then left all zero (silent).
    static bool build(float sampleRate, float* store);

    WaveStore_c(const WaveStore_c&) = delete;
    WaveStore_c& operator=(const WaveStore_c&) = delete;

private:
    WaveStore_c() = default;
    ~WaveStore_c();

    float sampleRate_ = 0.0f;
    float* samples_ = nullptr;
    int references_ = 0;            // guarded by the store lock
    WaveStore_c* next_ = nullptr;   // list of live stores, guarded by the store lock
};

// Scales a table so that its larger peak (positive or negative) becomes 1; a table already within
// 1 % of that is left alone. An all-zero table stays zero.
void normalizeTablePeak(float* table, int count);
