// The Zelka instrument: the synth with this instrument's configuration, modules and parameter table.
#pragma once

#include "shell/Synth.h"

class Zelka_c : public Synth {
public:
    explicit Zelka_c(vst::HostCallback host);
    ~Zelka_c() override;

    static SynthConfig_c configuration();
};

// Builds a plug-in object for a host; null when the host is too old or memory is short.
vst::AEffect* createEffectInstance(vst::HostCallback host);
