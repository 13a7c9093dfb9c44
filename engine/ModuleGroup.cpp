/*
 * Keeps a fixed array of module pointers that add fills in order and contains scans linearly; the
 * destructor frees only the array, never the modules.
 */
#include "engine/ModuleGroup.h"

#include <new>

ModuleGroup_c::ModuleGroup_c(std::int32_t typeCode, int instance, int kind, int capacity)
    : typeCode_(typeCode), instance_(instance), kind_(kind) {
    if (capacity < 1) capacity = 1;
    modules_ = new (std::nothrow) Part_c*[capacity];
    if (modules_ != nullptr) {
        // Capacity is set only when the allocation succeeded, so after a failed allocation
        // capacity stays 0 and every add returns false.
        capacity_ = capacity;
        for (int i = 0; i < capacity; ++i) modules_[i] = nullptr;
    }
}

ModuleGroup_c::~ModuleGroup_c() { delete[] modules_; }

bool ModuleGroup_c::add(Part_c* module) {
    if (module == nullptr || count_ >= capacity_) return false;
    modules_[count_++] = module;
    return true;
}

bool ModuleGroup_c::contains(const Part_c* module) const {
    for (int i = 0; i < count_; ++i)
        if (modules_[i] == module) return true;
    return false;
}
