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

    // Per-voice offsets (see Synth): the cutoff, the resonance, the main volume, the detune and the
    // rates of LFO 1 and 2 may be modulated on single voices; tuning, volume and brightness follow
    // note expressions. Audio thread (isVoiceModulatable: any thread).
    bool isVoiceModulatable(int index) const override;
    void resetVoiceOffsets(int voice) override;
    void setVoiceModulation(int voice, int index, double amount) override;
    void setVoiceExpression(int voice, VoiceExpression expression, double value) override;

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
    // What hosts set on each voice, kept apart so that each can change alone; the voice's offsets are
    // their sum (see applyVoiceOffsets). Audio thread.
    struct VoiceShape_c {
        float cutoff = 0.0f;      // log cutoff units
        float brightness = 0.0f;  // log cutoff units
        float resonance = 0.0f;
        float gain = 1.0f;
        float volume = 1.0f;
        float tuning = 0.0f;      // pitch units
        float detune = 0.0f;      // pitch units
        float lfoSpeed[2] = {0.0f, 0.0f};
    };
    static constexpr int kMaxShapedVoices = 64;
    void applyVoiceOffsets(int voice);

    std::unique_ptr<ZelkaAssembly_c> assembly_;
    VoiceShape_c voiceShapes_[kMaxShapedVoices];
};

