// A wave set: mixed tables (one per key zone) drawn from the process-wide wave store, and a note map
// that hands every key the table of the nearest zone note at or above it.
//
// Threads: construction, initWaveSet, setSampleRate and mixing run on the UI/host thread;
// lookupWaveTable runs on the audio thread (at note start and when pitch modulation changes zone).
// The mixed tables are re-mixed in place on a parameter change while voices may be reading them:
// a voice then reads old and new samples for a moment, never outside the tables.
#pragma once

#include "modules/WaveBase.h"
#include "modules/WaveStore.h"

class WaveROM3_c : public WaveBase_c {
public:
    static constexpr int kLowestZoneNote = WaveStore_c::kLowestZoneNote;    // 41
    static constexpr int kHighestZoneNote = WaveStore_c::kHighestZoneNote;  // 113
    static constexpr int kZoneCount = WaveStore_c::kZones;                  // 25
    static constexpr int kTableLength = WaveStore_c::kTableLength;          // 1024
    // Each mixed table is followed by copies of its first kGuard samples, so that a reader
    // interpolating between samples i and i + 1 (i < 1024) needs no wrap of the second index.
    static constexpr int kGuard = 4;
    static constexpr int kTableStride = kTableLength + kGuard;
    static constexpr int kZoneStride = WaveStore_c::kZoneStride;            // 30720
    static constexpr int kWaveCount = WaveStore_c::kWaves;                  // 30
    static constexpr int kMaxIndexCount = 4;
    static constexpr int kKeys = 128;

    // indexCount: independent mixes held (clamped into 1..4; this instrument uses 1).
    explicit WaveROM3_c(int indexCount = 1);
    ~WaveROM3_c() override;

    // Prepared only after initWaveSet, with all tables allocated.
    void prepare() override;

    // ---- Operations added by WaveROM3_c, in slot order.
    // UI thread, once after construction; build is true for the first wave set of an instrument.
    // A rate below 10000 is replaced by 44100; takes the wave store of the rate; fills the note maps.
    virtual void initWaveSet(bool build);
    // Audio thread. The table for key (clamped into 12..115 after the range offset) and the range
    // factor 2^min(Range 1, Range 2). Null (factor 1) when not prepared or without parameters.
    // A table returned holds kTableLength samples and the kGuard copies after them.
    virtual const float* lookupWaveTable(int index, int key, float* factor);
    // UI thread. Empty here; the wave set takes the store of its rate.
    virtual void buildWaveStore();

    // ---- Non-virtual.
    // The zone of a key: 0 up to note 41, the nearest zone note at or above it, 24 above note 113.
    static int zoneOfKey(int key);
    int getIndexCount() const { return indexCount; }
    bool buildsStore() const { return buildFlag; }
    // Any thread. The store this wave set mixes from (null: none, the tables are silent).
    const WaveStore_c* getStore() const { return store; }
    // The mixed table of index and zone (both clamped), or null without tables.
    const float* getMixedTable(int index, int zone) const;
    // The table the note map gives key k of index (both clamped), or null without tables.
    const float* getMappedTable(int index, int key) const;

protected:
    int clampIndex(int index) const { return index < 0 ? 0 : (index >= indexCount ? indexCount - 1 : index); }
    void fillNoteMaps();
    // Takes the store of the rate in place of the current one (UI thread).
    void switchStore(float rate);

    int indexCount = 1;
    float* mixedTables = nullptr;          // indexCount x 25 x kTableStride, owned
    float* scratch = nullptr;              // indexCount x 1024, owned
    const float** noteMap = nullptr;       // indexCount x 128 pointers into mixedTables, owned
    bool buildFlag = false;
    bool initialized = false;
    const WaveStore_c* store = nullptr;    // reference held on the shared store of storeRate
    float storeRate = -1.0f;
};
