// The Zelka instrument: the synth with this instrument's configuration, modules and parameter table.
#pragma once

#include <memory>

#include "shell/Synth.h"

class ZelkaAssembly_c;

class Zelka_c : public Synth {
public:
    explicit Zelka_c(vst::HostCallback host);
    ~Zelka_c() override;

    static SynthConfig_c configuration();
    ZelkaAssembly_c* assembly() { return assembly_.get(); }

protected:
    bool openInstrument() override;            // UI thread
    void releaseInstrument() override;         // UI thread
    void renderInstruments(int frames) override;  // audio thread
    void bindOutputBuffers() override;         // audio thread
    void onBlockSizeChanged(int size) override;   // UI thread
    void updateTempoSync() override;
    void onModuleParameterChanged(int instrument, Part_c* module, int parameter) override;

private:
    std::unique_ptr<ZelkaAssembly_c> assembly_;
};

// Builds a plug-in object for a host; null when the host is too old or memory is short.
vst::AEffect* createEffectInstance(vst::HostCallback host);
