// A wave set: mixed tables (one per key zone) drawn from the process-wide wave store, and a note map
// that hands every key the table of the nearest zone note at or above it.
//
// Threads: construction, initWaveSet, setSampleRate and mixing run on the UI/host thread (or on the
// audio thread when the host automates there); beginRead, lookupZone and lookupWaveTable run on the
// audio thread (at the start of a render, at note start and when pitch modulation changes zone).
//
// A re-mix never touches tables the audio thread may be reading: each index keeps three sets of
// tables. The mix is built in one that is neither the published one nor the one the audio thread
// reads, then published with one atomic store. The audio thread takes the published set at the start
// of a render (beginRead) and marks it as the one it reads until its next beginRead, so that set is
// never written meanwhile. No set is ever freed or allocated after construction.
#pragma once

#include <atomic>

#include "modules/WaveBase.h"
#include "modules/WaveStore.h"
#include "platform/Lock.h"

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
    static constexpr int kSetSize = kZoneCount * kTableStride;              // floats of one index's tables
    static constexpr int kZoneStride = WaveStore_c::kZoneStride;            // 30720
    static constexpr int kWaveCount = WaveStore_c::kWaves;                  // 30
    static constexpr int kMaxIndexCount = 4;
    static constexpr int kKeys = 128;
    // Table sets per index: the published one, the one the audio thread reads, the one being mixed.
    static constexpr int kSetsPerIndex = 3;

    // indexCount: independent mixes held (clamped into 1..4; this instrument uses 1).
    explicit WaveROM3_c(int indexCount = 1);
    ~WaveROM3_c() override;

    // Prepared only after initWaveSet, with all tables allocated.
    void prepare() override;

    // ---- Operations added by WaveROM3_c, in slot order.
    // UI thread, once after construction; build is true for the first wave set of an instrument.
    // A rate below 10000 is replaced by 44100; takes the wave store of the rate.
    virtual void initWaveSet(bool build);
    // Audio thread. The table for key (clamped into 12..115 after the range offset) and the range
    // factor 2^min(Range 1, Range 2). Null (factor 1) when not prepared or without parameters.
    // A table returned holds kTableLength samples and the kGuard copies after them; it comes from the
    // set beginRead(index) marks, and stays valid until the next beginRead of the index.
    virtual const float* lookupWaveTable(int index, int key, float* factor);
    // UI thread. Empty here; the wave set takes the store of its rate.
    virtual void buildWaveStore();
    // Audio thread. The zone of the table lookupWaveTable would return (-1 for none), without
    // touching any table.
    virtual int lookupZone(int index, int key, float* factor);

    // ---- Non-virtual.
    // The zone of a key: 0 up to note 41, the nearest zone note at or above it, 24 above note 113.
    static int zoneOfKey(int key);
    int getIndexCount() const { return indexCount; }
    bool buildsStore() const { return buildFlag; }
    // Any thread. The store this wave set mixes from (null: none, the tables are silent).
    const WaveStore_c* getStore() const { return store; }

    // Audio thread. Takes the latest published tables of index for reading and returns the first of
    // its 25 tables (zone z at z x kTableStride), or null when not prepared. They stay untouched until
    // the next beginRead of the index. Every reader of the index in one render must use the tables
    // of one beginRead (one audio thread reads at a time).
    const float* beginRead(int index);
    // The table of zone (clamped) in a set from beginRead; null for a null set or a negative zone.
    static const float* tableOf(const float* set, int zone) {
        if (set == nullptr || zone < 0) return nullptr;
        return set + (zone >= kZoneCount ? kZoneCount - 1 : zone) * kTableStride;
    }

    // UI thread (or the mixing thread). The published mixed table of index and zone (both clamped),
    // or null without tables; the next mix publishes other tables.
    const float* getMixedTable(int index, int zone) const;
    // The published table the note map gives key k of index (both clamped), or null without tables.
    const float* getMappedTable(int index, int key) const;

protected:
    int clampIndex(int index) const { return index < 0 ? 0 : (index >= indexCount ? indexCount - 1 : index); }
    // Takes the store of the rate in place of the current one (UI thread).
    void switchStore(float rate);
    // Mixing side: a set of index that is neither published nor read (the caller holds mixLock),
    // then publishing it.
    float* spareSet(int index);
    void publish(int index, float* set);

    int indexCount = 1;
    float* sets = nullptr;                 // indexCount x kSetsPerIndex x kSetSize, owned
    std::atomic<float*> published[kMaxIndexCount] = {};  // the latest complete mix of each index
    std::atomic<float*> reading[kMaxIndexCount] = {};    // the set the audio thread reads
    // One mix at a time. In the plug-in every thread that mixes already holds the instrument's spare
    // lock, so a mix made on the audio thread (host automation there) never waits here.
    Lock_c mixLock;
    bool buildFlag = false;
    bool initialized = false;
    const WaveStore_c* store = nullptr;    // reference held on the shared store of storeRate
    float storeRate = -1.0f;
};
