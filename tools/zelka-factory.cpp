// zelka-factory: compiles the factory bank, and plays a program source for listening.
//
//   zelka-factory SOURCE_DIR OUT_DIR
//       Compiles every *.zps of SOURCE_DIR into OUT_DIR as "NN Name.fxp" (NN: the program number from
//       the source's file name). Any error in any source ("file:line: message" on stderr) fails the
//       whole run and leaves OUT_DIR as it was. Files that an earlier run wrote and no source makes
//       any more are removed; other files in OUT_DIR are left alone.
//   zelka-factory --check SOURCE...
//       Compiles the sources and reports errors; writes nothing.
//   zelka-factory --render SOURCE OUT.wav [--notes 48,55,60,64] [--arp STEP] [--hold 1.5] [--tail 2]
//                 [--velocity 127] [--tempo 120]
//       Plays the compiled program into a stereo 32-bit float WAV file at 44100 Hz: the notes as a
//       chord held for --hold seconds, or with --arp one after another every STEP seconds (each held
//       for 80 % of the step, the sequence lasting --hold seconds), then --tail seconds of release.
//       Prints the peak and rms level.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/SynthCore.h"
#include "modules/ZelkaAssembly.h"
#include "presets/ChunkFormat.h"
#include "presets/FxpFile.h"
#include "presets/AssemblyProgramHost.h"
#include "presets/ProgramHost.h"
#include "presets/ProgramSource.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
// The files the last build wrote, kept in the bank folder (a folder scan lists only .fxp files).
constexpr const char* kWrittenList = ".zelka-factory-files";

void printErrors(const ProgramSource_c& source) {
    for (const std::string& e : source.errors()) std::fprintf(stderr, "%s\n", e.c_str());
}

std::vector<std::string> sourcesIn(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file() && e.path().extension() == ProgramSource_c::kExtension) paths.push_back(e.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct Compiled {
    ProgramSource_c source;
    std::vector<unsigned char> sound;
};

// Reads and compiles every source; false (after printing every error) when any failed or two
// programs share a number or a name.
bool compileAll(const std::vector<std::string>& paths, std::vector<std::unique_ptr<Compiled>>& out) {
    bool ok = true;
    std::map<int, std::string> numbers;
    std::map<std::string, std::string> names;
    for (const std::string& path : paths) {
        auto c = std::make_unique<Compiled>();
        c->source.readFile(path);
        if (!c->source.compile(c->sound)) {
            printErrors(c->source);
            ok = false;
            continue;
        }
        const auto number = numbers.emplace(c->source.number(), path);
        if (!number.second) {
            std::fprintf(stderr, "%s:1: program number %d is also used by %s\n", path.c_str(), c->source.number(),
                         number.first->second.c_str());
            ok = false;
        }
        const auto name = names.emplace(c->source.name(), path);
        if (!name.second) {
            std::fprintf(stderr, "%s:1: program name '%s' is also used by %s\n", path.c_str(), c->source.name().c_str(),
                         name.first->second.c_str());
            ok = false;
        }
        out.push_back(std::move(c));
    }
    return ok;
}

int buildBank(const std::string& sourceDir, const std::string& outDir) {
    const std::vector<std::string> paths = sourcesIn(sourceDir);
    if (paths.empty()) {
        std::fprintf(stderr, "zelka-factory: no %s sources in %s\n", ProgramSource_c::kExtension, sourceDir.c_str());
        return 1;
    }
    std::vector<std::unique_ptr<Compiled>> programs;
    if (!compileAll(paths, programs)) {
        std::fprintf(stderr, "zelka-factory: the factory bank was not written\n");
        return 1;
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    std::set<std::string> written;
    for (const auto& p : programs) {
        const std::string file = p->source.presetFileName();
        const std::string path = (fs::path(outDir) / file).string();
        if (!FxpFile_c::write(path, p->source.name().c_str(), p->sound.data(), static_cast<int>(p->sound.size()))) {
            std::fprintf(stderr, "zelka-factory: cannot write %s\n", path.c_str());
            return 1;
        }
        written.insert(file);
    }
    // Programs that were renamed or removed leave no stale file behind. Only files this tool wrote
    // before (its list in the folder) are removed: presets a user saved into the folder stay.
    const fs::path list = fs::path(outDir) / kWrittenList;
    if (std::ifstream before{list}) {
        std::string file;
        while (std::getline(before, file)) {
            if (!file.empty() && file.find('/') == std::string::npos && written.count(file) == 0)
                fs::remove(fs::path(outDir) / file, ec);
        }
    }
    std::ofstream after(list, std::ios::trunc);
    for (const std::string& file : written) after << file << '\n';
    std::printf("zelka-factory: %d programs in %s\n", static_cast<int>(programs.size()), outDir.c_str());
    return 0;
}

int check(const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<Compiled>> programs;
    const bool ok = compileAll(paths, programs);
    if (ok) std::printf("zelka-factory: %d programs compile\n", static_cast<int>(programs.size()));
    return ok ? 0 : 1;
}

// ---- Listening.


bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const std::uint32_t frames = static_cast<std::uint32_t>(left.size());
    const std::uint32_t dataBytes = frames * 8;
    auto u32 = [f](std::uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [f](std::uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(kRate);
    u32(kRate * 8);
    u16(8);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float s[2] = {left[i], right[i]};
        std::fwrite(s, sizeof(float), 2, f);
    }
    return std::fclose(f) == 0;
}

struct Event {
    int sample;
    std::uint8_t status, note, velocity;
};

int render(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "zelka-factory: --render SOURCE OUT.wav [options]\n");
        return 2;
    }
    std::vector<int> notes = {48, 55, 60, 64};
    double arp = 0.0, hold = 1.5, tail = 2.0, tempo = 120.0;
    int velocity = 127;
    for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
        const std::string& o = args[i];
        const std::string& v = args[i + 1];
        if (o == "--notes") {
            notes.clear();
            for (std::size_t at = 0; at < v.size();) {
                const std::size_t comma = v.find(',', at);
                notes.push_back(std::atoi(v.substr(at, comma - at).c_str()));
                at = comma == std::string::npos ? v.size() : comma + 1;
            }
        } else if (o == "--arp") {
            arp = std::atof(v.c_str());
        } else if (o == "--hold") {
            hold = std::atof(v.c_str());
        } else if (o == "--tail") {
            tail = std::atof(v.c_str());
        } else if (o == "--velocity") {
            velocity = std::clamp(std::atoi(v.c_str()), 1, 127);
        } else if (o == "--tempo") {
            tempo = std::atof(v.c_str());
        } else {
            std::fprintf(stderr, "zelka-factory: unknown option %s\n", o.c_str());
            return 2;
        }
    }

    ProgramSource_c source;
    std::vector<unsigned char> sound;
    source.readFile(args[0]);
    if (!source.compile(sound)) {
        printErrors(source);
        return 1;
    }
    SynthCore_c core{SynthCoreConfig_c{}};
    auto zelka = std::make_unique<ZelkaAssembly_c>();
    AssemblyProgramHost_c host(*zelka);
    ChunkFormat_c chunk(core, host);
    if (!zelka->assemble(core)) return 1;
    core.setModulesSampleRate(static_cast<float>(kRate));
    core.resumeModules();
    core.broadcastTempo(tempo);
    chunk.setNotifications(false);
    if (chunk.setInstrumentProgramData(0, sound.data(), static_cast<int>(sound.size())) <= 0) return 1;

    std::vector<Event> events;
    const int holdSamples = static_cast<int>(hold * kRate);
    if (arp > 0.0) {
        const int step = std::max(1, static_cast<int>(arp * kRate));
        for (int at = 0, k = 0; at < holdSamples; at += step, ++k) {
            const auto n = static_cast<std::uint8_t>(notes[static_cast<std::size_t>(k) % notes.size()]);
            events.push_back({at, 0x90, n, static_cast<std::uint8_t>(velocity)});
            events.push_back({at + step * 4 / 5, 0x80, n, 0});
        }
    } else {
        for (int n : notes) events.push_back({0, 0x90, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(velocity)});
        for (int n : notes) events.push_back({holdSamples, 0x80, static_cast<std::uint8_t>(n), 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.sample < b.sample; });

    const int total = holdSamples + static_cast<int>(tail * kRate);
    const int block = 256;
    std::vector<float> left(static_cast<std::size_t>(total) + block, 0.0f), right(left.size(), 0.0f);
    std::size_t next = 0;
    for (int at = 0; at < total; at += block) {
        while (next < events.size() && events[next].sample < at + block) {
            const std::uint8_t bytes[3] = {events[next].status, events[next].note, events[next].velocity};
            zelka->getInstrument().queueMidi(std::max(0, events[next].sample - at), bytes);
            ++next;
        }
        zelka->bindOutputs(&left[static_cast<std::size_t>(at)], &right[static_cast<std::size_t>(at)]);
        zelka->getInstrument().processBlock(block);
    }
    left.resize(static_cast<std::size_t>(total));
    right.resize(static_cast<std::size_t>(total));
    double sum = 0.0;
    float peak = 0.0f;
    for (int i = 0; i < total; ++i) {
        peak = std::max({peak, std::fabs(left[static_cast<std::size_t>(i)]), std::fabs(right[static_cast<std::size_t>(i)])});
        sum += static_cast<double>(left[static_cast<std::size_t>(i)]) * left[static_cast<std::size_t>(i)];
    }
    if (!writeWav(args[1], left, right)) {
        std::fprintf(stderr, "zelka-factory: cannot write %s\n", args[1].c_str());
        return 1;
    }
    std::printf("%s: peak %.3f, rms %.4f\n", source.name().c_str(), peak, std::sqrt(sum / std::max(1, total)));
    return 0;
}

void usage() {
    std::fprintf(stderr,
                 "usage: zelka-factory SOURCE_DIR OUT_DIR\n"
                 "       zelka-factory --check SOURCE...\n"
                 "       zelka-factory --render SOURCE OUT.wav [--notes 48,55,60,64] [--arp STEP] [--hold 1.5]\n"
                 "                     [--tail 2] [--velocity 127] [--tempo 120]\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        usage();
        return 2;
    }
    if (args[0] == "--check") return check(std::vector<std::string>(args.begin() + 1, args.end()));
    if (args[0] == "--render") return render(std::vector<std::string>(args.begin() + 1, args.end()));
    if (args.size() != 2 || args[0].rfind("--", 0) == 0) {
        usage();
        return 2;
    }
    return buildBank(args[0], args[1]);
}
