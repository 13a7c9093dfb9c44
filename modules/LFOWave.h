// The waveform engine of the LFOs: walks a waveform as linear segments measured in control steps.
// Sine, triangle, sawtooth and square are breakpoint tables; noise and sample-and-hold read a table
// of 256 random levels (eight points per period). Fractional steps are carried from segment to
// segment so that long runs keep the exact period. Audio thread only; nothing allocates.
#pragma once

class LFOWave_c {
public:
    enum Waveform { kSine = 0, kTriang = 1, kSawtoo = 2, kSquare = 3, kNoise = 4, kSampleHold = 5, kWaveCount = 6 };
    static constexpr int kNever = 2147482623;
    static constexpr int kRandomSize = 256;

    // Fills the random table with randomInt.
    LFOWave_c();

    // Starts a waveform from its first point (noise and sample-and-hold at a random table position),
    // with the given current value and no pending steps.
    void restart(int waveform, float startValue);

    // Computes the segment after the current one. stepsPerPeriod = control rate / frequency, already
    // scaled by the speed offset (x 2^(-2 offset)); symmetry 0.04..0.96 (0.5 = none).
    void nextSegment(int waveform, float symmetry, double stepsPerPeriod);

    // Places the wave at phase x (0..1 of a period). stepsPerPeriod as above; noiseStepsPerPeriod is
    // the period without the speed offset, which the random waveforms use here.
    void placeAt(int waveform, float symmetry, double stepsPerPeriod, double noiseStepsPerPeriod, double x);

    // Random table level of entry i (masked), -1..1.
    float randomLevel(int i) const { return static_cast<float>(random_[i & (kRandomSize - 1)]) * (1.0f / 255.0f) * 2.0f - 1.0f; }

    static bool isRandom(int waveform) { return waveform == kNoise || waveform == kSampleHold; }
    static int pointCount(int waveform);
    // Point i of a table waveform: duration in % of the period, level, half (0 first, 1 second).
    static float pointDuration(int waveform, int i);
    static float pointLevel(int waveform, int i);
    static int pointHalf(int waveform, int i);
    static int clampWaveform(int waveform) { return waveform < 0 ? 0 : (waveform >= kWaveCount ? kWaveCount - 1 : waveform); }

    int steps = 0;           // steps left in the current segment
    float value = 0.0f;      // current level
    float slope = 0.0f;      // level change per step
    double remainder = 0.0;  // fractional steps carried over
    int index = -1;          // current point (table position for the random waveforms)
    float target = 0.0f;     // level at the end of the current segment

private:
    static double fraction(int waveform, int i, float symmetry);
    static int toSteps(double realSteps);
    void setSlope();

    unsigned char random_[kRandomSize];
};
