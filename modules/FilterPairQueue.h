// Runs the voices' filters two at a time. The filter is the costliest part of a voice and its
// recurrence leaves the processor waiting from one sample to the next; two voices' filters in one
// loop share those waits. A voice hands its filter over instead of running it: the first of two is
// kept (its input and control values copied, since the next voice reuses the buffers), the second
// runs both in one loop. Each voice's output is added in voice order, as the voices running their
// own filters would add it, so the sum is the same bit for bit.
//
// Threads: audio thread only (inside the instrument's render), except setting up.
#pragma once

class FilterSV3_c;

class FilterPairQueue_c {
public:
    static constexpr int kMaxBlock = 256;
    static constexpr int kMaxSteps = kMaxBlock / 8;

    // Audio thread. This block of the filter (count samples): paired with the kept one, kept for the
    // next, or (when it cannot be paired) run at once after the kept one.
    void submit(FilterSV3_c& filter, int count);
    // Audio thread. Runs the kept filter, if any; before anything reads the filters' output.
    void flush();
    bool holdsFilter() const { return pending != nullptr; }

private:
    FilterSV3_c* pending = nullptr;
    int pendingCount = 0;
    alignas(16) float input[kMaxBlock] = {};
    float cutoff[kMaxSteps] = {};
    float resonance[kMaxSteps] = {};
    float amplitude[kMaxSteps] = {};
};
