// The folder of the shared library this code is linked into. Any thread.
#pragma once

#include <string>

namespace platform {

// Absolute path of the library (or executable) that holds this code, e.g. "/home/u/.vst/Zelka.so".
std::string libraryPath();
// Its folder without the trailing '/', e.g. "/home/u/.vst".
std::string libraryFolder();

}  // namespace platform
