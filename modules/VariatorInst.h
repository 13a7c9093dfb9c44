// Base of the per-instrument signal processors (distortion, chorus).
#pragma once

#include "modules/VariatorBase.h"

class VariatorInst_c : public VariatorBase_c {
public:
    VariatorInst_c();
    ~VariatorInst_c() override;

    // ---- Operations added by VariatorInst_c, in slot order (audio thread).
    // Adds a + b at the cursor and advances it.
    virtual void addOutputSum(float*& cursor, float a, float b);
    // Stores a + b at the cursor and advances it.
    virtual void writeOutputSum(float*& cursor, float a, float b);
};
