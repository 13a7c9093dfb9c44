// Base of the wave-table modules: operations on float tables.
//
// Of the family's table utilities only normalizePeak is used by this instrument; the others are not
// built. Any thread (they touch only the table they are given).
#pragma once

#include "framework/Part.h"

class WaveBase_c : public Part_c {
public:
    WaveBase_c() = default;
    ~WaveBase_c() override = default;

    // Scales the table so that its larger peak (positive or negative) becomes 1; nothing when it is
    // already within 1 %, and an all-zero table stays zero.
    virtual void normalizePeak(float* table, int count);
};
