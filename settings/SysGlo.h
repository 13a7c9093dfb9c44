// The system settings: settings of the user's machine rather than of a program or project (knob
// mode, font colour, preset and data folders, ...). One parameter set, stored in the settings store
// as the hexadecimal text of its parameter block under the short name + "SysGlo" ("ZelkaSysGlo").
// Every change is written back at once; there is no separate save step.
//
// Threads: host or user-interface thread (loading and saving do file I/O; never the audio thread).
#pragma once

#include <cstdint>

#include "framework/ParaSet.h"
#include "framework/Part.h"

// Stored-settings module base: a value name in the store and whether the settings were read.
class SysGloBase_c : public Part_c {
public:
    static constexpr int kValueNameSize = 320;

    // valueName = shortName followed by suffix (e.g. "Zelka" + "SysGlo").
    SysGloBase_c(const char* shortName, const char* suffix);

    // Reads the stored block into set 0. True when the settings were read (now or before).
    virtual bool loadSettings();
    virtual bool isLoaded();
    // If not loaded, loads first (keeping the change just made); then the module behaviour; then the
    // whole set is written to the store.
    void parameterChanged(int set, int index) override;

    // Writes the whole set to the store. False when it could not be written.
    bool saveSettings();
    const char* getValueName() const { return valueName; }

protected:
    char valueName[kValueNameSize] = {};
    bool loaded = false;
};

class SysGlo_c : public SysGloBase_c {
public:
    static constexpr std::int32_t kModuleId = makeModuleId("SYPS");
    enum Index {
        kVersion = 0,
        kKnobMode = 1,          // "Cir/Lin Knob Movement": 0 Circular, 1 Linear
        kNoteDisplayType = 2,
        kPadVelocity = 3,
        kPanMode = 4,           // 0 EqVol, 1 EqPow
        kJumpToSaveDir = 5,
        kFontColor = 6,         // 0 Red, 1 LightRed, 2 White
        kDefaultPresetPath = 7,
        kDataPath = 8,
        kVersionString = 9,
        kEditInsFollowsMorp = 10,
        kEcsFollowsEditIns = 11,
        kParameterCount = 12,
    };

    explicit SysGlo_c(const char* shortName = "Zelka");

    std::int32_t getModuleId() override;
    void defineSingleParameters(ParaSet_c** shared) override;
};
