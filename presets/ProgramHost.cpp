#include "presets/ProgramHost.h"

#include "platform/LibraryFolder.h"
#include "platform/MessageBox.h"

void ProgramHost_c::showMessage(const char* caption, const char* text) { platform::showError(caption, text); }

std::string ProgramHost_c::pluginFolder() const { return platform::libraryFolder(); }
