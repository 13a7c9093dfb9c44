// Feeds arbitrary bytes to the settings file reader and the hexadecimal value decoding: the input is
// used as the whole settings file, then the system-settings value is read back as hex, and the input
// is also decoded directly as hex text.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/SettingsStore.h"
#include "settings/SettingsAccess.h"

namespace {

std::string settingsFile;
std::string rootFolder;

void cleanUp() {
    std::error_code ec;
    std::filesystem::remove_all(rootFolder, ec);
}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    char pattern[] = "/tmp/zelka-fuzz-hex-XXXXXX";
    const char* root = ::mkdtemp(pattern);
    if (root == nullptr) std::abort();
    rootFolder = root;
    std::atexit(cleanUp);
    ::setenv("XDG_CONFIG_HOME", root, 1);
    ::setenv("XDG_CONFIG_DIRS", (std::string(root) + "/none").c_str(), 1);
    settingsFile = SettingsStore_c::morvane().userFile();
    std::string folder = std::string(root) + "/Morvane";
    ::mkdir(folder.c_str(), 0700);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setUp();

    // Direct decoding: one byte per pair of characters, nothing more.
    std::vector<std::uint8_t> bytes;
    decodeHexText(reinterpret_cast<const char*>(data), size, bytes);
    if (bytes.size() != size / 2) std::abort();
    std::vector<char> text;
    encodeHexText(bytes.data(), static_cast<int>(bytes.size()), text);
    std::vector<std::uint8_t> again;
    decodeHexText(text.data(), text.size() - 1, again);
    if (again != bytes) std::abort();

    // Through the file: the input is the whole settings file.
    FILE* f = std::fopen(settingsFile.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<std::uint8_t> block;
    if (readHexSetting("ZelkaSysGlo", block)) {
        if (block.size() > static_cast<std::size_t>(kMaxHexSettingChars) / 2) std::abort();
    } else if (!block.empty()) {
        std::abort();
    }
    char small[8];
    readSetting("ZelkaSysGlo", small, sizeof small);
    if (std::strlen(small) >= sizeof small) std::abort();
    return 0;
}
