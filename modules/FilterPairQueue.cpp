#include "modules/FilterPairQueue.h"

#include <cstring>

#include "modules/FilterSV3.h"

void FilterPairQueue_c::submit(FilterSV3_c& filter, int count) {
    const float* in = nullptr;
    const float* fm = nullptr;
    if (count > kMaxBlock || !filter.groupInputs(count, in, fm)) {
        flush();
        filter.process(count);
        return;
    }
    const bool withFm = fm != nullptr;
    if (keptCount > 0 && (count != keptLength || withFm != keptWithFm)) flush();
    for (int i = 0; i < keptCount; ++i) {
        if (kept[i].filter == &filter) flush();  // the same filter twice in a chunk: in order
    }
    const int groupSize = FilterSV3Kernel_c::quadAvailable() ? 4 : 2;
    if (keptCount + 1 >= groupSize) {
        FilterSV3_c* filters[4];
        const float* inputs[4];
        const float* fms[4];
        FilterSV3Kernel_c::Controls values[4];
        const FilterSV3Kernel_c::Controls* valuePointers[4];
        for (int i = 0; i < keptCount; ++i) {
            filters[i] = kept[i].filter;
            inputs[i] = kept[i].input;
            fms[i] = withFm ? kept[i].fm : nullptr;
            values[i] = kept[i].controls();
        }
        filters[keptCount] = &filter;
        inputs[keptCount] = in;
        fms[keptCount] = fm;
        values[keptCount] = filter.controls();
        const int n = keptCount + 1;
        for (int i = 0; i < n; ++i) valuePointers[i] = &values[i];
        keptCount = 0;
        FilterSV3_c::renderGroup(filters, inputs, fms, valuePointers, n, count);
        return;
    }
    Kept& k = kept[keptCount];
    const FilterSV3Kernel_c::Controls c = filter.controls();
    const std::size_t samples = static_cast<std::size_t>(count);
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
    const int n = keptCount;
    if (n == 0) return;
    keptCount = 0;
    FilterSV3_c* filters[kMaxKept];
    const float* inputs[kMaxKept];
    const float* fms[kMaxKept];
    FilterSV3Kernel_c::Controls values[kMaxKept];
    const FilterSV3Kernel_c::Controls* valuePointers[kMaxKept];
    for (int i = 0; i < n; ++i) {
        filters[i] = kept[i].filter;
        inputs[i] = kept[i].input;
        fms[i] = keptWithFm ? kept[i].fm : nullptr;
        values[i] = kept[i].controls();
        valuePointers[i] = &values[i];
    }
    FilterSV3_c::renderGroup(filters, inputs, fms, valuePointers, n, keptLength);
}
