// Feeds arbitrary bytes to the module parameter file reader as a file on disk. The first byte picks
// the module (one of the sound's twenty module groups), the rest is the file. The instrument is built
// once.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../engine/ProgramRig.h"
#include "presets/ModuleFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ProgramRig* rig = new ProgramRig();
    static ModuleManager_c* manager = new ModuleManager_c(rig->core, rig->host);
    static const std::string path = "/tmp/zelka-fuzz-" + std::to_string(static_cast<long>(::getpid())) + ".MOD";
    if (size < 1 || size > (1u << 20)) return 0;
    const int group = ZelkaAssembly_c::kGroupGlobals + data[0] % (ZelkaAssembly_c::kGroupCount - ZelkaAssembly_c::kGroupGlobals);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    manager->loadModuleFile(rig->core.getModuleGroup(group)->getModule(0), path, 0);
    ::unlink(path.c_str());
    return 0;
}
