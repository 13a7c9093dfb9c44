// What the chunk format, the preset lists and the module files need from the plug-in: the synth's
// render handshake, idle drain, host refreshes, the instrument's reactions and fixed settings after a
// load, the system settings and the change signal, taken from the Synth that owns it.
//
// Threads: UI/host thread (every ProgramHost_c operation is called there).
#pragma once

#include "presets/ProgramHost.h"

class Synth;

class SynthProgramHost_c : public ProgramHost_c {
public:
    explicit SynthProgramHost_c(Synth& synth) : synth_(synth) {}

    bool isOpened() const override;
    int getHostId() const override;
    std::uint32_t getOpenTime() const override;
    bool beginRenderBlock() override;
    void endRenderBlock() override;
    void updateRunState() override;
    void invalidateOutputs() override;
    void processIdleCommands() override;
    void refreshHostDisplay() override;
    void refreshProgramName() override;
    void onSoundLoaded(int instrument) override;
    void applyFixedSettings(int instrument) override;
    SysGlo_c* systemSettings() override;
    ParaSet_c* controllerParameterSet() override;
    void automateChangeSignal(float value) override;
    const void* dialogOwner() const override;
    bool keepsHostState() const override;

private:
    Synth& synth_;
};
