// Feeds arbitrary text to the TUN reader over the equal table: every entry must stay a positive finite
// frequency and the scale analysis must give sane numbers. Small inputs also go through the file
// reader, which must agree with the in-memory reader.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/TunTable.h"

namespace {

std::string folder;

void cleanUp() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

const std::string& tunPath() {
    static std::string path;
    if (path.empty()) {
        char pattern[] = "/tmp/zelka-fuzz-tun-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) std::abort();
        folder = made;
        std::atexit(cleanUp);
        path = folder + "/input.tun";
    }
    return path;
}

void check(const float* f) {
    for (int n = 0; n < tun::kTableSize; ++n) {
        if (!std::isfinite(f[n]) || !(f[n] > 0.0f)) std::abort();
    }
    const tun::Analysis a = tun::analyze(f);
    if (a.notesPerOctave < 1 || a.notesPerOctave > 66 || !std::isfinite(a.semitoneScale)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    float fromText[tun::kTableSize];
    tun::buildEqual(fromText);
    const bool textOk = tun::loadText(reinterpret_cast<const char*>(data), size, fromText);
    check(fromText);

    if (size <= 4096) {
        std::FILE* f = std::fopen(tunPath().c_str(), "wb");
        if (f == nullptr) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        float fromFile[tun::kTableSize];
        tun::buildEqual(fromFile);
        const bool fileOk = tun::loadFile(tunPath().c_str(), fromFile);
        if (fileOk != textOk || std::memcmp(fromFile, fromText, sizeof fromText) != 0) std::abort();
    }
    return 0;
}
