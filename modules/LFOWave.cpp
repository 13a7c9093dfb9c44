/*
 * Turns waveforms into linear segments counted in control steps. The table waveforms walk
 * breakpoints whose durations the symmetry stretches per half. Noise and sample-and-hold step
 * through a 256-entry random table, eight entries per period. nextSegment advances one segment and
 * carries fractional steps onward. placeAt jumps to an arbitrary phase. Both leave the result in
 * the public fields value, slope, steps, target and index, which the LFO reads and then zeroes
 * steps.
 */
#include "modules/LFOWave.h"

#include <cmath>

#include "framework/Support.h"

namespace {

// In every table the durations add up to 100, and each half to 50.
struct Point {
    float duration;  // % of the period
    float level;     // reached at the end of the segment
    int half;        // 0 first half of the period, 1 second half (symmetry scales them apart)
};

const Point kSinePoints[] = {
    {10, 0.6f, 0},  {8, 0.9f, 0},  {6, 1.0f, 0},  {2, 1.0f, 0},  {6, 0.9f, 0},  {8, 0.6f, 0},  {10, 0.0f, 0},
    {10, -0.6f, 1}, {8, -0.9f, 1}, {6, -1.0f, 1}, {2, -1.0f, 1}, {6, -0.9f, 1}, {8, -0.6f, 1}, {10, 0.0f, 1},
};
const Point kTriangPoints[] = {{25, 1.0f, 0}, {25, 0.0f, 0}, {25, -1.0f, 1}, {25, 0.0f, 1}};
const Point kSawPoints[] = {{0, 1.0f, 0}, {50, 0.0f, 0}, {50, -1.0f, 1}};
const Point kSquarePoints[] = {{0, 1.0f, 0}, {50, 1.0f, 0}, {0, -1.0f, 1}, {50, -1.0f, 1}};
// Noise and sample-and-hold read the random table; their two points only keep the table complete.
const Point kRandomPoints[] = {{50, 0.0f, 0}, {50, 0.0f, 1}};

struct Table {
    const Point* points;
    int count;
};

// Noise and sample-and-hold share the same placeholder points.
const Table kTables[LFOWave_c::kWaveCount] = {
    {kSinePoints, 14}, {kTriangPoints, 4}, {kSawPoints, 3}, {kSquarePoints, 4}, {kRandomPoints, 2}, {kRandomPoints, 2},
};

const Table& table(int waveform) { return kTables[LFOWave_c::clampWaveform(waveform)]; }

}  // namespace

LFOWave_c::LFOWave_c() {
    // The table is filled once per engine, with levels 0..255 that randomLevel maps to -1..1.
    for (int i = 0; i < kRandomSize; ++i) random_[i] = static_cast<unsigned char>(randomInt() % 256);
}

int LFOWave_c::pointCount(int waveform) { return table(waveform).count; }

float LFOWave_c::pointDuration(int waveform, int i) {
    const Table& t = table(waveform);
    return (i >= 0 && i < t.count) ? t.points[i].duration : 0.0f;
}

float LFOWave_c::pointLevel(int waveform, int i) {
    const Table& t = table(waveform);
    return (i >= 0 && i < t.count) ? t.points[i].level : 0.0f;
}

int LFOWave_c::pointHalf(int waveform, int i) {
    const Table& t = table(waveform);
    return (i >= 0 && i < t.count) ? t.points[i].half : 0;
}

double LFOWave_c::fraction(int waveform, int i, float symmetry) {
    double o = pointDuration(waveform, i) * 0.01;
    if (symmetry < 0.499f || symmetry > 0.501f) o *= pointHalf(waveform, i) == 0 ? 2.0 * symmetry : 2.0 * (1.0 - symmetry);
    return o;
}

// Truncates; zero, negative or NaN gives 0, and huge values give kNever.
int LFOWave_c::toSteps(double realSteps) {
    if (!(realSteps > 0.0)) return 0;
    if (realSteps >= static_cast<double>(kNever)) return kNever;
    return static_cast<int>(realSteps);
}

// A segment of zero steps has no slope; slopes are limited to ±2 per step.
void LFOWave_c::setSlope() {
    float s = steps > 0 ? (target - value) / static_cast<float>(steps) : 0.0f;
    if (s > 2.0f) s = 2.0f;
    if (s < -2.0f) s = -2.0f;
    slope = s;
}

void LFOWave_c::restart(int waveform, float startValue) {
    value = startValue;
    steps = 0;
    slope = 0.0f;
    remainder = 0.0;
    target = startValue;
    // The next segment computed is the first point (index + 1), or a random table position.
    index = isRandom(waveform) ? randomInt() % kRandomSize : -1;
}

void LFOWave_c::nextSegment(int waveform, float symmetry, double stepsPerPeriod) {
    waveform = clampWaveform(waveform);
    // A negative or NaN period counts as 0, so every point becomes a jump.
    if (!(stepsPerPeriod >= 0.0)) stepsPerPeriod = 0.0;

    if (isRandom(waveform)) {
        // Eight random points per period: a smooth random line, or held values.
        index = (index + 1) & (kRandomSize - 1);
        target = randomLevel(index);
        // An eighth of the period, and at least one step: 1500 steps per period gives 187.
        steps = toSteps(stepsPerPeriod * 0.125);
        if (steps < 1) steps = 1;
        // Sample-and-hold jumps to the new level and holds it; noise ramps to it.
        if (waveform == kSampleHold) {
            value = target;
            slope = 0.0f;
        } else {
            setSlope();
        }
        return;
    }

    const Table& t = table(waveform);
    int s = index + 1;
    // Points shorter than a step are jumped over. After a full table of moves without a segment,
    // the wave stays flat for 8 steps.
    for (int moves = 0;; ++moves) {
        if (s >= t.count) {
            s = 0;
            value = 0.0f;
        }
        if (s == 0) value = 0.0f;  // every period starts at 0
        if (moves >= t.count) {
            // Only points of zero length: a flat segment.
            index = s;
            target = value;
            slope = 0.0f;
            steps = 8;
            return;
        }
        target = t.points[s].level;
        // The carried remainder keeps the exact period. With 1001 steps per period, the triangle's
        // 250.25 steps per point give segments of 250, 250, 250 and 251, summing to 1001.
        const double real = stepsPerPeriod * fraction(waveform, s, symmetry) + remainder;
        const int whole = toSteps(real);
        remainder = real - whole;
        if (remainder < 0.0 || remainder >= 1.0) remainder = 0.0;
        // The leftover fraction stays in remainder and lengthens the next point.
        if (whole <= 0) {
            // A jump (a point of zero length, or one shorter than a step).
            value = target;
            ++s;
            continue;
        }
        index = s;
        steps = whole;
        setSlope();
        return;
    }
}

void LFOWave_c::placeAt(int waveform, float symmetry, double stepsPerPeriod, double noiseStepsPerPeriod, double x) {
    waveform = clampWaveform(waveform);
    // The phase is wrapped into 0..1, so 1.25 becomes 0.25; a NaN becomes 0.
    if (!(x >= 0.0 && x < 1.0)) {
        x = x - std::floor(x);
        if (!(x >= 0.0 && x < 1.0)) x = 0.0;
    }
    remainder = 0.0;

    if (isRandom(waveform)) {
        if (!(noiseStepsPerPeriod >= 0.0)) noiseStepsPerPeriod = 0.0;
        const double position = x * 255.999999999744;
        const int p = static_cast<int>(position);
        const float f = static_cast<float>(position - p);
        const float here = randomLevel(p);
        target = randomLevel(p + 1);
        // The steps left in the current entry: f = 0.25 with 1600 steps per period gives 200 ×
        // 0.75 = 150.
        steps = toSteps(noiseStepsPerPeriod * 0.125 * (1.0 - f));
        if (steps < 1) steps = 1;
        // Sample-and-hold holds entry p, so the next segment takes p+1. Noise starts part way
        // along the ramp towards p+1.
        if (waveform == kSampleHold) {
            value = here;
            slope = 0.0f;
            index = p;
        } else {
            value = here + (target - here) * f;
            setSlope();
            index = (p + 1) & (kRandomSize - 1);
        }
        return;
    }

    if (!(stepsPerPeriod >= 0.0)) stepsPerPeriod = 0.0;
    const Table& t = table(waveform);
    double start = 0.0;
    int s = -1;
    double w = 0.0;
    // Zero-length points are skipped. Example: a symmetric triangle at x = 0.3 lands in point 1
    // with w = 0.2, so value = 1 + (0 − 1) × 0.2 = 0.8. At 1000 steps per period, 1000 × 0.25 ×
    // 0.8 = 200 steps remain.
    for (int i = 0; i < t.count; ++i) {
        const double o = fraction(waveform, i, symmetry);
        if (o > 0.0 && x < start + o) {
            s = i;
            w = (x - start) / o;
            break;
        }
        start += o;
    }
    // Rounding can leave x past the last start: the wave is placed at the end of the last point.
    if (s < 0) {
        // Past the end (rounding): the end of the last point.
        s = t.count - 1;
        w = 1.0;
    }
    const double real = stepsPerPeriod * fraction(waveform, s, symmetry) * (1.0 - w);
    steps = toSteps(real);
    remainder = real - steps;
    if (remainder < 0.0 || remainder >= 1.0) remainder = 0.0;
    if (steps < 1) steps = 1;
    // Point 0 ramps from 0, since every period starts at 0.
    const float previous = s == 0 ? 0.0f : t.points[s - 1].level;
    target = t.points[s].level;
    value = previous + (target - previous) * static_cast<float>(w);
    index = s;
    setSlope();
}
