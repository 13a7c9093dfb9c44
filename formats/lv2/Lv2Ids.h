// The LV2 build's permanent names: the plug-in, its UI, its state property and its presets. Hosts
// store them in their sessions, so none of them ever changes; a change of the ports that is not an
// addition needs a new plug-in URI. The minor version rises whenever ports are added (releases use
// even numbers).
#pragma once

#include <cstdint>

namespace lv2ids {

inline constexpr const char* kPluginUri = "urn:morvane:zelka";
inline constexpr const char* kUiUri = "urn:morvane:zelka#ui";
// The one state property: the whole sound (see Lv2StateChunk_c).
inline constexpr const char* kChunkUri = "urn:morvane:zelka#chunk";
// Factory preset n (1-based, two digits) is kPresetPrefix + "01" ...
inline constexpr const char* kPresetPrefix = "urn:morvane:zelka:preset:";
inline constexpr int kMinorVersion = 2;
inline constexpr int kMicroVersion = 0;

// The bundle's files.
inline constexpr const char* kBundleName = "Zelka.lv2";
inline constexpr const char* kDspBinary = "Zelka.so";
inline constexpr const char* kUiBinary = "Zelka_ui.so";

}  // namespace lv2ids
