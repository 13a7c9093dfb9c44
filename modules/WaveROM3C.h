// The oscillator wave set of this instrument: parameters "Wave 1", "Range 1", "Wave 2", "Range 2" and
// "Balance"; mixes the two waves (the higher-ranged one read 2^d times faster, from the zone d octaves
// up) into the set's tables whenever a parameter or the sample rate changes.
//
// Threads: as WaveROM3_c (mixing on the UI/host thread, beginRead and the lookups on the audio thread).
#pragma once

#include <cstdint>

#include "modules/WaveROM3.h"

class WaveROM3C_c : public WaveROM3_c {
public:
    static constexpr std::int32_t kModuleId = 0x544D3031;  // "TM01"
    static constexpr int kParameterCount = 6;
    enum ParameterIndex { kVersion = 0, kWave1 = 1, kRange1 = 2, kWave2 = 3, kRange2 = 4, kBalance = 5 };
    // The wave names, 8 characters each; entry w names wave w of the store.
    static const char* const kWaveNames;
    // The foot lengths of ranges -2..2, 3 characters each.
    static const char* const kRangeNames;

    explicit WaveROM3C_c(int indexCount = 1);
    ~WaveROM3C_c() override;

    // UI thread. After the base behaviour: a new rate takes the store of that rate and re-mixes.
    void setSampleRate(float rate) override;
    // UI thread. Defines the 6 parameters, then mixes set 0.
    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    // UI thread. Any change re-mixes the index of that set.
    void parameterChanged(int set, int index) override;
    void initWaveSet(bool build) override;  // base, then mixes every index
    const float* lookupWaveTable(int index, int key, float* factor) override;
    void buildWaveStore() override;  // takes (or builds) the store of the current rate
    int lookupZone(int index, int key, float* factor) override;

    // UI thread. Mixes wave1 (weight1) and wave2 (1 - weight1) into new tables of index and publishes
    // them (see WaveROM3_c); nothing while not prepared. Without a store the tables become silent.
    // The mix the index already shows (the same waves, ranges, weight and store) is not made again.
    virtual void mixWaves(int index, int wave1, int range1, float weight1, int wave2, int range2);

private:
    // What the published tables of an index were mixed from.
    struct Recipe_c {
        const WaveStore_c* store = nullptr;
        float rate = 0.0f;  // the store's: a store built later at the same address has another rate
        int wave1 = -1, range1 = 0, wave2 = -1, range2 = 0;
        float weight1 = 0.0f;
        bool valid = false;
        bool operator==(const Recipe_c&) const = default;
    };
    void mixAll();

    Recipe_c mixed_[kMaxIndexCount];  // guarded by mixLock
};
