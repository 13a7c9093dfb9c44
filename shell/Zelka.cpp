#include "shell/Zelka.h"

#include <new>

SynthConfig_c Zelka_c::configuration() { return SynthConfig_c{}; }

Zelka_c::Zelka_c(vst::HostCallback host) : Synth(host, configuration()) {}

Zelka_c::~Zelka_c() = default;

// The process locale is left alone: a plug-in that changes it changes how the host writes its own
// numbers (in its project files, for one). Every text this plug-in formats is locale-independent.
vst::AEffect* createEffectInstance(vst::HostCallback host) {
    Zelka_c* synth = new (std::nothrow) Zelka_c(host);
    return synth ? synth->getAeffect() : nullptr;
}
