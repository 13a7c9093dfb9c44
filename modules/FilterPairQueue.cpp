/*
 * Queues voice filters so that two or four of them run in one kernel loop. submit either copies a
 * filter's input and controls into a free slot, or runs the kept slots together with the filter
 * that completes the group. flush runs whatever is left. Every path that runs a filter empties the
 * queue first, so the filters always run in the order they were submitted.
 */
#include "modules/FilterPairQueue.h"

#include <cstring>

#include "modules/FilterSV3.h"

void FilterPairQueue_c::submit(FilterSV3_c& filter, int count) {
    const float* in = nullptr;
    const float* fm = nullptr;
    // This filter cannot join a group, so the kept filters run first, to keep the voice order, and
    // then this one runs on its own.
    if (count > kMaxBlock || !filter.groupInputs(count, in, fm)) {
        flush();
        filter.process(count);
        return;
    }
    const bool withFm = fm != nullptr;
    // A group shares one block length and one kernel type, so a change in either ends the current
    // group.
    if (keptCount > 0 && (count != keptLength || withFm != keptWithFm)) flush();
    for (int i = 0; i < keptCount; ++i) {
        if (kept[i].filter == &filter) flush();  // the same filter twice in a chunk: in order
    }
    const int groupSize = FilterSV3Kernel_c::quadAvailable() ? 4 : 2;
    // The filter that completes a group is neither copied nor kept. Its own buffers are still
    // valid, so it runs at once with the kept ones.
    if (keptCount + 1 >= groupSize) {
        runKept(&filter, in, fm);
        return;
    }
    Kept& k = kept[keptCount];
    const FilterSV3Kernel_c::Controls c = filter.controls();
    const std::size_t samples = static_cast<std::size_t>(count);
    // There is one control value per 8 samples, rounded up: a block of 100 samples has 13 values.
    const std::size_t steps = static_cast<std::size_t>((count + 7) >> 3);
    std::memcpy(k.input, in, sizeof(float) * samples);
    if (withFm) std::memcpy(k.fm, fm, sizeof(float) * samples);
    std::memcpy(k.cutoff, c.cutoff, sizeof(float) * steps);
    std::memcpy(k.resonance, c.resonance, sizeof(float) * steps);
    std::memcpy(k.amplitude, c.amplitude, sizeof(float) * steps);
    k.filter = &filter;
    keptLength = count;
    keptWithFm = withFm;
    ++keptCount;
}

void FilterPairQueue_c::flush() {
    if (keptCount > 0) runKept(nullptr, nullptr, nullptr);
}

void FilterPairQueue_c::runKept(FilterSV3_c* last, const float* in, const float* fm) {
    FilterSV3_c* filters[kMaxKept + 1];
    const float* inputs[kMaxKept + 1];
    const float* fms[kMaxKept + 1];
    FilterSV3Kernel_c::Controls values[kMaxKept + 1];
    const FilterSV3Kernel_c::Controls* valuePointers[kMaxKept + 1];
    int n = 0;
    for (; n < keptCount; ++n) {
        filters[n] = kept[n].filter;
        inputs[n] = kept[n].input;
        fms[n] = keptWithFm ? kept[n].fm : nullptr;
        values[n] = kept[n].controls();
    }
    if (last != nullptr) {
        filters[n] = last;
        inputs[n] = in;
        fms[n] = fm;
        values[n] = last->controls();
        ++n;
    }
    for (int i = 0; i < n; ++i) valuePointers[i] = &values[i];
    // The queue is emptied before the group renders, so a flush during renderGroup finds nothing
    // to run again.
    keptCount = 0;
    FilterSV3_c::renderGroup(filters, inputs, fms, valuePointers, n, keptLength);
}
