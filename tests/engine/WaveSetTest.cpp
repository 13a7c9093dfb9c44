/*
 * Checks WaveROM3C_c, which mixes two waves from a shared WaveStore_c into one table per zone for
 * each parameter set. The wave, range and balance parameters decide which store tables are mixed,
 * in what proportions, and how fast and from which higher zone the higher-range wave is read.
 * Changing these parameters publishes a fresh mix beside the one in use. lookupWaveTable shifts a
 * key by the lower range, maps it to a zone table and returns a pitch factor. beginRead hands out
 * a whole set of tables that stays fixed until the next beginRead. Stores are shared per sample
 * rate, and rates at or below 10 kHz leave the former store in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/WaveROM3C.h"

namespace {

constexpr int N = WaveStore_c::kTableLength;
// These are wave indices into the store; Sawtooth and Square1 are the defaults of Wave 1 and Wave
// 2 shown below.
enum { kSine = 0, kSawtooth = 2, kSquare1 = 3, kOrgan3 = 8 };

// One wave set as the instrument builds it: parameters defined (one set), then initialized.
struct WaveSet {
    // A rate of zero or below skips setSampleRate, so initWaveSet has to choose a rate on its own.
    explicit WaveSet(bool build = true, float rate = 44100.0f) {
        set.defineParameters(&shared, 1);
        if (rate > 0.0f) set.setSampleRate(rate);
        set.initWaveSet(build);
    }
    // Every call targets parameter set 0, the only set defined.
    void setValue(int index, int value) { set.setValue(0, index, value); }
    ParaSet_c* shared = nullptr;
    WaveROM3C_c set;
};

}  // namespace

TEST(WaveSet, ParametersAsStoredProgramsExpectThem) {
    WaveSet ws;
    struct Def { int index; const char* name; int kind; int min; int max; int def; int decimals; };
    // Wave values run over 30 waves (0..29) and ranges over five footages (-2..2). Enumerations
    // show 8 characters, hence the trailing blank in "Square1 ".
    const Def defs[] = {
        {0, "Version", kParamNumber, 200, 9900, 300, 2},
        {1, "Wave 1", kParamEnum, 0, 29, 2, 8},
        {2, "Range 1", kParamEnum, -2, 2, 0, 3},
        {3, "Wave 2", kParamEnum, 0, 29, 3, 8},
        {4, "Range 2", kParamEnum, -2, 2, 0, 3},
        {5, "Balance", kParamNumber, 0, 100, 50, 0},
    };
    EXPECT_EQ(ws.set.getModuleId(), 1414344753);
    for (const Def& d : defs) {
        const Parameter_c* p = ws.set.getParameter(0, d.index);
        ASSERT_NE(p, nullptr);
        char name[32];
        p->getName(name, sizeof name);
        EXPECT_STREQ(name, d.name);
        EXPECT_EQ(p->getKind(), d.kind) << d.name;
        EXPECT_EQ(p->getMin(), d.min) << d.name;
        EXPECT_EQ(p->getMax(), d.max) << d.name;
        EXPECT_EQ(p->getDefault(), d.def) << d.name;
        EXPECT_EQ(p->getDecimals(), d.decimals) << d.name;
    }
    char text[32];
    ws.set.getDisplay(0, 1, text, sizeof text);
    EXPECT_STREQ(text, "Sawtooth");
    ws.set.getDisplay(0, 3, text, sizeof text);
    EXPECT_STREQ(text, "Square1 ");
    // Range values -2..2 display from 32' down to 2', so index r + 2 picks the expected text.
    const char* feet[] = {"32\"", "16\"", " 8\"", " 4\"", " 2\""};
    for (int r = -2; r <= 2; ++r) {
        ws.setValue(WaveROM3C_c::kRange1, r);
        ws.set.getDisplay(0, WaveROM3C_c::kRange1, text, sizeof text);
        EXPECT_STREQ(text, feet[r + 2]);
    }
    ws.setValue(WaveROM3C_c::kWave1, 29);
    ws.set.getDisplay(0, 1, text, sizeof text);
    EXPECT_STREQ(text, "Spectra4");
}

TEST(WaveSet, DefaultsMixSawtoothAndSquareEqually) {
    WaveSet ws;
    const WaveStore_c* store = ws.set.getStore();
    ASSERT_NE(store, nullptr);
    for (int z : {0, 7, 24}) {
        // With the default balance of 50, each wave gets weight 0.5. Every 17th sample is checked
        // in three zones.
        const float* mix = ws.set.getMixedTable(0, z);
        const float* saw = store->table(z, kSawtooth);
        const float* sq = store->table(z, kSquare1);
        for (int j = 0; j < N; j += 17) ASSERT_NEAR(mix[j], 0.5f * saw[j] + 0.5f * sq[j], 1e-6f) << z << " " << j;
    }
}

TEST(WaveSet, BalanceEndsGiveOneWaveWhateverTheRanges) {
    WaveSet ws;
    const WaveStore_c* store = ws.set.getStore();
    ws.setValue(WaveROM3C_c::kRange1, 1);   // 4'
    ws.setValue(WaveROM3C_c::kRange2, -2);  // 32': wave 2 is now the lower one
    // Balance 0 keeps wave 1 only. Its range is three octaves above wave 2, so it is read 2^3 = 8
    // times per period from 12 zones higher (zone 3 + 12 = 15), since each zone spans three
    // semitones.
    ws.setValue(WaveROM3C_c::kBalance, 0);
    const float* mix = ws.set.getMixedTable(0, 3);
    // Wave 1 alone, read 8 times per period from the zone 36 semitones up.
    for (int j = 0; j < N; ++j) ASSERT_FLOAT_EQ(mix[j], store->table(3 + 12, kSawtooth)[(8 * j) % N]);
    // Balance 100 keeps wave 2 only. Being the lower wave, it is read once per period from zone 3
    // itself.
    ws.setValue(WaveROM3C_c::kBalance, 100);
    mix = ws.set.getMixedTable(0, 3);  // a new mix is published beside the former one
    for (int j = 0; j < N; ++j) ASSERT_FLOAT_EQ(mix[j], store->table(3, kSquare1)[j]);
}

// Every mixed table is followed by copies of its first samples (the oscillators read sample 1024 as
// sample 0), after the first mix and after a new one.
TEST(WaveSet, EachTableEndsWithACopyOfItsFirstSamples) {
    WaveSet ws;
    for (int pass = 0; pass < 2; ++pass) {
        // Changing wave 2 forces a new mix, whose guard samples must be written as well.
        if (pass == 1) ws.setValue(WaveROM3C_c::kWave2, 7);
        for (int z = 0; z < WaveROM3_c::kZoneCount; ++z) {
            const float* mix = ws.set.getMixedTable(0, z);
            // A nonzero second sample shows the mix holds a wave, so matching guard samples are
            // not just zeros.
            ASSERT_NE(mix[1], 0.0f);
            for (int j = 0; j < WaveROM3_c::kGuard; ++j) ASSERT_EQ(mix[N + j], mix[j]) << pass << " " << z;
        }
    }
}

TEST(WaveSet, HigherRangeIsReadFasterFromAHigherZone) {
    WaveSet ws;
    const WaveStore_c* store = ws.set.getStore();
    ws.setValue(WaveROM3C_c::kRange1, -1);  // 16'
    ws.setValue(WaveROM3C_c::kRange2, 1);   // 4': d = 2, read 4 times, 24 semitones up
    // The ranges are two octaves apart, so the upper wave is read 4 times per period from 8 zones
    // higher, clamped at zone 24. Balance 25 weights the upper wave 0.25 and the lower wave 0.75.
    // For example, zone 17 takes its square from zone 24, not 25.
    ws.setValue(WaveROM3C_c::kBalance, 25);
    for (int z : {0, 10, 16, 17, 24}) {
        const int highZone = std::min(z + 8, 24);
        const float* mix = ws.set.getMixedTable(0, z);
        for (int j = 0; j < N; j += 5)
            ASSERT_NEAR(mix[j], 0.25f * store->table(highZone, kSquare1)[(4 * j) % N] + 0.75f * store->table(z, kSawtooth)[j],
                        1e-6f);
    }
    float factor = 0.0f;
    // The lower range, -1, moves key 60 down 12 to key 48 and halves the pitch factor.
    EXPECT_EQ(ws.set.lookupWaveTable(0, 60, &factor), ws.set.getMappedTable(0, 48));
    EXPECT_FLOAT_EQ(factor, 0.5f);  // the lower range sets the pitch
}

TEST(WaveSet, NoteMapUsesTheNearestZoneAtOrAbove) {
    struct Case { int key; int zone; };
    // Zone 0 covers keys up to 41, and each later zone covers three more keys: 42 to 44 is zone 1
    // and 60 is zone 7. Keys from 113 up stay in zone 24.
    const Case cases[] = {{0, 0}, {41, 0}, {42, 1}, {44, 1}, {45, 2}, {60, 7}, {112, 24}, {113, 24}, {127, 24}};
    WaveSet ws;
    for (const Case& c : cases) {
        EXPECT_EQ(WaveROM3_c::zoneOfKey(c.key), c.zone) << c.key;
        EXPECT_EQ(ws.set.getMappedTable(0, c.key), ws.set.getMixedTable(0, c.zone)) << c.key;
    }
}

TEST(WaveSet, LookupClampsKeysAndAppliesTheLowerRange) {
    struct Case { int range1; int range2; int key; int mappedKey; float factor; };
    // The lower of the two ranges shifts the key by 12 per step and sets the factor to 2^range.
    // For example, ranges -2 and 1 take key 60 to 36 with factor 0.25. Shifted keys stay within
    // 12..115, so key 3 reads key 12 and key 127 reads key 115.
    const Case cases[] = {
        {0, 0, 60, 60, 1.0f},  {0, 0, 3, 12, 1.0f},     {0, 0, 127, 115, 1.0f},
        {2, 2, 60, 84, 4.0f},  {-2, 1, 60, 36, 0.25f},  {1, 2, 100, 112, 2.0f},
    };
    WaveSet ws;
    for (const Case& c : cases) {
        ws.setValue(WaveROM3C_c::kRange1, c.range1);
        ws.setValue(WaveROM3C_c::kRange2, c.range2);
        float factor = 0.0f;
        EXPECT_EQ(ws.set.lookupWaveTable(0, c.key, &factor), ws.set.getMappedTable(0, c.mappedKey)) << c.key;
        EXPECT_FLOAT_EQ(factor, c.factor);
    }
}

TEST(WaveSet, NothingToLookUpBeforeInitialization) {
    ParaSet_c* shared = nullptr;
    WaveROM3C_c set;
    set.defineParameters(&shared, 1);
    float factor = 0.0f;
    // Without initWaveSet there is no table to return, and the factor still comes back as 1.
    EXPECT_EQ(set.lookupWaveTable(0, 60, &factor), nullptr);
    EXPECT_FLOAT_EQ(factor, 1.0f);
    EXPECT_FALSE(set.isPrepared());
}

TEST(WaveSet, InitializationWithoutRateUses44k) {
    // A negative rate skips setSampleRate, and initialization falls back to 44.1 kHz for both the
    // store and the set.
    WaveSet ws(true, -1.0f);
    ASSERT_NE(ws.set.getStore(), nullptr);
    EXPECT_FLOAT_EQ(ws.set.getStore()->sampleRate(), 44100.0f);
    EXPECT_FLOAT_EQ(ws.set.getSampleRate(), 44100.0f);
    EXPECT_TRUE(ws.set.isPrepared());
}

TEST(WaveSet, RateChangeBuildsOnceAndRemixesBothSets) {
    WaveSet first(true);
    // This set is initialized with build false, yet it ends up on the same store as first.
    WaveSet second(false);
    // Balance 0 at range 0 makes each zone-0 mix a plain copy of one store table, which allows the
    // byte comparisons below.
    first.setValue(WaveROM3C_c::kBalance, 0);
    second.setValue(WaveROM3C_c::kWave1, kOrgan3);
    second.setValue(WaveROM3C_c::kBalance, 0);
    EXPECT_EQ(first.set.getStore(), second.set.getStore());

    // Both sets move to 22.05 kHz, but the store for that rate is built only once and then shared.
    const int builds = WaveStore_c::buildCount();
    first.set.setSampleRate(22050.0f);
    second.set.setSampleRate(22050.0f);
    EXPECT_EQ(WaveStore_c::buildCount(), builds + 1);
    const WaveStore_c* store = first.set.getStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(second.set.getStore(), store);
    EXPECT_FLOAT_EQ(store->sampleRate(), 22050.0f);
    // Both re-mixed from the new store: zone 0 of a sawtooth now stops below harmonic 119.
    EXPECT_EQ(std::memcmp(first.set.getMixedTable(0, 0), store->table(0, kSawtooth), N * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(second.set.getMixedTable(0, 0), store->table(0, kOrgan3), N * sizeof(float)), 0);

    // At or below 10 kHz the former tables stay.
    first.set.setSampleRate(8000.0f);
    EXPECT_EQ(first.set.getStore(), store);
}

TEST(WaveSet, AnotherInstanceAtAnotherRateKeepsItsTables) {
    WaveSet a(true, 44100.0f);
    a.setValue(WaveROM3C_c::kBalance, 0);
    // A copy of the zone-0 mix at 44.1 kHz, used to show that nothing b does reaches a's tables.
    float before[N];
    std::memcpy(before, a.set.getMixedTable(0, 0), sizeof before);
    {
        WaveSet b(true, 96000.0f);
        EXPECT_NE(b.set.getStore(), a.set.getStore());
        // a re-mixes after b has built its rate: still the 44.1 kHz sawtooth.
        a.setValue(WaveROM3C_c::kBalance, 1);
        a.setValue(WaveROM3C_c::kBalance, 0);
        EXPECT_EQ(std::memcmp(a.set.getMixedTable(0, 0), before, sizeof before), 0);
    }
    // Closing b leaves a on its 44.1 kHz store.
    EXPECT_FLOAT_EQ(a.set.getStore()->sampleRate(), 44100.0f);
}

// A re-mix is built beside the tables the audio thread reads and published whole: what a render
// took with beginRead stays as it was however often the sound changes, and the next render takes
// the latest mix.
TEST(WaveSet, TablesTakenForReadingStayUntilTheNextRead) {
    WaveSet ws;
    const WaveStore_c* store = ws.set.getStore();
    ws.setValue(WaveROM3C_c::kWave1, kSine);
    ws.setValue(WaveROM3C_c::kBalance, 0);
    // beginRead returns the whole run of zone tables, kSetSize floats, that a render reads.
    const float* taken = ws.set.beginRead(0);
    ASSERT_NE(taken, nullptr);
    std::vector<float> before(taken, taken + WaveROM3_c::kSetSize);
    for (int wave : {kSawtooth, kOrgan3, kSquare1, kSawtooth}) {
        ws.setValue(WaveROM3C_c::kWave1, wave);
        // Each wave change publishes a new mix. The taken tables keep their bytes, while
        // getMixedTable already points to the new mix.
        ASSERT_EQ(std::memcmp(taken, before.data(), before.size() * sizeof(float)), 0) << wave;
        EXPECT_NE(ws.set.getMixedTable(0, 5), WaveROM3_c::tableOf(taken, 5));
    }
    const float* next = ws.set.beginRead(0);
    for (int z : {0, 9, 24}) {
        const float* table = WaveROM3_c::tableOf(next, z);
        // Guard samples past N repeat the start of the table, hence j % N. Wave 1 is back on
        // Sawtooth at range 0 with balance 0, so every zone is a copy of the store's sawtooth.
        for (int j = 0; j < N + WaveROM3_c::kGuard; ++j) ASSERT_EQ(table[j], store->table(z, kSawtooth)[j % N]) << z;
    }
    // Without a new mix the same tables are read again; a lookup reads from them too.
    EXPECT_EQ(ws.set.beginRead(0), next);
    float factor = 0.0f;
    // Key 60 falls in zone 7 and is read from the same taken set.
    EXPECT_EQ(ws.set.lookupWaveTable(0, 60, &factor), WaveROM3_c::tableOf(next, WaveROM3_c::zoneOfKey(60)));
}
