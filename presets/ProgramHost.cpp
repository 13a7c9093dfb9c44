#include "presets/ProgramHost.h"

#include <cstdlib>
#include <vector>

#include "platform/LibraryFolder.h"
#include "platform/MessageBox.h"
#include "presets/Disk.h"
#include "presets/PresetList.h"

void ProgramHost_c::showMessage(const char* caption, const char* text) { platform::showError(caption, text); }

std::string ProgramHost_c::findPluginFolder(const std::string& libraryFolder, const std::string& dataHome) {
    std::vector<std::string> candidates = {libraryFolder};
    // Installed under a prefix: PREFIX/lib/vst/Zelka.so, PREFIX/lib/clap/Zelka.clap and
    // PREFIX/lib/lv2/Zelka.lv2/Zelka.so find PREFIX/share/zelka.
    std::string up = libraryFolder;
    for (int level = 0; level < 3 && !up.empty(); ++level) {
        up = Disk_c::folderOf(up);
        std::string share, zelka;
        if (!up.empty() && Disk_c::join(up, "share", share) && Disk_c::join(share, "zelka", zelka))
            candidates.push_back(zelka);
    }
    // Installed for one user without a bank beside the library: ~/.local/share/zelka.
    std::string user;
    if (!dataHome.empty() && Disk_c::join(dataHome, "zelka", user)) candidates.push_back(user);
    for (const std::string& folder : candidates) {
        std::string banks;
        if (Disk_c::join(folder, PresetList_c::kFactoryBanks, banks) && Disk_c::isFolder(banks)) return folder;
    }
    return libraryFolder;
}

std::string ProgramHost_c::pluginFolder() const {
    // The library does not move while it is loaded: the folder is looked for once per process.
    static const std::string folder = [] {
        const char* data = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        std::string dataHome = data != nullptr && *data != 0 ? data : "";
        if (dataHome.empty() && home != nullptr && *home != 0) dataHome = std::string(home) + "/.local/share";
        return findPluginFolder(platform::libraryFolder(), dataHome);
    }();
    return folder;
}
