// Runs the voices' filters several at a time, with or without FM. The filter is the costliest part of a voice and its
// recurrence leaves the processor waiting from one sample to the next; the filters of two voices
// (four with AVX) in one loop share those waits and the vector instructions. A voice hands its filter
// over instead of running it: the first ones are kept (their input and control values copied, since
// the next voice reuses the buffers), the last of a group runs them all in one loop. Each voice's
// output is added in voice order, as the voices running their own filters would add it, so the sum
// is the same bit for bit.
//
// Threads: audio thread only (inside the instrument's render).
#pragma once

#include "modules/FilterSV3Kernel.h"

class FilterSV3_c;

class FilterPairQueue_c {
public:
    static constexpr int kMaxBlock = 256;
    static constexpr int kMaxSteps = kMaxBlock / 8;
    static constexpr int kMaxKept = 3;

    // Audio thread. This block of the filter (count samples): run with the kept ones once it
    // completes a group, kept for the next voices, or (when it cannot join) run at once after the
    // kept ones.
    void submit(FilterSV3_c& filter, int count);
    // Audio thread. Runs the kept filters, if any; before anything reads the filters' output.
    void flush();
    int keptFilters() const { return keptCount; }

private:
    // Runs the kept filters and, with last, that filter (its inputs in and fm) as one group, in that
    // order, and empties the queue.
    void runKept(FilterSV3_c* last, const float* in, const float* fm);

    struct Kept {
        FilterSV3_c* filter = nullptr;
        alignas(16) float input[kMaxBlock] = {};
        alignas(16) float fm[kMaxBlock] = {};
        float cutoff[kMaxSteps] = {};
        float resonance[kMaxSteps] = {};
        float amplitude[kMaxSteps] = {};
        FilterSV3Kernel_c::Controls controls() const { return {cutoff, resonance, amplitude}; }
    };
    Kept kept[kMaxKept];
    int keptCount = 0;
    int keptLength = 0;        // the samples of the kept blocks
    bool keptWithFm = false;   // whether they run the FM kernel
};
