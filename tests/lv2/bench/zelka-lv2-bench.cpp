// zelka-lv2-bench: the LV2 build's render speed beside the VST 2.4 build's, through our lilv host and
// our VST host in one process, with the same load as `zelka-host bench`: an 8-note chord struck every
// 2 s, in blocks at a rate, the default program. Only the thread CPU time inside the plug-in's calls
// counts (LV2: run(), which also reads the events; VST: effProcessEvents and processReplacing). The
// two builds take turns, a few rounds each; the best round of each is printed.
//
//   zelka-lv2-bench [--seconds 60] [--block 512] [--rate 44100] [--rounds 3]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/TempSettingsFolder.h"
#include "tests/lv2/Lv2TestHost.h"

namespace {

constexpr int kVoices = 8;
const int kChord[kVoices] = {48, 52, 55, 60, 64, 67, 71, 72};

std::vector<lv2test::Event_c> load(double rate, double seconds) {
    std::vector<lv2test::Event_c> events{lv2test::Event_c::position(0, 120.0f, 0.0f)};
    const auto strike = static_cast<std::int64_t>(2.0 * rate);
    const auto total = static_cast<std::int64_t>(seconds * rate);
    for (std::int64_t at = 0; at < total; at += strike) {
        for (int n : kChord) events.push_back(lv2test::Event_c::midi(at, {0x90, static_cast<std::uint8_t>(n), 100}));
        for (int n : kChord)
            events.push_back(lv2test::Event_c::midi(at + strike * 9 / 10, {0x80, static_cast<std::uint8_t>(n), 0}));
    }
    return events;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60.0, rate = 44100.0;
    int block = 512, rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (option == "--block") block = std::atoi(argv[i + 1]);
        else if (option == "--rate") rate = std::atof(argv[i + 1]);
        else if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    }
    TempSettingsFolder settings;  // the user's settings stay out of it
    const auto events = load(rate, seconds);
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    std::int64_t best[2] = {INT64_MAX, INT64_MAX};
    float peaks[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
        lv2test::InstanceConfig_c config;
        config.sampleRate = rate;
        config.maxBlock = block;
        lv2test::Instance_c lv2(config);
        lv2test::VstInstance_c vst(rate, block);
        if (!lv2.ok() || !vst.ok()) {
            std::fprintf(stderr, "zelka-lv2-bench: a build did not load\n");
            return 1;
        }
        lv2.activate();
        peaks[0] = lv2.render(events, frames, block).peak();
        best[0] = std::min(best[0], lv2.runCpuNanoseconds());
        peaks[1] = vst.render(events, frames, block).peak();
        best[1] = std::min(best[1], vst.processCpuNanoseconds());
    }
    std::printf("load: %d-note chord struck every 2 s, %.1f s of audio, %d-sample blocks at %.0f Hz, best of %d\n",
                kVoices, seconds, block, rate, rounds);
    const char* names[2] = {"LV2 (build/lv2/Zelka.lv2)", "VST 2.4 (build/plugin/Zelka.so)"};
    for (int f = 0; f < 2; ++f) {
        const double cpu = static_cast<double>(best[f]) * 1e-9;
        std::printf("%-32s %.3f s CPU, %.1fx real time, %.2f ns per voice-sample, peak %.6f\n", names[f], cpu,
                    seconds / cpu, static_cast<double>(best[f]) / (static_cast<double>(frames) * kVoices), peaks[f]);
    }
    std::printf("LV2 / VST: %.3f\n", static_cast<double>(best[0]) / static_cast<double>(best[1]));
    return 0;
}
