/*
 * Turns each parameter set's two waves, two ranges and Balance into published wave tables. A
 * parameter change, a sample-rate change or a wave-set reset leads to mixWaves, either for the
 * affected index or for every index. mixWaves blends two waves from the shared store, zone by
 * zone, into a spare table set while holding mixLock, then publishes that set whole. It skips the
 * work when the recorded recipe already matches. On the audio side, lookupZone derives the pitch
 * factor and the zone from the lower of the two ranges, and lookupWaveTable returns that zone's
 * table from the set that beginRead hands out.
 */
#include "modules/WaveROM3C.h"

#include <algorithm>
#include <cstring>

const char* const WaveROM3C_c::kWaveNames =
    "Sine    TriangleSawtoothSquare1 Square2 Square3 Organ1  Organ2  Organ3  RichSaw1RichSaw2RichSaw3"
    "RichSaw4SawSpec1SawSpec2VintSaw1VintSaw2VintSaw3SawBass1SawBass2SawBass3SawBass4SawBass5SawBass6"
    "SawBass7SawBass8Spectra1Spectra2Spectra3Spectra4";

const char* const WaveROM3C_c::kRangeNames = "32\"16\" 8\" 4\" 2\"";

namespace {
// Bounds v to lo..hi inclusive; every index, wave, range and key below passes through it.
int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

WaveROM3C_c::WaveROM3C_c(int count) : WaveROM3_c(count) {}

WaveROM3C_c::~WaveROM3C_c() = default;

std::int32_t WaveROM3C_c::getModuleId() { return kModuleId; }

void WaveROM3C_c::defineParameters(ParaSet_c** shared, int setCount) {
    Parameter_c* p = beginDefinition(shared, setCount, kParameterCount, 300);
    if (p != nullptr) {
        p[kWave1].defineEnum("Wave 1", "", 0, kWaveCount - 1, 8, 2, kWaveNames, nullptr);
        p[kRange1].defineEnum("Range 1", "", -2, 2, 3, 0, kRangeNames, nullptr);
        p[kWave2].defineEnum("Wave 2", "", 0, kWaveCount - 1, 8, 3, kWaveNames, nullptr);
        p[kRange2].defineEnum("Range 2", "", -2, 2, 3, 0, kRangeNames, nullptr);
        p[kBalance].define("Balance", "0..100", 0.0f, 0, 100, 0, 50, 0);
        endDefinition();
    }
    parameterChanged(0, -1);
}

void WaveROM3C_c::parameterChanged(int set, int index) {
    Part_c::parameterChanged(set, index);
    // An out-of-range set or a missing parameter set stops after the base call. The changed
    // parameter's index is never inspected, so any change re-mixes the whole set.
    if (set < 0 || set >= indexCount || parameterSet == nullptr) return;
    const Parameter_c* p = parameterSet->getParameters(set);
    if (p == nullptr) return;
    // weight1 is one minus the normalized Balance, so raising Balance moves weight from wave 1 to
    // wave 2.
    mixWaves(set, p[kWave1].getValue(), p[kRange1].getValue(), 1.0f - p[kBalance].getNormalized(),
             p[kWave2].getValue(), p[kRange2].getValue());
}

void WaveROM3C_c::mixAll() {
    for (int i = 0; i < indexCount; ++i) parameterChanged(i, -1);
}

void WaveROM3C_c::setSampleRate(float rate) {
    WaveROM3_c::setSampleRate(rate);
    if (rate != storeRate) {
        // Every wave set moves to the store of its new rate; the one that builds normally gets there
        // first, so the rate is built once. An instance still at the old rate keeps the old store.
        buildWaveStore();
        storeRate = rate;
    }
    // A re-mix after a store change is never skipped as a duplicate, because the recipe records
    // the store and its rate.
    if (prepared) mixAll();
}

void WaveROM3C_c::initWaveSet(bool build) {
    WaveROM3_c::initWaveSet(build);
    // Re-mixing follows the base reset so that every index's tables match its parameters again.
    if (prepared) mixAll();
}

void WaveROM3C_c::buildWaveStore() {
    // The negated test also rejects a NaN rate; at or below kMinimumRate the current store is
    // kept.
    if (!(sampleRate > WaveStore_c::kMinimumRate)) return;
    switchStore(sampleRate);
}

int WaveROM3C_c::lookupZone(int index, int key, float* factor) {
    // factor stays 1 on every failed lookup, and a failed lookup returns -1.
    if (factor != nullptr) *factor = 1.0f;
    if (!prepared || parameterSet == nullptr) return -1;
    const Parameter_c* p = parameterSet->getParameters(clampIndex(index));
    if (p == nullptr) return -1;
    // Only the lower of the two ranges sets the pitch; the higher wave's extra octaves are already
    // built into the mix.
    const int lower = clampInt(std::min(p[kRange1].getValue(), p[kRange2].getValue()), -2, 2);
    // factor is 2^lower: range -2 gives 0.25 and range 1 gives 2.
    if (factor != nullptr) *factor = lower >= 0 ? static_cast<float>(1 << lower) : 1.0f / static_cast<float>(1 << -lower);
    // The key moves 12 semitones per range step before the zone is chosen, then is clamped to
    // 12..115; for example, key 60 at range -1 becomes 48.
    return zoneOfKey(clampInt(lower * 12 + key, 12, 115));
}

const float* WaveROM3C_c::lookupWaveTable(int index, int key, float* factor) {
    const int zone = lookupZone(index, key, factor);
    // A failed lookup yields null instead of reading a table.
    return zone >= 0 ? tableOf(beginRead(index), zone) : nullptr;
}

void WaveROM3C_c::mixWaves(int index, int wave1, int range1, float weight1, int wave2, int range2) {
    if (!prepared) return;
    index = clampIndex(index);
    // The lock covers the recipe check as well as the build, so two mixes of one index cannot
    // interleave.
    LockGuard_c guard(mixLock);
    wave1 = clampInt(wave1, 0, kWaveCount - 1);
    wave2 = clampInt(wave2, 0, kWaveCount - 1);
    // An instance's start-up announces every parameter again: the same mix is not computed twice.
    const Recipe_c recipe{store, store != nullptr ? store->sampleRate() : 0.0f, wave1, range1, wave2, range2, weight1,
                          true};
    if (mixed_[index] == recipe) return;
    mixed_[index] = recipe;
    // Built aside, then published whole: a reader sees the former mix or this one, never a part.
    float* tables = spareSet(index);
    // Without a store, silent tables are still published and the recipe keeps a null store, so the
    // first mix after a store arrives is not skipped.
    if (store == nullptr) {
        std::memset(tables, 0, sizeof(float) * kSetSize);
        publish(index, tables);
        return;
    }
    // The lower-ranged wave is the base: d is the range gap, ratio is 2^d (its speed-up) and
    // semitones is the zone shift. Example: range1 0, range2 1, weight1 0.7 gives up, d 1, ratio
    // 2, semitones 12, wave1 low at f 0.7 and wave2 high at g 0.3.
    const bool up = range2 >= range1;
    const int d = clampInt(up ? range2 - range1 : range1 - range2, 0, 4);
    const int ratio = clampInt(static_cast<int>(static_cast<float>(1 << d) + 0.5f), 1, 16);
    const int semitones = clampInt(12 * d, 0, 48);
    const int lowWave = up ? wave1 : wave2;
    const int highWave = up ? wave2 : wave1;
    const float f = up ? weight1 : 1.0f - weight1;
    const float g = 1.0f - f;
    for (int z = 0; z < kZoneCount; ++z) {
        const int note = kLowestZoneNote + 3 * z;
        // Zones are 3 semitones apart, so the high wave comes from zone z + semitones / 3 (z + 4
        // for one octave). The result is capped at the last zone, so the top zones reuse it.
        const int highZone = std::min((note + semitones - kLowestZoneNote) / 3, kZoneCount - 1);
        const float* low = store->table(z, lowWave);
        const float* high = store->table(highZone, highWave);
        float* table = tables + z * kTableStride;
        if (ratio == 1) {  // both waves in one range (the usual case): a loop the compiler vectorizes
            for (int j = 0; j < kTableLength; ++j) table[j] = g * high[j] + f * low[j];
        } else {
            // Reading every ratio-th sample, with the index masked back into the table, plays the
            // high wave ratio cycles per table.
            for (int j = 0; j < kTableLength; ++j) table[j] = g * high[(ratio * j) & (kTableLength - 1)] + f * low[j];
        }
        // The first kGuard samples are repeated after the end, so a read up to kGuard samples past
        // the last sample continues the cycle.
        std::memcpy(table + kTableLength, table, sizeof(float) * kGuard);
    }
    publish(index, tables);
}
