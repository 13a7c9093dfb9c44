#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "modules/WaveStore.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int N = WaveStore_c::kTableLength;

// The harmonic summation written out plainly: every harmonic below the zone's limit, weighted by
// cos^2((h - 1) pi / 768), summed with sin() per sample in double precision, then scaled to peak 1.
std::vector<double> referenceTable(float rate, int zone, int wave) {
    float amps[WaveStore_c::kHarmonicTables];
    WaveStore_c::waveAmplitudes(wave, amps);
    const int limit = WaveStore_c::harmonicLimit(rate, zone);
    std::vector<double> t(N, 0.0);
    for (int h = 1; h < WaveStore_c::kHarmonicTables && h < limit; ++h) {
        if (amps[h] == 0.0f) continue;
        const double c = std::cos((h - 1) * kPi / 768.0);
        for (int j = 0; j < N; ++j) t[j] += amps[h] * c * c * std::sin(2.0 * kPi * h * j / N);
    }
    double mx = 0.0, mn = 0.0;
    for (double v : t) { mx = std::max(mx, v); mn = std::min(mn, v); }
    const double s = std::min(mx > 0 ? 1.0 / mx : 1000.0, mn < 0 ? -1.0 / mn : 1000.0);
    if (s < 0.99 || s > 1.01)
        for (double& v : t) v *= s;
    return t;
}

struct StoreRef {
    explicit StoreRef(float rate) : store(WaveStore_c::acquire(rate)) {}
    ~StoreRef() { WaveStore_c::release(store); }
    const WaveStore_c* store;
};

}  // namespace

TEST(WaveStore, SawtoothHarmonicLimitsAt44k) {
    // zone 0 (note 41) keeps harmonics 1..238, zone 1 (note 44) 1..200, zone 24 (note 113) 1 and 2.
    struct Case { int zone; int limit; };
    for (Case c : {Case{0, 239}, Case{1, 201}, Case{24, 3}})
        EXPECT_EQ(WaveStore_c::harmonicLimit(44100.0f, c.zone), c.limit) << "zone " << c.zone;
    for (int z = 1; z < WaveStore_c::kZones; ++z)
        EXPECT_LE(WaveStore_c::harmonicLimit(96000.0f, z), WaveStore_c::harmonicLimit(96000.0f, z - 1));
}

TEST(WaveStore, RecipesGiveTheListedAmplitudes) {
    struct Case { int wave; int h; float amplitude; };
    const Case cases[] = {
        {0, 1, 1.0f},           {0, 2, 0.0f},                  // Sine
        {1, 3, -1.0f / 9.0f},   {1, 5, 1.0f / 25.0f},          // Triangle alternates its sign
        {2, 383, 1.0f / 383.0f},                               // Sawtooth up to 383
        {3, 381, 1.0f / 381.0f}, {3, 383, 0.0f}, {3, 2, 0.0f}, // Square1 odd up to 381
        {4, 2, 0.0f},           {4, 4, 1.0f / 3.0f},           // Square2: m + 1 takes 1/m
        {6, 1, 0.0f},           {6, 4, 0.5f},                  // Organ1 even only, 1/sqrt(h)
        {10, 8, 1.0f / (7.0f * 1.2f)},                         // RichSaw2 divides by the group's first
        {10, 379, 0.0f},
        {12, 40, 0.25f},        {13, 50, 1.0f / 1.8f},         // RichSaw4, SawSpec1 peaks
        {25, 3, 0.0f},                                         // SawBass8 stops at 2
        {27, 2, 1.0f},          {27, 7, 1.0f / 17.5f},         // Spectra2 exceptions
        {28, 10, 1.0f / 3.0f},                                 // Spectra3: 1/(0.3 * 10)
        {29, 6, 1.0f / 9.0f},   {29, 8, 1.0f / 10.0f},         // Spectra4: n + 1 -> 1/(n + 4)
    };
    float amps[WaveStore_c::kHarmonicTables];
    for (const Case& c : cases) {
        WaveStore_c::waveAmplitudes(c.wave, amps);
        EXPECT_NEAR(amps[c.h], c.amplitude, 1e-6f) << "wave " << c.wave << " h " << c.h;
    }
}

TEST(WaveStore, FastBuildMatchesPlainSummation) {
    // Float sums of up to 383 terms against a double reference differ by about 2.5e-6 at most;
    // 1e-5 leaves room for that rounding, while a wrong, missing or extra audible harmonic (the
    // last sawtooth harmonic of zone 0 alone is worth about 1e-3) fails it.
    struct Case { float rate; int zone; int wave; };
    const Case cases[] = {{44100.0f, 0, 2},  {44100.0f, 1, 2},  {44100.0f, 24, 2}, {44100.0f, 5, 1},
                          {44100.0f, 3, 10}, {44100.0f, 12, 4}, {96000.0f, 0, 29}, {96000.0f, 0, 9},
                          {96000.0f, 20, 0}, {48000.0f, 8, 13}};
    for (const Case& c : cases) {
        StoreRef ref(c.rate);
        ASSERT_NE(ref.store, nullptr);
        const float* t = ref.store->table(c.zone, c.wave);
        const std::vector<double> want = referenceTable(c.rate, c.zone, c.wave);
        double worst = 0.0;
        for (int j = 0; j < N; ++j) worst = std::max(worst, std::fabs(t[j] - want[j]));
        EXPECT_LT(worst, 1e-5) << "rate " << c.rate << " zone " << c.zone << " wave " << c.wave;
    }
}

TEST(WaveStore, EveryTableIsNormalizedToPeakOne) {
    StoreRef ref(44100.0f);
    ASSERT_NE(ref.store, nullptr);
    for (int z = 0; z < WaveStore_c::kZones; ++z)
        for (int w = 0; w < WaveStore_c::kWaves; ++w) {
            const float* t = ref.store->table(z, w);
            float peak = 0.0f;
            for (int j = 0; j < N; ++j) peak = std::max(peak, std::fabs(t[j]));
            ASSERT_NEAR(peak, 1.0f, 0.0101f) << "zone " << z << " wave " << w;
        }
}

TEST(WaveStore, StoresAreSharedPerRateAndOutliveOtherRates) {
    // A rate no other test uses: no store of it is kept from before.
    const int buildsBefore = WaveStore_c::buildCount();
    const WaveStore_c* a = WaveStore_c::acquire(44000.0f);
    const WaveStore_c* b = WaveStore_c::acquire(44000.0f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(WaveStore_c::buildCount(), buildsBefore + 1);
    const float before = a->table(0, 2)[100];

    // Another instance moves to 96 kHz: the 44 kHz store keeps its contents for whoever holds it.
    const WaveStore_c* c = WaveStore_c::acquire(96000.0f);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_EQ(a->sampleRate(), 44000.0f);
    EXPECT_EQ(c->sampleRate(), 96000.0f);
    EXPECT_EQ(a->table(0, 2)[100], before);
    WaveStore_c::release(c);

    WaveStore_c::release(b);
    EXPECT_EQ(WaveStore_c::liveStoreCount(), 1);
    WaveStore_c::release(a);
    EXPECT_EQ(WaveStore_c::liveStoreCount(), 0);
}

// Instances opened and closed one after another (a host's scan) build the store of their rate once.
TEST(WaveStore, TheLatestStoreIsKeptForTheNextInstance) {
    const int buildsBefore = WaveStore_c::buildCount();
    for (int i = 0; i < 3; ++i) WaveStore_c::release(WaveStore_c::acquire(45000.0f));
    EXPECT_EQ(WaveStore_c::buildCount(), buildsBefore + 1);
    EXPECT_EQ(WaveStore_c::liveStoreCount(), 0);
}

TEST(WaveStore, TwoInstancesOpeningAtOnceBuildOnce) {
    const int buildsBefore = WaveStore_c::buildCount();
    std::atomic<bool> go{false};
    const WaveStore_c* got[2] = {nullptr, nullptr};
    std::thread t1([&] { while (!go) {} got[0] = WaveStore_c::acquire(88200.0f); });
    std::thread t2([&] { while (!go) {} got[1] = WaveStore_c::acquire(88200.0f); });
    go = true;
    t1.join();
    t2.join();
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(WaveStore_c::buildCount(), buildsBefore + 1);
    WaveStore_c::release(got[0]);
    WaveStore_c::release(got[1]);
    EXPECT_EQ(WaveStore_c::liveStoreCount(), 0);
}

TEST(WaveStore, NoStoreAtOrBelow10kHz) {
    EXPECT_EQ(WaveStore_c::acquire(10000.0f), nullptr);
    EXPECT_EQ(WaveStore_c::acquire(-1.0f), nullptr);
    std::vector<float> store(WaveStore_c::kSize, 0.5f);
    EXPECT_FALSE(WaveStore_c::build(8000.0f, store.data()));
    WaveStore_c::release(nullptr);  // ignored
}

TEST(WaveStore, NormalizePeak) {
    struct Case { std::vector<float> in; std::vector<float> out; };
    const Case cases[] = {
        {{2.0f, -1.0f, 0.5f}, {1.0f, -0.5f, 0.25f}},     // positive peak wins
        {{0.5f, -4.0f}, {0.125f, -1.0f}},                // negative peak wins
        {{1.005f, -0.3f}, {1.005f, -0.3f}},              // within 1 %: untouched
        {{0.0f, 0.0f}, {0.0f, 0.0f}},                    // silence stays silent
        {{0.25f, 0.1f}, {1.0f, 0.4f}},                   // no negative part
    };
    for (const Case& c : cases) {
        std::vector<float> t = c.in;
        normalizeTablePeak(t.data(), static_cast<int>(t.size()));
        for (size_t i = 0; i < t.size(); ++i) EXPECT_FLOAT_EQ(t[i], c.out[i]);
    }
}
