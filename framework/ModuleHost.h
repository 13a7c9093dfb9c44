// What a module needs from its owner. The plug-in's Synth implements it; the engine library knows
// only this interface, so it never depends on the VST shell.
#pragma once

class Part_c;
class AudioPatchBay_c;
class NoteFreqTable_c;

class ModuleHost_c {
public:
    virtual ~ModuleHost_c() = default;

    // A parameter of module's kind changed in set (index -1: all of them). The owner calls
    // parametersChanged(1, set, index) on every instance of that kind (every module sharing module's
    // parameter set) whose current set is set. UI/host thread.
    virtual void moduleParameterChanged(Part_c* module, int set, int index) = 0;

    // Note start of a module that routes per set: give it the outputs of the first conditional route
    // of the patch bay that holds for set (AudioPatchBay_c::routeModule). Audio thread; no allocation.
    virtual void routeModuleOutputs(Part_c* module, int set) = 0;

    // The owner's audio patch bay and tuning table (null when there are none). Any thread.
    virtual AudioPatchBay_c* getAudioPatchBay() = 0;
    virtual NoteFreqTable_c* getTuningTable() = 0;
};
