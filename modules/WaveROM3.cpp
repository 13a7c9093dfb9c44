#include "modules/WaveROM3.h"

#include <cstdlib>

WaveROM3_c::WaveROM3_c(int count) {
    indexCount = count < 1 ? 1 : (count > kMaxIndexCount ? kMaxIndexCount : count);
    const int floats = indexCount * kSetsPerIndex * kSetSize;
    // Silent until the first mix. calloc takes these 300 kB as fresh zero pages from the system,
    // untouched until a mix writes them: an instance a host only scans never pays for them.
    sets = static_cast<float*>(std::calloc(static_cast<std::size_t>(floats), sizeof(float)));
    if (sets == nullptr) return;
    for (int i = 0; i < indexCount; ++i) published[i].store(sets + i * kSetsPerIndex * kSetSize);
}

WaveROM3_c::~WaveROM3_c() {
    WaveStore_c::release(store);
    std::free(sets);
}

void WaveROM3_c::prepare() {
    Part_c::prepare();
    prepared = initialized && sets != nullptr;
}

int WaveROM3_c::zoneOfKey(int key) {
    if (key <= kLowestZoneNote) return 0;
    if (key > kHighestZoneNote) return kZoneCount - 1;
    return (key - kLowestZoneNote + 2) / 3;  // ceil((key - 41) / 3)
}

void WaveROM3_c::initWaveSet(bool build) {
    if (sampleRate < 10000.0f) setSampleRate(44100.0f);
    buildFlag = build;
    // Every wave set holds the store of its own rate; the building one normally makes it, the other
    // finds it made (it builds only if it is alone at that rate).
    buildWaveStore();
    storeRate = sampleRate;
    initialized = true;
    prepare();
}

const float* WaveROM3_c::lookupWaveTable(int, int, float* factor) {
    if (factor != nullptr) *factor = 1.0f;
    return nullptr;
}

int WaveROM3_c::lookupZone(int, int, float* factor) {
    if (factor != nullptr) *factor = 1.0f;
    return -1;
}

void WaveROM3_c::buildWaveStore() {}

void WaveROM3_c::switchStore(float rate) {
    if (!(rate > WaveStore_c::kMinimumRate)) return;  // too low: keep the former tables
    if (store != nullptr && store->sampleRate() == rate) return;
    const WaveStore_c* next = WaveStore_c::acquire(rate);
    WaveStore_c::release(store);
    store = next;  // null when memory is short: the wave set mixes silence
}

// The reader marks the set it is about to read, then checks that it is still the published one: a
// mixer that chose its set before the mark saw the set published (so it did not choose it), and one
// that chooses after it sees the mark. All four accesses are sequentially consistent, which is what
// orders the mark before the check on one side and the publication before the choice on the other.
const float* WaveROM3_c::beginRead(int index) {
    if (!prepared) return nullptr;
    index = clampIndex(index);
    float* set = published[index].load(std::memory_order_acquire);
    // Already marked (by this thread, at an earlier render): it cannot have been written since.
    if (set == reading[index].load(std::memory_order_relaxed)) return set;
    for (;;) {
        reading[index].store(set, std::memory_order_seq_cst);
        float* now = published[index].load(std::memory_order_seq_cst);
        if (now == set) return set;
        set = now;  // a newer mix came meanwhile: mark that one
    }
}

float* WaveROM3_c::spareSet(int index) {
    const float* live = published[index].load(std::memory_order_seq_cst);
    const float* read = reading[index].load(std::memory_order_seq_cst);
    float* first = sets + index * kSetsPerIndex * kSetSize;
    for (int k = 0; k < kSetsPerIndex; ++k) {
        float* candidate = first + k * kSetSize;
        if (candidate != live && candidate != read) return candidate;
    }
    return first;  // not reached: three sets, at most two of them in use
}

void WaveROM3_c::publish(int index, float* set) { published[index].store(set, std::memory_order_seq_cst); }

const float* WaveROM3_c::getMixedTable(int index, int zone) const {
    if (sets == nullptr) return nullptr;
    return tableOf(published[clampIndex(index)].load(std::memory_order_acquire), zone < 0 ? 0 : zone);
}

const float* WaveROM3_c::getMappedTable(int index, int key) const {
    key = key < 0 ? 0 : (key >= kKeys ? kKeys - 1 : key);
    return getMixedTable(index, zoneOfKey(key));
}
