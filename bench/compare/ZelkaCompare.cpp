// Side by side with another instrument in one process: both plug-ins hold the same retriggered chord
// (eight notes struck every two seconds, as zelka-host bench plays it) in blocks of a chosen size,
// alternately for several rounds, and the thread CPU time of each round is taken. Prints each
// round and the medians: ns per voice-sample of each and how many times faster Zelka is.
//
//   zelka_compare [--block 512] [--rate 44100] [--seconds 10] [--rounds 5] [--voices 8]
//                 [--program N | --zps FILE] [--zelka PATH] [--other PATH]
//
// --program selects Zelka's factory program N (0 is "01 Round Bass", the default), --zps loads a
// program source (e.g. tests/engine/golden/99-Every-Block.zps). The other plug-in plays its own
// default patch (--other none: Zelka alone, e.g. under a profiler). Each instance is idled and played for two seconds before anything is timed (a
// fresh Zelka scans its bank first). UI and audio calls all run on the calling thread.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "presets/ProgramSource.h"
#include "tools/host/InstrumentBench.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

struct Options {
    int block = 512;
    double rate = 44100.0;
    double seconds = 10.0;
    int rounds = 5;
    int voices = 8;
    int program = -1;
    std::string zps;
    std::string zelka = ZELKA_PLUGIN_PATH;
    std::string other = "/usr/lib/vst/amsynth_vst.so";
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One instrument playing the chord; play() renders the next frames of the pattern.
class Player {
public:
    Player(const std::string& path, const Options& o) : options_(o), plugin_(host_), notes_(InstrumentBench_c::chordNotes(o.voices)) {
        if (plugin_.load(path) != LoadStatus::Ok) {
            error_ = plugin_.error();
            return;
        }
        plugin_.open();
        plugin_.setSampleRate(static_cast<float>(o.rate));
        plugin_.setBlockSize(o.block);
        plugin_.resume();
        plugin_.prepareAudio(o.block);
        host_.config().transportPlaying = true;
        host_.setSamplePosition(0.0);
        period_ = static_cast<long long>(2.0 * o.rate);
        held_ = static_cast<long long>(1.95 * o.rate);
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    LoadedPlugin_c& plugin() { return plugin_; }

    void settle() {
        for (int i = 0; i < 20; ++i) {
            plugin_.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        play(static_cast<long long>(2.0 * options_.rate));
    }

    void play(long long frames) {
        const long long end = position_ + frames;
        MidiEventList_c& midi = plugin_.midi();
        while (position_ < end) {
            const int n = static_cast<int>(std::min<long long>(options_.block, end - position_));
            const long long start = position_ / period_ * period_;
            bool events = false;
            for (long long s = start; s < position_ + n; s += period_) {
                if (s >= position_) {
                    for (int note : notes_) midi.noteOn(static_cast<int>(s - position_), 0, note, 100);
                    events = true;
                }
                const long long release = s + held_;
                if (release >= position_ && release < position_ + n) {
                    for (int note : notes_) midi.noteOff(static_cast<int>(release - position_), 0, note);
                    events = true;
                }
            }
            if (events) plugin_.sendMidi();
            plugin_.processReplacing(n);
            position_ += n;
        }
    }

    // Thread CPU seconds for `frames` of the pattern.
    double timed(long long frames) {
        const double begin = threadSeconds();
        play(frames);
        return threadSeconds() - begin;
    }

private:
    Options options_;
    VstHost_c host_;
    LoadedPlugin_c plugin_;
    std::vector<int> notes_;
    std::string error_;
    long long position_ = 0;
    long long period_ = 88200;
    long long held_ = 85995;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 != 0 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (v == nullptr) return false;
        if (a == "--block") o.block = std::atoi(v);
        else if (a == "--rate") o.rate = std::atof(v);
        else if (a == "--seconds") o.seconds = std::atof(v);
        else if (a == "--rounds") o.rounds = std::atoi(v);
        else if (a == "--voices") o.voices = std::atoi(v);
        else if (a == "--program") o.program = std::atoi(v);
        else if (a == "--zps") o.zps = v;
        else if (a == "--zelka") o.zelka = v;
        else if (a == "--other") o.other = v;
        else return false;
        ++i;
    }
    return o.block >= 1 && o.block <= 8192 && o.rate >= 8000.0 && o.seconds > 0.0 && o.rounds >= 1 && o.voices >= 1 &&
           o.voices <= 16;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: zelka_compare [--block N] [--rate R] [--seconds S] [--rounds K] [--voices V]\n"
                     "                     [--program N | --zps FILE] [--zelka PATH] [--other PATH]\n");
        return 1;
    }
    // --other none: Zelka alone (for a profiler).
    const bool alone = o.other == "none";
    Player zelka(o.zelka, o);
    std::unique_ptr<Player> otherPlayer(alone ? nullptr : new Player(o.other, o));
    if (!zelka.ok() || (otherPlayer && !otherPlayer->ok())) {
        std::fprintf(stderr, "cannot load: %s%s\n", zelka.error().c_str(), otherPlayer ? otherPlayer->error().c_str() : "");
        return 2;
    }
    if (o.program >= 0) {
        zelka.plugin().setProgram(o.program);
        zelka.plugin().idle();
    }
    if (!o.zps.empty()) {
        ProgramSource_c source;
        std::vector<unsigned char> sound;
        if (!source.readFile(o.zps) || !source.compile(sound)) {
            for (const std::string& e : source.errors()) std::fprintf(stderr, "%s\n", e.c_str());
            return 3;
        }
        zelka.plugin().setChunk(sound, true);
    }
    zelka.settle();
    if (alone) {
        const double t = zelka.timed(static_cast<long long>(o.seconds * o.rate));
        std::printf("zelka alone: %.2f ns per voice-sample\n", t * 1e9 / (o.seconds * o.rate * o.voices));
        return 0;
    }
    Player& other = *otherPlayer;
    other.settle();

    const long long frames = static_cast<long long>(o.seconds * o.rate);
    const double voiceSamples = static_cast<double>(frames) * o.voices;
    std::vector<double> zs, os, ratios;
    std::printf("block %d, %.0f Hz, %d voices, %.1f s per round; ns per voice-sample (thread CPU time)\n", o.block,
                o.rate, o.voices, o.seconds);
    for (int r = 0; r < o.rounds; ++r) {
        double tz = 0.0, to = 0.0;
        if (r % 2 == 0) {
            tz = zelka.timed(frames);
            to = other.timed(frames);
        } else {
            to = other.timed(frames);
            tz = zelka.timed(frames);
        }
        zs.push_back(tz * 1e9 / voiceSamples);
        os.push_back(to * 1e9 / voiceSamples);
        ratios.push_back(to / tz);
        std::printf("round %d: zelka %6.2f  other %7.2f  ratio %5.2f\n", r + 1, zs.back(), os.back(), ratios.back());
        std::fflush(stdout);
    }
    std::printf("median:  zelka %6.2f  other %7.2f  ratio %5.2f  (median of the rounds' ratios)\n", median(zs),
                median(os), median(ratios));
    return 0;
}
