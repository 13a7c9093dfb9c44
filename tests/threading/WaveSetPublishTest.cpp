// A wave change while the audio thread plays: the UI side re-mixes an oscillator's tables while
// another thread takes them as the audio thread does (run under ThreadSanitizer). Every table the
// reader gets must be one whole mix, never samples of two, and the tables of one read one mix.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/ParaSet.h"
#include "modules/WaveROM3C.h"

namespace {

constexpr int kN = WaveROM3_c::kTableLength;
enum { kSine = 0, kSawtooth = 2, kSquare1 = 3 };

// Whether table (with its guard copies) is exactly the store's table of zone z and wave w.
bool isWave(const float* table, const WaveStore_c& store, int z, int w) {
    const float* want = store.table(z, w);
    for (int j = 0; j < kN + WaveROM3_c::kGuard; ++j) {
        if (table[j] != want[j % kN]) return false;
    }
    return true;
}

TEST(WaveSetPublish, EveryTableTheAudioThreadReadsIsOneWholeMix) {
    ParaSet_c* shared = nullptr;
    WaveROM3C_c set;
    set.defineParameters(&shared, 1);
    set.setSampleRate(44100.0f);
    set.initWaveSet(true);
    const WaveStore_c* store = set.getStore();
    ASSERT_NE(store, nullptr);
    // Wave 1 alone (weight 1): each mix is the store's sine or sawtooth, sample for sample.
    set.mixWaves(0, kSine, 0, 1.0f, kSquare1, 0);

    constexpr int kMixes = 2000;
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (int i = 1; i <= kMixes; ++i) set.mixWaves(0, i % 2 != 0 ? kSawtooth : kSine, 0, 1.0f, kSquare1, 0);
        done.store(true);
    });
    int checked = 0, torn = 0, mixed = 0;
    for (int round = 0; !done.load() || round < 2; ++round) {
        if (round % 2 == 0) {
            // As a voice starts notes: a lookup, then reading that table.
            for (int z = 0; z < WaveROM3_c::kZoneCount; ++z) {
                float factor = 0.0f;
                const float* table = set.lookupWaveTable(0, WaveROM3_c::kLowestZoneNote + 3 * z, &factor);
                ASSERT_NE(table, nullptr);
                if (!isWave(table, *store, z, kSine) && !isWave(table, *store, z, kSawtooth)) ++torn;
                ++checked;
            }
        } else {
            // As a render reads: the tables of one beginRead, all of them from the same mix.
            const float* tables = set.beginRead(0);
            ASSERT_NE(tables, nullptr);
            const int wave = isWave(tables, *store, 0, kSine) ? kSine : kSawtooth;
            for (int z = 0; z < WaveROM3_c::kZoneCount; ++z) {
                const float* table = WaveROM3_c::tableOf(tables, z);
                if (!isWave(table, *store, z, wave)) {
                    ++(isWave(table, *store, z, kSine + kSawtooth - wave) ? mixed : torn);
                }
                ++checked;
            }
        }
    }
    ui.join();
    EXPECT_EQ(torn, 0) << "of " << checked << " tables";
    EXPECT_EQ(mixed, 0) << "tables of one read from different mixes";
}

}  // namespace
