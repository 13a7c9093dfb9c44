// The program host of an assembled instrument outside the plug-in (the factory tool, the engine
// tests): a load runs the instrument's reactions and fixed settings; everything else keeps the
// defaults of ProgramHost_c. UI thread.
#pragma once

#include "modules/ZelkaAssembly.h"
#include "presets/ProgramHost.h"

class AssemblyProgramHost_c : public ProgramHost_c {
public:
    explicit AssemblyProgramHost_c(ZelkaAssembly_c& zelka) : zelka_(zelka) {}
    int getHostId() const override { return 0; }
    void onSoundLoaded(int) override { zelka_.onSoundLoaded(); }
    void applyFixedSettings(int) override { zelka_.applyFixedDefaults(); }

private:
    ZelkaAssembly_c& zelka_;
};
