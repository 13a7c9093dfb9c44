// The library's only exports. Hosts look up VSTPluginMain first, older ones main.
#include "formats/vst2/Vst2Plugin.h"

namespace {

vst::AEffect* entry(vst::HostCallback host) {
    if (host == nullptr) return nullptr;
    if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    return createZelkaEffect(host);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback host) {
    return entry(host);
}

// "main" cannot be declared as a C++ function of this type, so it gets its symbol name from asm.
extern "C" __attribute__((visibility("default"))) vst::AEffect* zelkaLegacyMain(vst::HostCallback host) asm("main");
extern "C" vst::AEffect* zelkaLegacyMain(vst::HostCallback host) { return entry(host); }
