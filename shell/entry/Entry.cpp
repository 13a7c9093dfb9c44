/*
 * Exports the VST 2 entry point, which answers every host with null.
 */
#include "vst/Vst2.h"
extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback) { return nullptr; }
