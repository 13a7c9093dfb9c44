// zelka_clap_bench: the CLAP build's render speed beside the VST 2.4 build's, measured the same way:
// one program, an 8-note chord struck every 2 s, fixed blocks; only the thread CPU time inside the
// plug-in's process call counts.
//
//   build/tests/zelka_clap_bench [--seconds 60] [--block 64] [--rate 48000] [--program 8]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/clap/ClapTestHost.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

// CPU time spent by the calling thread alone, in seconds, so time the process lets other threads
// or the scheduler take is not counted.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The benchmark settings: main overwrites the defaults from the command line, and both builds read
// the same instance.
struct Load {
    double seconds = 60.0;
    int block = 64;
    double rate = 48000.0;
    int program = 8;
    // The chord's keys, struck together at each strike.
    static constexpr int kKeys[8] = {48, 52, 55, 59, 60, 64, 67, 71};
    // The strike period in samples: at 48000 Hz this is 96000.
    int strikeEvery() const { return static_cast<int>(2.0 * rate); }
};

double benchVst(const Load& load, float& peak) {
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    if (plugin.load(ZELKA_PLUGIN_PATH) != LoadStatus::Ok) {
        std::fprintf(stderr, "VST: %s\n", plugin.error().c_str());
        return -1;
    }
    plugin.open();
    plugin.setSampleRate(static_cast<float>(load.rate));
    plugin.setBlockSize(load.block);
    plugin.resume();
    plugin.prepareAudio(load.block);
    plugin.selectProgram(load.program);
    // The length of the run in samples, e.g. 60 s at 48000 Hz gives 2,880,000, walked in steps of
    // one block.
    const long total = static_cast<long>(load.seconds * load.rate);
    double cpu = 0;
    for (long at = 0; at < total; at += load.block) {
        // at rounded down to a multiple of the period, so the test below holds only when the block
        // starts on that multiple. With 64-sample blocks at 48000 Hz, 96000 / 64 = 1500, so every
        // 1500th block opens with the chord at offset 0.
        const long strike = at / load.strikeEvery() * load.strikeEvery();
        if (strike >= at && strike < at + load.block) {
            // Note-offs go before the note-ons at the same offset, so each key is released and
            // struck again.
            for (int k : Load::kKeys) plugin.midi().noteOff(static_cast<int>(strike - at), 0, k);
            for (int k : Load::kKeys) plugin.midi().noteOn(static_cast<int>(strike - at), 0, k, 100);
        }
        // Only sending the MIDI and the process call are timed; the peak scan below stays outside.
        const double t0 = threadSeconds();
        plugin.sendMidi();
        plugin.processReplacing(load.block);
        cpu += threadSeconds() - t0;
        // The peak shows that sound came out. Only channel 0 is read, and peak is never reset
        // here, so it keeps its largest value across all rounds.
        for (int i = 0; i < load.block; ++i) peak = std::max(peak, std::fabs(plugin.outputs().channel(0)[i]));
    }
    plugin.unload();
    return cpu;
}

double benchClap(const Load& load, float& peak) {
    clap_test::ClapTestHost_c host;
    // -1 reports a failed start, as in benchVst.
    if (!host.create() || !host.activate(load.rate, static_cast<std::uint32_t>(load.block))) return -1;
    const auto* presets = host.extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
    const std::string key = std::to_string(load.program);
    // The program number, as text, names a preset kept inside the plug-in.
    presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, key.c_str());
    std::vector<float> left(static_cast<std::size_t>(load.block)), right(left.size());
    float* channels[2] = {left.data(), right.data()};
    clap::AudioBuffer buffer{};
    buffer.data32 = channels;
    buffer.channelCount = 2;
    clap_test::OutputList_c out;
    clap::Process p{};
    p.framesCount = static_cast<std::uint32_t>(load.block);
    p.audioOutputs = &buffer;
    p.audioOutputsCount = 1;
    // The same output list is reused for every block and emptied after each call.
    p.outEvents = out.list();
    const long total = static_cast<long>(load.seconds * load.rate);
    double cpu = 0;
    // The loop runs on the host's audio thread, so the thread clock is read on the thread that
    // does the processing.
    host.runOnAudio([&] {
        host.plugin()->startProcessing(host.plugin());
        int id = 0;
        for (long at = 0; at < total; at += load.block) {
            // A fresh input list for each block, so no event is delivered twice.
            clap_test::EventList_c in;
            const long strike = at / load.strikeEvery() * load.strikeEvery();
            if (strike >= at && strike < at + load.block) {
                const auto time = static_cast<std::uint32_t>(strike - at);
                for (int k : Load::kKeys) in.add(clap_test::EventList_c::note(clap::kEventNoteOff, time, k, 0.0));
                // CLAP velocities lie in 0..1, so 100 / 127 matches the VST run's MIDI velocity of
                // 100. Each note-on gets a new note id.
                for (int k : Load::kKeys) in.add(clap_test::EventList_c::note(clap::kEventNoteOn, time, k, 100 / 127.0, ++id));
            }
            p.inEvents = in.list();
            const double t0 = threadSeconds();
            host.plugin()->process(host.plugin(), &p);
            cpu += threadSeconds() - t0;
            out.clear();
            // Only the left channel is scanned, as the VST run scans channel 0.
            for (float x : left) peak = std::max(peak, std::fabs(x));
        }
        host.plugin()->stopProcessing(host.plugin());
    });
    host.destroy();
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    Load load;
    // Options come in name/value pairs. A lone last argument and unknown names are ignored, and
    // atof turns a non-numeric value into 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (option == "--seconds") load.seconds = value;
        else if (option == "--block") load.block = static_cast<int>(value);
        else if (option == "--rate") load.rate = value;
        else if (option == "--program") load.program = static_cast<int>(value);
    }
    // The program is printed counting from 1.
    std::printf("load: 8-note chord struck every 2 s, %.1f s of audio, %d-sample blocks at %.0f Hz, program %d\n",
                load.seconds, load.block, load.rate, load.program + 1);
    // Rounds in turn; the best of each build counts (other work on the machine only adds time).
    double bestVst = 1e30, bestClap = 1e30;
    float vstPeak = 0, clapPeak = 0;
    // Each build keeps its smallest time over five rounds.
    for (int round = 0; round < 5; ++round) {
        bestVst = std::min(bestVst, benchVst(load, vstPeak));
        bestClap = std::min(bestClap, benchClap(load, clapPeak));
    }
    // Eight keys sounding for the whole run: 8 × 60 × 48000 = 23,040,000 voice-samples at the
    // defaults.
    const double voiceSamples = 8.0 * load.seconds * load.rate;
    std::printf("VST 2.4:  %.3f s thread CPU (%.0fx real time, %.2f ns per voice-sample, peak %.4f)\n", bestVst,
                load.seconds / bestVst, 1e9 * bestVst / voiceSamples, vstPeak);
    std::printf("CLAP:     %.3f s thread CPU (%.0fx real time, %.2f ns per voice-sample, peak %.4f)\n", bestClap,
                load.seconds / bestClap, 1e9 * bestClap / voiceSamples, clapPeak);
    // Below 1, the CLAP build took less CPU time.
    std::printf("CLAP/VST: %.3f (best of 5 rounds each)\n", bestClap / bestVst);
    return 0;
}
