#include "modules/WaveROM3.h"

#include <cstring>
#include <new>

WaveROM3_c::WaveROM3_c(int count) {
    indexCount = count < 1 ? 1 : (count > kMaxIndexCount ? kMaxIndexCount : count);
    mixedTables = new (std::nothrow) float[indexCount * kZoneCount * kTableStride];
    scratch = new (std::nothrow) float[indexCount * kTableLength];
    noteMap = new (std::nothrow) const float*[indexCount * kKeys];
    if (mixedTables != nullptr) std::memset(mixedTables, 0, sizeof(float) * indexCount * kZoneCount * kTableStride);
    if (scratch != nullptr) std::memset(scratch, 0, sizeof(float) * indexCount * kTableLength);
    if (noteMap != nullptr)
        for (int i = 0; i < indexCount * kKeys; ++i) noteMap[i] = nullptr;
}

WaveROM3_c::~WaveROM3_c() {
    WaveStore_c::release(store);
    delete[] mixedTables;
    delete[] scratch;
    delete[] noteMap;
}

void WaveROM3_c::prepare() {
    Part_c::prepare();
    prepared = initialized && mixedTables != nullptr && scratch != nullptr && noteMap != nullptr;
}

int WaveROM3_c::zoneOfKey(int key) {
    if (key <= kLowestZoneNote) return 0;
    if (key > kHighestZoneNote) return kZoneCount - 1;
    return (key - kLowestZoneNote + 2) / 3;  // ceil((key - 41) / 3)
}

void WaveROM3_c::fillNoteMaps() {
    if (mixedTables == nullptr || noteMap == nullptr) return;
    for (int i = 0; i < indexCount; ++i)
        for (int k = 0; k < kKeys; ++k)
            noteMap[i * kKeys + k] = mixedTables + (i * kZoneCount + zoneOfKey(k)) * kTableStride;
}

void WaveROM3_c::initWaveSet(bool build) {
    if (sampleRate < 10000.0f) setSampleRate(44100.0f);
    buildFlag = build;
    // Every wave set holds the store of its own rate; the building one normally makes it, the other
    // finds it made (it builds only if it is alone at that rate).
    buildWaveStore();
    storeRate = sampleRate;
    fillNoteMaps();
    initialized = true;
    prepare();
}

const float* WaveROM3_c::lookupWaveTable(int, int, float* factor) {
    if (factor != nullptr) *factor = 1.0f;
    return nullptr;
}

void WaveROM3_c::buildWaveStore() {}

void WaveROM3_c::switchStore(float rate) {
    if (!(rate > WaveStore_c::kMinimumRate)) return;  // too low: keep the former tables
    if (store != nullptr && store->sampleRate() == rate) return;
    const WaveStore_c* next = WaveStore_c::acquire(rate);
    WaveStore_c::release(store);
    store = next;  // null when memory is short: the wave set mixes silence
}

const float* WaveROM3_c::getMixedTable(int index, int zone) const {
    if (mixedTables == nullptr) return nullptr;
    zone = zone < 0 ? 0 : (zone >= kZoneCount ? kZoneCount - 1 : zone);
    return mixedTables + (clampIndex(index) * kZoneCount + zone) * kTableStride;
}

const float* WaveROM3_c::getMappedTable(int index, int key) const {
    if (noteMap == nullptr) return nullptr;
    key = key < 0 ? 0 : (key >= kKeys ? kKeys - 1 : key);
    return noteMap[clampIndex(index) * kKeys + key];
}
