// zelka-lv2-ttl: writes the LV2 bundle's Turtle files from the synth itself.
//
//   zelka-lv2-ttl OUT_DIR
//
// Makes a synth in this process as a host would (open, sample rate, block size, resume), so that it
// loads its factory bank and default program from "Zelka 3 Banks" beside this program (the build runs
// it from inside the bundle, so the programs it stores point at the bundle's own bank), and writes
// into OUT_DIR:
//   manifest.ttl   the plug-in, its UI and every factory preset
//   Zelka.ttl      the plug-in: features, ports (from the same port map the adapter serves), groups;
//                  each control port's default is its value in the default program as loaded at start
//   Zelka_ui.ttl   the X11 UI
//   presets.ttl    every factory program as a preset: its port values and its state (the adapter's
//                  state property: the port values and the synth's whole chunk with that program)
// The settings the synth reads and writes live in a temporary folder for the run, so the files never
// depend on the settings of whoever builds. Exit status 0 on success, 1 on any failure (with the
// reason on stderr), 2 on a wrong command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/lv2/Lv2PortMap.h"
#include "formats/lv2/Lv2StateChunk.h"
#include "presets/FxpFile.h"
#include "presets/FileList.h"
#include "shell/Zelka.h"
#include "tools/lv2-ttl/Lv2TtlWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr float kSampleRate = 48000.0f;
constexpr int kBlockSize = 512;

// The settings store of this run: a fresh folder, removed at the end.
class ScratchSettings_c {
public:
    ScratchSettings_c() {
        char pattern[] = "/tmp/zelka-lv2-ttl-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) root_ = made;
        if (root_.empty()) return;
        ::setenv("XDG_CONFIG_HOME", (root_ + "/user").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root_ + "/system").c_str(), 1);
    }
    ~ScratchSettings_c() {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    bool ok() const { return !root_.empty(); }

private:
    std::string root_;
};

bool writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "zelka-lv2-ttl: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

std::vector<float> portValues(Synth& synth, const Lv2PortMap_c& ports) {
    std::vector<float> values;
    for (const Lv2PortMap_c::Control_c& c : ports.controls())
        values.push_back(static_cast<float>(synth.getParameterPlain(c.info.index)));
    return values;
}

// Program `program` of the factory bank, chosen as a host chooses it (applied on the idle side).
bool choose(Synth& synth, int program) {
    {
        Synth::HostCallLock_c lock(synth);
        synth.selectProgram(program);
    }
    for (int tries = 0; tries < 2000; ++tries) {
        {
            Synth::HostCallLock_c lock(synth);
            synth.idle();
            if (synth.getCurrentProgram() == program) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int generate(const fs::path& outDir) {
    Lv2TtlWriter_c::Plugin_c plugin;
    std::vector<Lv2TtlWriter_c::Preset_c> presets;
    {
        Zelka_c synth;
        Lv2PortMap_c ports;
        {
            Synth::HostCallLock_c lock(synth);
            synth.open();
            synth.setSampleRate(kSampleRate);
            synth.setBlockSize(kBlockSize);
            synth.resume();
        }
        if (!synth.isOpened() || !ports.build(synth)) {
            std::fprintf(stderr, "zelka-lv2-ttl: the synth did not open\n");
            return 1;
        }
        const FileList_c* bank = synth.presetList().fileList(0);
        const int count = bank != nullptr ? bank->getCount() : 0;
        if (count == 0) {
            std::fprintf(stderr, "zelka-lv2-ttl: no factory bank beside this program (Zelka 3 Banks/ZelkaFREE)\n");
            return 1;
        }
        plugin.name = synth.config().productName;
        plugin.vendor = "Morvane";
        plugin.controls = ports.controls();
        plugin.defaults = portValues(synth, ports);
        for (int program = 0; program < count && program < synth.config().numPrograms; ++program) {
            if (!choose(synth, program)) {
                std::fprintf(stderr, "zelka-lv2-ttl: program %d did not load\n", program + 1);
                return 1;
            }
            Lv2TtlWriter_c::Preset_c preset;
            preset.number = program + 1;
            preset.label = bank->getEntryName(program);
            preset.values = portValues(synth, ports);
            std::vector<Lv2StateChunk_c::PortValue_c> seen;
            for (std::size_t c = 0; c < ports.controls().size(); ++c)
                seen.push_back({static_cast<std::uint32_t>(ports.controls()[c].info.index), preset.values[c]});
            // The program's own file, not the whole bank: choosing a factory preset keeps the user's
            // settings and MIDI learn, and a host that restores it where the same bank folder is shown
            // loads it as the program menu does.
            std::string path;
            std::vector<unsigned char> sound;
            if (bank->getEntryPath(program, path) &&
                FxpFile_c::read(path, sound, synth.config().acceptedIds) > 0)
                preset.state = Lv2StateChunk_c::encode(seen, sound.data(), sound.size(), true, program);
            if (preset.state.empty()) {
                std::fprintf(stderr, "zelka-lv2-ttl: program %d gave no chunk\n", program + 1);
                return 1;
            }
            presets.push_back(std::move(preset));
        }
        Synth::HostCallLock_c lock(synth);
        synth.suspend();
        synth.close();
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    const bool written = writeFile(outDir / "manifest.ttl", Lv2TtlWriter_c::manifest(presets)) &&
                         writeFile(outDir / "Zelka.ttl", Lv2TtlWriter_c::plugin(plugin)) &&
                         writeFile(outDir / "Zelka_ui.ttl", Lv2TtlWriter_c::ui()) &&
                         writeFile(outDir / "presets.ttl", Lv2TtlWriter_c::presets(plugin, presets));
    if (!written) return 1;
    std::printf("zelka-lv2-ttl: %zu control ports, %zu presets in %s\n", plugin.controls.size(), presets.size(),
                outDir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelka-lv2-ttl OUT_DIR\n");
        return 2;
    }
    ScratchSettings_c settings;
    if (!settings.ok()) {
        std::fprintf(stderr, "zelka-lv2-ttl: no temporary folder for the settings\n");
        return 1;
    }
    return generate(argv[1]);
}
