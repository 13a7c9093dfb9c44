#include "modules/WaveStore.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/Support.h"
#include "platform/Lock.h"

namespace {

// Guards the list of live stores and their reference counts; held while a store is built, so that
// two instances opening at once build a rate only once.
Lock_c& storeLock() {
    static Lock_c lock;
    return lock;
}

WaveStore_c* liveStores = nullptr;  // guarded by storeLock
// The store whose last reference went most recently, kept for the next instance at its rate (a host
// scanning plug-ins opens and closes one instance after another). Guarded by storeLock.
WaveStore_c* spareStore = nullptr;
std::atomic<int> liveCount{0};
std::atomic<int> builds{0};

constexpr double kPi = 3.14159265358979323846;

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Adds a harmonic with divisor x (amplitude 1/x; a zero divisor gives 1e9).
void put(float* amplitudes, int h, float x) {
    if (h < 1 || h >= WaveStore_c::kHarmonicTables) return;
    amplitudes[h] = safeDivide(1.0f, x);
}

float fh(int h) { return static_cast<float>(h); }

}  // namespace

WaveStore_c::~WaveStore_c() { delete[] samples_; }

const float* WaveStore_c::table(int zone, int wave) const {
    zone = clampInt(zone, 0, kZones - 1);
    wave = clampInt(wave, 0, kWaves - 1);
    return samples_ + (zone * kWaves + wave) * kTableLength;
}

int WaveStore_c::harmonicLimit(float sampleRate, int zone) {
    const int note = kLowestZoneNote + kZoneNoteStep * clampInt(zone, 0, kZones - 1);
    const double noteFactor = std::pow(2.0, static_cast<double>(note) / 12.0);
    const float quotient = static_cast<float>(static_cast<double>(sampleRate) / (8.175798915643707 * noteFactor));
    const float limit = quotient * 0.475f;
    if (!(limit > 0.0f)) return 0;
    if (limit > 1e6f) return 1000000;
    return static_cast<int>(limit);
}

void WaveStore_c::waveAmplitudes(int wave, float* a) {
    for (int h = 0; h < kHarmonicTables; ++h) a[h] = 0.0f;
    wave = clampInt(wave, 0, kWaves - 1);
    constexpr int top = kHarmonicTables - 1;  // 383
    switch (wave) {
    case 0:  // Sine
        put(a, 1, 1.0f);
        break;
    case 1:  // Triangle
        for (int h = 1; h <= top; h += 2) put(a, h, (h % 4 == 1 ? 1.0f : -1.0f) * fh(h) * fh(h));
        break;
    case 2:  // Sawtooth
        for (int h = 1; h <= top; ++h) put(a, h, fh(h));
        break;
    case 3:  // Square1
        for (int h = 1; h <= 381; h += 2) put(a, h, fh(h));
        break;
    case 4:  // Square2
        for (int m = 3; m <= 379; m += 4) {
            put(a, m - 2, fh(m - 2));
            put(a, m, fh(m));
            put(a, m + 1, fh(m));
        }
        break;
    case 5:  // Square3
        for (int h = 1; h <= 381; h += 2) put(a, h, std::sqrt(fh(h)));
        break;
    case 6:  // Organ1
        for (int h = 2; h <= 380; h += 2) put(a, h, std::sqrt(fh(h)));
        break;
    case 7:  // Organ2
        for (int h = 2; h <= 380; h += 2) put(a, h, fh(h) * fh(h));
        break;
    case 8:  // Organ3
        for (int h = 2; h <= 380; h += 2) put(a, h, fh(h));
        break;
    case 9:  // RichSaw1
        for (int h = 1; h <= top; ++h) put(a, h, std::sqrt(fh(h)));
        break;
    case 10:    // RichSaw2
    case 11: {  // RichSaw3
        static const float f2[6] = {1.1f, 1.2f, 1.1f, 0.9f, 0.7f, 0.5f};
        static const float f3[6] = {1.2f, 1.4f, 1.2f, 0.8f, 0.4f, 0.2f};
        const float* f = wave == 10 ? f2 : f3;
        for (int g = 1; g <= 373; g += 6)
            for (int i = 0; i < 6; ++i) put(a, g + i, fh(g) * f[i]);
        break;
    }
    case 12:  // RichSaw4
        for (int h = 1; h <= top; ++h) put(a, h, h < 32 ? fh(h) : 4.0f * fh(std::abs(40 - h) + 1));
        break;
    case 13:  // SawSpec1
        for (int h = 1; h <= top; ++h) put(a, h, h < 32 ? fh(h) : 1.8f * fh(std::abs(50 - h) + 1));
        break;
    case 14:  // SawSpec2
        for (int h = 1; h <= top; ++h) {
            const int r = h % 8;
            put(a, h, (r == 1 || r == 3) ? 0.7f * fh(h) : ((r == 5 || r == 7) ? 1.4f * fh(h) : fh(h)));
        }
        break;
    case 15:  // VintSaw1
        for (int h = 1; h <= top; ++h) put(a, h, (h % 2 == 1) ? fh(h) : fh(h) * fh(h));
        break;
    case 16:  // VintSaw2
        for (int h = 1; h <= top; ++h) put(a, h, fh(h) * std::pow(fh(h), 0.25f));
        break;
    case 17:  // VintSaw3
        for (int h = 1; h <= top; ++h) put(a, h, fh(h) * fh(h));
        break;
    case 18:  // SawBass1
        for (int h = 1; h <= top; ++h) put(a, h, (h % 2 == 1) ? fh(h) * fh(h) : fh(h));
        break;
    case 19:  // SawBass2
        for (int h = 1; h <= top; ++h) put(a, h, 2.0f * fh(h) * fh(h));
        break;
    case 20:  // SawBass3
        for (int h = 1; h <= top; ++h) put(a, h, fh(h) * fh(h) * fh(h));
        break;
    case 21:  // SawBass4
        for (int h = 1; h <= top; ++h) put(a, h, h < 10 ? fh(h) : fh(h) * fh(h));
        break;
    case 22:  // SawBass5
        for (int h = 1; h <= top; ++h) put(a, h, h < 4 ? fh(h) : fh(h) * fh(h));
        break;
    case 23:  // SawBass6
        for (int h = 1; h <= 8; ++h) put(a, h, fh(h));
        break;
    case 24:  // SawBass7
        for (int h = 1; h <= 4; ++h) put(a, h, fh(h));
        break;
    case 25:  // SawBass8
        for (int h = 1; h <= 2; ++h) put(a, h, fh(h));
        break;
    case 26:    // Spectra1
    case 28: {  // Spectra3
        const bool one = wave == 26;
        for (int h = 1; h <= top; ++h) {
            float x = fh(h);
            if (h == 3 || h == 10) x = (one ? 0.1f : 0.3f) * fh(h);
            else if (h == 5 || h == 6) x = (one ? 0.3f : 0.5f) * fh(h);
            else if (h == 7 || h == 9) x = (one ? 0.5f : 0.7f) * fh(h);
            put(a, h, x);
        }
        break;
    }
    case 27:  // Spectra2
        for (int h = 1; h <= top; ++h) {
            float x = fh(h);
            if (h == 2) x = 1.0f;
            else if (h == 4) x = 1.2f;
            else if (h == 6) x = 12.0f;
            else if (h == 7) x = 17.5f;
            else if (h == 9) x = 13.5f;
            put(a, h, x);
        }
        break;
    case 29:  // Spectra4
        for (int n = 1; n <= 377; n += 4) {
            put(a, n, fh(n));
            put(a, n + 1, fh(n + 4));
            put(a, n + 2, fh(n + 5));
            put(a, n + 3, fh(n + 5));
        }
        break;
    default:
        break;
    }
}

void normalizeTablePeak(float* table, int count) {
    if (table == nullptr || count <= 0) return;
    float maxV = 0.0f;
    float minV = 0.0f;
    for (int i = 0; i < count; ++i) {
        maxV = table[i] > maxV ? table[i] : maxV;
        minV = table[i] < minV ? table[i] : minV;
    }
    const float a = maxV > 0.0f ? 1.0f / maxV : 1000.0f;
    const float b = minV < 0.0f ? -1.0f / minV : 1000.0f;
    const float s = a < b ? a : b;
    if (s >= 0.99f && s <= 1.01f) return;
    for (int i = 0; i < count; ++i) table[i] *= s;
}

// Every wave's harmonics are added in rising order, so a zone's sum is the sum of the zone above it
// plus the harmonics between the two limits. The build therefore walks the harmonics once, keeps a
// running sum per wave and hands each zone a copy of the sums when its limit is reached: the same
// additions in the same order as summing every zone on its own, about six times fewer of them.
bool WaveStore_c::build(float sampleRate, float* store) {
    if (store == nullptr) return false;
    if (!(sampleRate > kMinimumRate)) return false;

    constexpr int n = kTableLength;
    constexpr int H = kHarmonicTables;
    // Scratch: the plain sine, one harmonic row, the running sums and the recipes.
    float* scratch = new (std::nothrow) float[n + n + kWaves * n + kWaves * H];
    if (scratch == nullptr) {
        std::memset(store, 0, sizeof(float) * kSize);
        return false;
    }
    float* sine = scratch;
    float* row = sine + n;
    float* sums = row + n;
    float* amps = sums + kWaves * n;

    for (int j = 0; j < n; ++j) sine[j] = static_cast<float>(std::sin(2.0 * kPi * static_cast<double>(j) / n));
    std::memset(sums, 0, sizeof(float) * kWaves * n);
    for (int w = 0; w < kWaves; ++w) waveAmplitudes(w, amps + w * H);

    int limits[kZones];
    for (int z = 0; z < kZones; ++z) limits[z] = harmonicLimit(sampleRate, z);

    auto finishZone = [&](int z) {
        for (int w = 0; w < kWaves; ++w) {
            float* dst = store + (z * kWaves + w) * n;
            std::memcpy(dst, sums + w * n, sizeof(float) * n);
            normalizeTablePeak(dst, n);
        }
    };

    int zone = kZones - 1;  // the highest zone has the lowest limit
    for (int h = 1; h < H && zone >= 0; ++h) {
        while (zone >= 0 && h >= limits[zone]) finishZone(zone--);
        if (zone < 0) break;
        // Harmonic row h: the plain sine read h times faster, weighted by cos^2 over the harmonics.
        const double c = std::cos(static_cast<double>(static_cast<float>(h - 1)) * kPi / (2.0 * H));
        const double weight = c * c;
        for (int j = 0; j < n; ++j)
            row[j] = static_cast<float>(static_cast<double>(sine[(h * j) & (n - 1)]) * weight);
        for (int w = 0; w < kWaves; ++w) {
            const float amp = amps[w * H + h];
            if (amp == 0.0f) continue;
            float* acc = sums + w * n;
            for (int j = 0; j < n; ++j) acc[j] += amp * row[j];
        }
    }
    while (zone >= 0) finishZone(zone--);

    delete[] scratch;
    builds.fetch_add(1, std::memory_order_relaxed);
    return true;
}

const WaveStore_c* WaveStore_c::acquire(float sampleRate) {
    if (!(sampleRate > kMinimumRate)) return nullptr;
    LockGuard_c guard(storeLock());
    for (WaveStore_c* s = liveStores; s != nullptr; s = s->next_) {
        if (s->sampleRate_ == sampleRate) {
            ++s->references_;
            return s;
        }
    }
    if (spareStore != nullptr && spareStore->sampleRate_ == sampleRate) {
        WaveStore_c* s = spareStore;
        spareStore = nullptr;
        s->references_ = 1;
        s->next_ = liveStores;
        liveStores = s;
        liveCount.fetch_add(1, std::memory_order_relaxed);
        return s;
    }
    WaveStore_c* s = new (std::nothrow) WaveStore_c();
    if (s == nullptr) return nullptr;
    s->samples_ = new (std::nothrow) float[kSize];
    if (s->samples_ == nullptr || !build(sampleRate, s->samples_)) {
        delete s;
        return nullptr;
    }
    s->sampleRate_ = sampleRate;
    s->references_ = 1;
    s->next_ = liveStores;
    liveStores = s;
    liveCount.fetch_add(1, std::memory_order_relaxed);
    return s;
}

void WaveStore_c::release(const WaveStore_c* store) {
    if (store == nullptr) return;
    WaveStore_c* dead = nullptr;
    {
        LockGuard_c guard(storeLock());
        for (WaveStore_c** link = &liveStores; *link != nullptr; link = &(*link)->next_) {
            if (*link != store) continue;
            if (--(*link)->references_ <= 0) {
                WaveStore_c* last = *link;
                *link = last->next_;
                last->next_ = nullptr;
                liveCount.fetch_sub(1, std::memory_order_relaxed);
                dead = spareStore;  // the spare before it goes
                spareStore = last;
            }
            break;
        }
    }
    delete dead;
}

int WaveStore_c::liveStoreCount() { return liveCount.load(std::memory_order_relaxed); }

int WaveStore_c::buildCount() { return builds.load(std::memory_order_relaxed); }
