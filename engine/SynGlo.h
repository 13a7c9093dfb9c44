// The synth-wide settings module (type code SYG0): one set of 34 performance and housekeeping values
// (velocity curve, master tuning, program and bank numbers, paths, output counts, ...). The index
// order is part of the stored format. The synth applies the changes (SynthCore_c).
//
// Threads: defined on the UI thread during assembly; read and written through the Part_c parameter
// operations from any thread.
#pragma once

#include <cstdint>

#include "framework/Part.h"

class SynGlo_c : public Part_c {
public:
    // Parameter indexes.
    enum Index {
        kVersion = 0,
        kEditIns = 1,
        kUndoRedo = 2,
        kGloTune = 3,
        kCCAssignActive = 4,
        kSavedOrLoaded = 5,
        kCpuLoad = 6,
        kSRFactor = 7,
        kVelCurve = 8,
        kAutomatik1 = 9,
        kKeyboard = 10,
        kStereoOuts = 11,
        kMonoOuts = 12,
        kPanLevelTune = 13,
        kKnobMode = 14,
        kUnnamedSwitch = 15,
        kGenerationRange = 16,
        kEcsSavePath = 17,
        kEcsLoadPath = 18,
        kVersionString = 19,
        kSystemErrorCode = 20,
        kSynthEdited = 21,
        kChoke = 22,
        kSampleDisplay = 23,
        kKitNameDisplay = 24,
        kEditPage = 25,
        kProgram = 26,
        kBank = 27,
        kMasterVol = 28,
        kMultiSave = 29,
        kMultiLoad = 30,
        kPitchBendUp = 31,
        kPitchBendDown = 32,
        kMidiCCMode = 33,
        kCount = 34,
    };
    static constexpr std::int32_t kModuleId = makeModuleId("SYG0");

    // outputs: the maximum of "Stereo Outs" and "Mono Outs".
    explicit SynGlo_c(int outputs);

    // Forwards to defineSingleParameters.
    void defineParameters(ParaSet_c** shared, int setCount) override;
    void defineSingleParameters(ParaSet_c** shared) override;
    std::int32_t getModuleId() override { return kModuleId; }

private:
    int outputs_ = 1;
};
