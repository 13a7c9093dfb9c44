// The Zelka instrument: the synth with this instrument's configuration, modules and parameter table.
#pragma once

#include <memory>

#include "shell/Synth.h"

class ZelkaAssembly_c;

class Zelka_c : public Synth {
public:
    Zelka_c();
    ~Zelka_c() override;

    static constexpr int kRandomizeAction = 50;  // editor action: a random variation of the sound

    static SynthConfig_c configuration();
    ZelkaAssembly_c* assembly() { return assembly_.get(); }

    // Randomize: the sound's main entries move by up to "Generation Range" percent, or take a fresh
    // random value; then the whole sound is announced as changed. -1 = the current instrument. UI thread.
    void randomize(int instrument);
    // For the editor's amount display of matrix slot `slot` (0..2) whose destination entries start at
    // firstEntry: 48 when the slot (through "Matrix Depth" destinations) ends on a pitch, else 0.
    int modulationDisplayRange(int firstEntry, int slot);

protected:
    bool openInstrument() override;            // UI thread
    void releaseInstrument() override;         // UI thread
    void renderInstruments(int frames, bool lastPart) override;  // audio thread
    int maxRenderFrames() const override;                         // any thread
    void bindOutputBuffers() override;         // audio thread
    void onBlockSizeChanged(int size) override;   // UI thread
    void updateTempoSync() override;
    void onModuleParameterChanged(int instrument, Part_c* module, int parameter) override;
    void onSoundLoaded(int instrument) override;              // UI thread
    bool defineParameterTable() override;                       // UI thread, open
    void parameterGroup(int entry, std::string& symbol, std::string& name) const override;  // any thread
    void initInstrumentDefaults(int instrument) override;       // UI thread
    void setupDefaultControllers() override;                     // UI thread, resume: the 55 factory controllers
    bool handleEditorAction(int action, int instrument, int value, void* data) override;  // UI thread

private:
    std::unique_ptr<ZelkaAssembly_c> assembly_;
};

