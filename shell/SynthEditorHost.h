// The synth as its editor sees it (EditorSynth_c), taken from the Synth that owns the editor.
//
// Threads: UI thread (every EditorSynth_c operation is called there).
#pragma once

#include "editor/EditorSynth.h"

class Synth;

class SynthEditorHost_c : public EditorSynth_c {
public:
    explicit SynthEditorHost_c(Synth& synth) : synth_(synth) {}

    bool resourcesReady() override;
    EntryDescription_c describeEntry(int entry) override;
    float getParameterValue(int entry) override;
    int getParameterInteger(int entry) override;
    std::string getParameterText(int entry) override;
    std::string getParameterUnit(int entry) override;
    void setParameterAutomated(int entry, float value) override;
    void nudgeParameter(int entry, int direction) override;
    void setParameterFromText(int entry, const char* text) override;
    void beginParameterEdit(int entry) override;
    void endParameterEdit(int entry) override;
    void notifyControllerAssignment(int entry) override;
    bool handleEditorAction(int action, int a, int b, void* data) override;
    void processIdleCommands() override;
    std::vector<std::string> presetListNames(bool folders) override;
    const void* dialogOwner() override;
    std::string presetFolder() override;
    bool requestWindowSize(int width, int height) override;

private:
    Synth& synth_;
};
