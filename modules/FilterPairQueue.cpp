#include "modules/FilterPairQueue.h"

#include <cstring>

#include "modules/FilterSV3.h"

void FilterPairQueue_c::submit(FilterSV3_c& filter, int count) {
    const float* in = count <= kMaxBlock ? filter.pairableInput(count) : nullptr;
    if (in == nullptr) {
        flush();
        filter.process(count);
        return;
    }
    if (pending != nullptr && pending != &filter && pendingCount == count) {
        const FilterSV3Kernel_c::Controls kept{cutoff, resonance, amplitude};
        FilterSV3_c* const first = pending;
        pending = nullptr;
        first->renderWith(input, kept, &filter, in, count);
        return;
    }
    flush();
    const FilterSV3Kernel_c::Controls c = filter.controls();
    const int steps = (count + 7) >> 3;
    std::memcpy(input, in, sizeof(float) * static_cast<std::size_t>(count));
    std::memcpy(cutoff, c.cutoff, sizeof(float) * static_cast<std::size_t>(steps));
    std::memcpy(resonance, c.resonance, sizeof(float) * static_cast<std::size_t>(steps));
    std::memcpy(amplitude, c.amplitude, sizeof(float) * static_cast<std::size_t>(steps));
    pending = &filter;
    pendingCount = count;
}

void FilterPairQueue_c::flush() {
    if (pending == nullptr) return;
    FilterSV3_c* const first = pending;
    pending = nullptr;
    const FilterSV3Kernel_c::Controls kept{cutoff, resonance, amplitude};
    first->renderWith(input, kept, nullptr, nullptr, pendingCount);
}
