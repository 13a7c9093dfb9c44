// A module host that does nothing, for benchmarks that drive modules without a synth core.
#pragma once

#include "framework/ModuleHost.h"

class BenchHost : public ModuleHost_c {
public:
    void moduleParameterChanged(Part_c*, int, int) override {}
    void routeModuleOutputs(Part_c*, int) override {}
    AudioPatchBay_c* getAudioPatchBay() override { return nullptr; }
    NoteFreqTable_c* getTuningTable() override { return nullptr; }
};
