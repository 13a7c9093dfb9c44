// Feeds arbitrary bytes to the preset file reader as a file on disk: the header checks, the bounded
// read of the announced chunk, then the sound is loaded into a complete instrument (built once).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../engine/ProgramRig.h"
#include "presets/FxpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ProgramRig* rig = new ProgramRig();
    static const std::string path = "/tmp/zelka-fuzz-" + std::to_string(static_cast<long>(::getpid())) + ".fxp";
    if (size > (1u << 20)) return 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::vector<unsigned char> sound;
    const int n = FxpFile_c::read(path, sound);
    // A sound is never longer than the file has bytes after the header.
    if (n < 0 || static_cast<std::size_t>(n) != sound.size() || (n > 0 && static_cast<std::size_t>(n) + 60 > size))
        __builtin_trap();
    if (n > 0) rig->chunk.setInstrumentProgramData(0, sound.data(), n);
    rig->core.idle.clear();
    ::unlink(path.c_str());
    return 0;
}
