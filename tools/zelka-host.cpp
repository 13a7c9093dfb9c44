// zelka-host: a small command-line VST 2.4 host for checking and driving plug-ins.
//
//   zelka-host [options] info PLUGIN
//   zelka-host [options] render PLUGIN --midi IN.mid --out OUT.wav [--rate 44100] [--block 512] [--tail 2]
//                                [--set ENTRY=VALUE ...] [--program N] [--fxp FILE]
//   zelka-host [options] bench PLUGIN [--seconds 60] [--voices 8] [--block 512] [--rate 44100] [--program P]
//   zelka-host [options] chunk-save PLUGIN --out FILE [--preset]
//   zelka-host [options] chunk-load PLUGIN --in FILE [--preset] [--raw] [--param N ...]
//   zelka-host [options] editor PLUGIN [--shot FILE.png] [--page back] [--set ENTRY=VALUE ...] [--seconds N]
//                                [--host ardour|reaper|juce|bitwig|noidle|plain] [--click X,Y ...] [--cpu]
//
// Each command is one row of the command table below; a new command (render, bench, chunk-save,
// chunk-load, ...) is a handler and a row.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/host/AudioThread.h"
#include "tools/host/ChunkFile.h"
#include "tools/host/CpuUsage.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/HostBehaviour.h"
#include "tools/host/InfoReport.h"
#include "tools/host/InstrumentBench.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/MidiFile.h"
#include "tools/host/MidiRenderer.h"
#include "tools/host/VstHost.h"
#include "tools/host/VstPresetFile.h"
#include "tools/host/WavWriter.h"
#include "tools/host/WindowProbe.h"

namespace {

// Parses global host options and a command name, then hands the remaining words to the handler
// found by name in the kCommands table. Each handler checks its own options through CommandOptions
// and the number helpers before it loads the plug-in. It then drives a LoadedPlugin_c through one
// job: reporting its identity, rendering a MIDI file to WAV, timing a chord, saving or loading
// state chunks, or opening its editor with an audio thread running. The global options change the
// shared VstHost_c configuration, so they must come before the command, which loads the plug-in
// afterwards. Every failure prints one line prefixed "zelka-host:" on stderr and returns an
// ExitCode value, which becomes the process's exit status.
enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,
    kExitCannotLoad = 2,  // missing file or refused by the loader
    kExitNoEntry = 3,     // no VSTPluginMain / main
    kExitNoEffect = 4,    // null AEffect or a record without the magic
    kExitBadMidi = 5,     // MIDI file missing, unreadable or malformed
    kExitOutput = 6,      // the output file cannot be written
    kExitCannotRun = 7,   // the plug-in cannot render (no outputs, no processReplacing)
    kExitBadInput = 8,    // a preset or chunk file missing, unreadable or malformed
    kExitNoEditor = 9,    // the plug-in has no editor, or it cannot be opened (no X server, refused)
};

// One row of kCommands: the name main matches against the command word, the synopsis and summary
// printUsage prints, and the handler that receives every word after the command name.
struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    int (*run)(VstHost_c& host, const std::vector<std::string>& arguments);
};

// Maps a loader result onto the exit status; outcomes with the same remedy share a code, and a
// value outside the listed cases falls through to kExitCannotLoad.
int exitCodeFor(LoadStatus status) {
    switch (status) {
        case LoadStatus::Ok: return kExitOk;
        case LoadStatus::FileMissing:
        case LoadStatus::OpenFailed:
        case LoadStatus::AlreadyLoaded: return kExitCannotLoad;
        case LoadStatus::NoEntryPoint: return kExitNoEntry;
        case LoadStatus::NullEffect:
        case LoadStatus::BadMagic: return kExitNoEffect;
    }
    return kExitCannotLoad;
}

// Loads the plug-in named by the command's first argument; prints why when it fails.
int loadPlugin(LoadedPlugin_c& plugin, const std::string& path) {
    const LoadStatus status = plugin.load(path);
    if (status != LoadStatus::Ok) {
        std::fprintf(stderr, "zelka-host: %s\n", plugin.error().c_str());
        return exitCodeFor(status);
    }
    return kExitOk;
}

// Loads the plug-in, writes InfoReport_c's report to stdout and unloads it; any extra word is a
// usage error rather than being ignored.
int runInfo(VstHost_c& host, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "zelka-host: info takes one argument, the plug-in file\n");
        return kExitUsage;
    }
    LoadedPlugin_c plugin(host);
    const int loaded = loadPlugin(plugin, arguments[0]);
    if (loaded != kExitOk) return loaded;
    InfoReport_c::write(plugin, stdout);
    std::fflush(stdout);
    plugin.unload();
    return kExitOk;
}

// Accepts a base-10 integer only when strtol consumes the whole text: "12" gives 12, while "12x"
// and the empty string fail. Leading whitespace and a sign are accepted, because strtol skips and
// reads them.
bool parseNumber(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

// Same whole-text rule for a real number, with infinities and NaN refused by isfinite: "1e3" gives
// 1000, while "inf" and "0.5s" fail.
bool parseReal(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// Converts a linear level to dBFS, e.g. 0.5 gives about -6.0 and 1.0 gives 0. Zero or a negative
// level gives the sentinel -999 instead of log10's minus infinity.
double decibels(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -999.0; }

// The options after a command's plug-in argument: "--name value" pairs; a name listed in `multi`
// takes every following word up to the next option.
struct CommandOptions {
    // Every option in the order given, with the name repeated once per value. A single-value
    // option given twice appears twice, and the handlers' loops let the later one win.
    std::vector<std::pair<std::string, std::string>> values;
    // Set by parse when it returns false; the caller prefixes it with the command name.
    std::string error;

    // Walks from index `from` (the word after the plug-in path) and stops at the first unknown
    // name or missing value. Example: "--set 1=0.5 2=0.25 --out a.wav" gives (--set,1=0.5),
    // (--set,2=0.25), (--out,a.wav). Switches without a value must be removed with takeSwitch
    // first, or they are reported here.
    bool parse(const std::vector<std::string>& arguments, std::size_t from, const std::vector<std::string>& known,
               const std::vector<std::string>& multi) {
        for (std::size_t i = from; i < arguments.size(); ++i) {
            const std::string& name = arguments[i];
            bool isKnown = false;
            for (const std::string& k : known) isKnown = isKnown || k == name;
            if (!isKnown) {
                error = "unknown option or extra argument \"" + name + "\"";
                return false;
            }
            // A following word that starts with "--" counts as no value, so "--out --midi x" fails
            // while "-1" would be taken as a value; rfind at position 0 only tests the prefix.
            if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0) {
                error = name + " needs a value";
                return false;
            }
            values.emplace_back(name, arguments[++i]);
            const bool takesMore = std::find(multi.begin(), multi.end(), name) != multi.end();
            // Only names in `multi` swallow the extra words; after any other option a stray word
            // becomes the next "name" and fails as unknown.
            while (takesMore && i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) {
                values.emplace_back(name, arguments[++i]);
            }
        }
        return true;
    }
};

// Reads "--name value" as a number in [low, high]; false with a message when it is not one.
bool numberOption(const std::string& name, const std::string& text, double low, double high, double& value) {
    // Used for non-integer options such as --tail and --seconds. The bounds are inclusive and
    // printed with %g, so "--tail 700" reports "expected a number from 0 to 600".
    if (!parseReal(text, value) || value < low || value > high) {
        std::fprintf(stderr, "zelka-host: %s %s: expected a number from %g to %g\n", name.c_str(), text.c_str(), low,
                     high);
        return false;
    }
    return true;
}

// Reads "--name value" as a whole number in [low, high]; false with a message when it is not one.
bool wholeNumberOption(const std::string& name, const std::string& text, long low, long high, int& value) {
    // Parsed as a real rather than with strtol, so "1e3" is accepted as 1000 while "2.5" fails the
    // floor test. The range is checked on the double before the cast, so the int conversion only
    // sees values in [low, high].
    double number = 0.0;
    if (!parseReal(text, number) || number < static_cast<double>(low) || number > static_cast<double>(high) ||
        number != std::floor(number)) {
        std::fprintf(stderr, "zelka-host: %s %s: expected a number from %ld to %ld (a whole number)\n", name.c_str(),
                     text.c_str(), low, high);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// "ENTRY=VALUE": a parameter index and a normalized value.
bool parseSetting(const std::string& text, std::pair<int, float>& setting) {
    // Splits at the first '=': "3=0.75" gives {3, 0.75f}, while "3", "=0.5", "-1=0.5" and "3=1.5"
    // are refused. The index gets only a loose upper bound here, because the real parameter count
    // is known only after loading (settingsExist).
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    long index = 0;
    double value = 0.0;
    if (!parseNumber(text.substr(0, equals).c_str(), index) || index < 0 || index > 1000000) return false;
    if (!parseReal(text.substr(equals + 1), value) || value < 0.0 || value > 1.0) return false;
    setting = {static_cast<int>(index), static_cast<float>(value)};
    return true;
}

// "--set ENTRY=VALUE" added to `settings`; false with a message when it is not one.
bool settingOption(const std::string& value, std::vector<std::pair<int, float>>& settings) {
    std::pair<int, float> setting;
    if (!parseSetting(value, setting)) {
        std::fprintf(stderr, "zelka-host: --set %s: expected ENTRY=VALUE (a parameter index and a value 0..1)\n",
                     value.c_str());
        return false;
    }
    settings.push_back(setting);
    return true;
}

// True when every "--set ENTRY=VALUE" names one of the plug-in's parameters; otherwise false with a
// message naming the first one that does not.
bool settingsExist(const vst::AEffect* effect, const std::vector<std::pair<int, float>>& settings) {
    // Runs after loading, because numParams comes from the effect. parseSetting already made the
    // indices non-negative, so only the upper end is checked. With numParams 0 the message reads
    // "(0..-1)".
    for (const auto& [index, value] : settings) {
        if (index >= effect->numParams) {
            std::fprintf(stderr, "zelka-host: --set %d=%g: the plug-in has %d parameters (0..%d)\n", index, value,
                         effect->numParams, effect->numParams - 1);
            return false;
        }
    }
    return true;
}

// True when "--program P" (P >= 0) names one of the plug-in's programs, or none was asked for;
// otherwise false with a message.
bool programExists(int program, int programs) {
    // A request for no program is a negative number, and that is always below a non-negative
    // count. Examples: -1 with 0 programs passes; 0 with 0 programs fails with the "no programs"
    // message; 8 with 8 programs fails, since programs are numbered from 0.
    if (program < programs) return true;
    if (programs > 0) {
        std::fprintf(stderr, "zelka-host: --program %d: the plug-in has %d programs (0..%d)\n", program, programs,
                     programs - 1);
    } else {
        std::fprintf(stderr, "zelka-host: --program %d: the plug-in has no programs\n", program);
    }
    return false;
}

// A progress line on a terminal, for renders that take a while; nothing when stderr is not one.
class ProgressLine {
public:
    // Decides once, at construction, whether stderr is a terminal; the start time also anchors the
    // half-second quiet period.
    ProgressLine() : enabled_(isatty(fileno(stderr)) != 0), start_(Clock::now()), last_(start_) {}
    // Also clears the line on destruction, so an early return does not leave the cursor after a
    // half-written progress line.
    ~ProgressLine() { finish(); }

    // `done` and `total` are frame counts, and `rate` turns them into seconds: 88200 of 441000 at
    // 44100 prints "rendering 2.0 s of 10.0 s ( 20%)". A zero total shows 100 %.
    void update(long long done, long long total, double rate) {
        if (!enabled_) return;
        const Clock::time_point now = Clock::now();
        // Quiet for the first half second (short renders show nothing), then five times a second.
        if (now - start_ < std::chrono::milliseconds(500) || (shown_ && now - last_ < std::chrono::milliseconds(200))) return;
        last_ = now;
        shown_ = true;
        const double percent = total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0;
        std::fprintf(stderr, "\rrendering %.1f s of %.1f s (%3.0f%%)", static_cast<double>(done) / rate,
                     static_cast<double>(total) / rate, percent);
        std::fflush(stderr);
    }

    // Overwrites the line with 60 spaces between carriage returns, so the next output starts on a
    // blank line at column 0. It does nothing when no line is shown, so calling it twice is
    // harmless.
    void finish() {
        if (!shown_) return;
        std::fprintf(stderr, "\r%60s\r", "");
        std::fflush(stderr);
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    // Whether a progress line is on screen; the 200 ms throttle applies only once something has
    // been shown.
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

int runRender(VstHost_c& host, const std::vector<std::string>& arguments) {
    // The plug-in path must come first; a leading option means it was left out.
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "zelka-host: render takes the plug-in file first, then --midi IN.mid --out OUT.wav\n");
        return kExitUsage;
    }
    CommandOptions options;
    if (!options.parse(arguments, 1, {"--midi", "--out", "--rate", "--block", "--tail", "--set", "--program", "--fxp"},
                       {"--set"})) {
        std::fprintf(stderr, "zelka-host: render: %s\n", options.error.c_str());
        return kExitUsage;
    }
    std::string midiPath;
    std::string outPath;
    RenderSettings_c settings;
    // Applied in order, so for single-value options the last occurrence wins, while each --set
    // adds one more parameter.
    for (const auto& [name, value] : options.values) {
        double number = 0.0;
        if (name == "--midi") {
            midiPath = value;
        } else if (name == "--out") {
            outPath = value;
        } else if (name == "--rate") {
            int rate = 0;
            if (!wholeNumberOption(name, value, 8000, 384000, rate)) return kExitUsage;
            settings.sampleRate = rate;
        } else if (name == "--block") {
            if (!wholeNumberOption(name, value, 1, RenderSettings_c::kMaxBlockSize, settings.blockSize)) return kExitUsage;
        } else if (name == "--tail") {
            if (!numberOption(name, value, 0, 600, number)) return kExitUsage;
            settings.tailSeconds = number;
        } else if (name == "--set") {
            if (!settingOption(value, settings.parameters)) return kExitUsage;
        } else if (name == "--program") {
            // Render accepts program numbers 0..127 here and checks them against the plug-in's own
            // count after loading.
            if (!wholeNumberOption(name, value, 0, 127, settings.program)) return kExitUsage;
        } else if (name == "--fxp") {
            std::string error;
            std::string programName;
            // The program file is read before any plug-in is loaded, so an unreadable or malformed
            // file fails with kExitBadInput without loading anything.
            if (!ChunkFile_c::readFxp(value, settings.presetChunk, programName, error)) {
                std::fprintf(stderr, "zelka-host: --fxp %s\n", error.c_str());
                return kExitBadInput;
            }
        }
    }
    // Checked after the loop because the options may come in any order.
    if (midiPath.empty() || outPath.empty()) {
        std::fprintf(stderr, "zelka-host: render needs --midi IN.mid and --out OUT.wav\n");
        return kExitUsage;
    }

    // The MIDI file is read and its length checked before the plug-in is loaded, so an unusable
    // song never starts the plug-in.
    MidiFile_c song;
    if (!song.load(midiPath)) {
        std::fprintf(stderr, "zelka-host: %s: %s\n", midiPath.c_str(), song.error().c_str());
        return kExitBadMidi;
    }
    const long long frames = MidiRenderer_c::songFrames(song, settings);
    // The limit is in seconds, so the frame bound scales with the rate: the song's frames are
    // compared against kMaxSeconds times the sample rate.
    if (static_cast<double>(frames) > RenderSettings_c::kMaxSeconds * settings.sampleRate) {
        std::fprintf(stderr, "zelka-host: %s: the song lasts %.0f s; the limit is %.0f s\n", midiPath.c_str(),
                     static_cast<double>(frames) / settings.sampleRate, RenderSettings_c::kMaxSeconds);
        return kExitBadMidi;
    }

    LoadedPlugin_c plugin(host);
    const LoadStatus status = plugin.load(arguments[0]);
    if (status != LoadStatus::Ok) {
        std::fprintf(stderr, "zelka-host: %s\n", plugin.error().c_str());
        return exitCodeFor(status);
    }
    const vst::AEffect* effect = plugin.effect();
    // Parameter indices can only be checked now that numParams is known.
    if (!settingsExist(effect, settings.parameters)) return kExitUsage;
    // Rendering needs all three: at least one output, the processReplacing pointer, and the flag
    // saying that it may be used.
    if (effect->numOutputs < 1 || effect->processReplacing == nullptr || (effect->flags & vst::effFlagsCanReplacing) == 0) {
        std::fprintf(stderr, "zelka-host: %s cannot render: it has no audio outputs or no processReplacing\n",
                     arguments[0].c_str());
        return kExitCannotRun;
    }

    if (!programExists(settings.program, effect->numPrograms)) return kExitUsage;

    WavWriter_c writer;
    // The file gets at most 64 channels, even when the plug-in reports more outputs.
    const int channels = std::min(effect->numOutputs, 64);
    // Checked before the file is opened, so an oversized render fails without creating any output.
    if (frames > WavWriter_c::maxFrames(channels)) {
        std::fprintf(stderr, "zelka-host: %s: %lld frames of %d channels do not fit a WAV file (4 GiB); the limit is %lld\n",
                     outPath.c_str(), frames, channels, WavWriter_c::maxFrames(channels));
        return kExitOutput;
    }
    if (!writer.open(outPath, channels, static_cast<int>(settings.sampleRate))) {
        std::fprintf(stderr, "zelka-host: %s\n", writer.error().c_str());
        return kExitOutput;
    }
    MidiRenderer_c renderer(plugin);
    ProgressLine progress;
    // The first callback streams each rendered block to the WAV writer, and its boolean result
    // lets a write failure stop the render. The second callback reports progress in frames.
    const bool rendered = renderer.render(
        song, settings, [&](const float* const* data, int, int count) { return writer.write(data, count); },
        [&](long long done, long long total) { progress.update(done, total, settings.sampleRate); });
    // Clears the progress line before any result or error is printed.
    progress.finish();
    if (!rendered) {
        // A writer error means the output failed; otherwise the renderer's own error explains the
        // stop. In both cases the writer is abandoned instead of closed.
        const bool outputFailed = !writer.error().empty();
        writer.abandon();
        std::fprintf(stderr, "zelka-host: %s\n", outputFailed ? writer.error().c_str() : renderer.error().c_str());
        return outputFailed ? kExitOutput : kExitCannotRun;
    }
    // Closing can still fail, and that is reported like any other output failure.
    if (!writer.close()) {
        std::fprintf(stderr, "zelka-host: %s\n", writer.error().c_str());
        return kExitOutput;
    }

    // The figures go to stdout and the warnings to stderr, so the summary can be read on its own.
    const RenderReport_c& report = renderer.report();
    std::printf("wrote %s: %d channels, %.0f Hz, 32-bit float, %lld frames (%.2f s)\n", outPath.c_str(), report.channels,
                settings.sampleRate, report.frames, static_cast<double>(report.frames) / settings.sampleRate);
    std::printf("events %d, blocks %d of up to %d frames\n", report.events, report.blocks, settings.blockSize);
    std::printf("peak %.6f (%.1f dBFS), rms %.6f (%.1f dBFS)\n", report.peak, decibels(report.peak), report.rms,
                decibels(report.rms));
    std::fflush(stdout);
    // None of the warnings changes the exit status: a render that completes returns kExitOk even
    // when it is silent or has non-finite samples.
    if (report.lateEvents > 0) {
        std::fprintf(stderr, "zelka-host: warning: %d events came one block late (too many at one sample)\n",
                     report.lateEvents);
    }
    if (report.wrotePastBlock) std::fprintf(stderr, "zelka-host: warning: the plug-in wrote past the end of a block\n");
    if (report.nonFinite > 0) {
        std::fprintf(stderr, "zelka-host: warning: %lld samples are NaN or infinite\n", report.nonFinite);
    }
    if (report.peak < 1e-6) std::fprintf(stderr, "zelka-host: warning: the output is silent (peak below 1e-6)\n");
    return kExitOk;
}

int runBench(VstHost_c& host, const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "zelka-host: bench takes the plug-in file first\n");
        return kExitUsage;
    }
    CommandOptions options;
    // bench has no multi-value options, so `multi` is empty.
    if (!options.parse(arguments, 1, {"--seconds", "--voices", "--block", "--rate", "--program"}, {})) {
        std::fprintf(stderr, "zelka-host: bench: %s\n", options.error.c_str());
        return kExitUsage;
    }
    BenchSettings_c settings;
    for (const auto& [name, value] : options.values) {
        double number = 0.0;
        if (name == "--seconds") {
            if (!numberOption(name, value, 0.1, InstrumentBench_c::kMaxSeconds, number)) return kExitUsage;
            settings.seconds = number;
        } else if (name == "--voices") {
            if (!wholeNumberOption(name, value, 1, InstrumentBench_c::kMaxVoices, settings.voices)) return kExitUsage;
        } else if (name == "--block") {
            if (!wholeNumberOption(name, value, 1, InstrumentBench_c::kMaxBlockSize, settings.blockSize)) return kExitUsage;
        } else if (name == "--rate") {
            int rate = 0;
            if (!wholeNumberOption(name, value, 8000, 384000, rate)) return kExitUsage;
            settings.sampleRate = rate;
        } else if (name == "--program") {
            // Unlike render, bench accepts any program index up to 1000000 here; the real bound is
            // the plug-in's count, checked after loading.
            if (!wholeNumberOption(name, value, 0, 1000000, settings.program)) return kExitUsage;
        }
    }

    LoadedPlugin_c plugin(host);
    const int loaded = loadPlugin(plugin, arguments[0]);
    if (loaded != kExitOk) return loaded;
    // The count is read once; it decides both whether the program exists and whether the program
    // line is printed.
    const int programs = plugin.effect()->numPrograms;
    if (!programExists(settings.program, programs)) return kExitUsage;
    BenchResult_c result;
    std::string error;
    if (!InstrumentBench_c::run(plugin, settings, result, error)) {
        std::fprintf(stderr, "zelka-host: %s: %s\n", arguments[0].c_str(), error.c_str());
        return kExitCannotRun;
    }
    // One "key: value" line each; the first number after the key is the figure.
    const std::string name = InfoReport_c::printable(plugin.effectName().text);
    std::printf("plug-in:           %s (%s)\n", name.empty() ? "(no name)" : name.c_str(), arguments[0].c_str());
    if (programs > 0) {
        // "as started" marks a run without --program, where the reported program is whichever one
        // the plug-in started on.
        std::printf("program:           %d \"%s\" (%s)\n", result.program, InfoReport_c::printable(result.programName).c_str(),
                    settings.program >= 0 ? "selected" : "as started");
    } else {
        std::printf("program:           none\n");
    }
    std::printf("load:              %d-note chord struck every %.0f s, %.1f s of audio, %d-sample blocks at %.0f Hz\n",
                settings.voices, settings.retriggerSeconds, result.audioSeconds, settings.blockSize, settings.sampleRate);
    std::printf("processing time:   %.3f s (thread CPU time inside processReplacing)\n", result.processSeconds);
    std::printf("wall time:         %.3f s (inside processReplacing)\n", result.wallSeconds);
    std::printf("real time:         %.1fx\n", result.realTimeFactor);
    std::printf("per voice-sample:  %.2f ns\n", result.nsPerVoiceSample);
    std::printf("peak:              %.6f\n", result.peak);
    std::fflush(stdout);
    if (result.nonFinite > 0) std::fprintf(stderr, "zelka-host: warning: %lld samples are NaN or infinite\n", result.nonFinite);
    if (result.peak < 1e-6) std::fprintf(stderr, "zelka-host: warning: the output is silent (peak below 1e-6)\n");
    plugin.unload();
    return kExitOk;
}

// A switch without a value ("--preset", "--cpu") taken out of the arguments; true when it was there.
bool takeSwitch(std::vector<std::string>& arguments, const char* name) {
    // Removes every occurrence wherever it stands, so "--preset" may come before or after the
    // plug-in path; using the iterator erase returns keeps the walk valid.
    bool found = false;
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (*it == name) {
            found = true;
            it = arguments.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

// Loads and starts the plug-in as a host does before it saves or restores a project (the factory
// bank is scanned at resume).
void startLoaded(LoadedPlugin_c& plugin) {
    // Fixed at 44100 Hz and 512 frames, since the callers only need a started plug-in and not a
    // particular format. The order is open, sample rate, block size, resume, then one idle.
    plugin.open();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(512);
    plugin.resume();
    plugin.idle();
}

// Like loadPlugin, with the start-up sequence added; used by the chunk commands.
int startPlugin(LoadedPlugin_c& plugin, const std::string& path) {
    const int loaded = loadPlugin(plugin, path);
    if (loaded != kExitOk) return loaded;
    startLoaded(plugin);
    return kExitOk;
}

// The state as chunk-save reports it: size, kind and the current program's number and name.
void printChunkSummary(LoadedPlugin_c& plugin, const char* verb, const std::string& path, std::size_t size,
                       bool preset) {
    // Program number and name are read from the plug-in at the time of printing, so they show its
    // state after the save or load.
    const long long program = plugin.getProgram();
    const std::string name = InfoReport_c::printable(plugin.programName().text);
    std::printf("%s %s: %zu bytes (%s chunk), program %lld \"%s\"\n", verb, path.c_str(), size,
                preset ? "preset" : "bank", program, name.c_str());
}

int runChunkSave(VstHost_c& host, const std::vector<std::string>& given) {
    // Works on a copy, because takeSwitch edits the list and the handler receives a const one.
    std::vector<std::string> arguments = given;
    const bool preset = takeSwitch(arguments, "--preset");
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "zelka-host: chunk-save takes the plug-in file first, then --out FILE [--preset]\n");
        return kExitUsage;
    }
    CommandOptions options;
    // An empty value list means no --out was given; parse leaves error empty in that case, which
    // selects the "needs --out FILE" message.
    if (!options.parse(arguments, 1, {"--out"}, {}) || options.values.empty()) {
        std::fprintf(stderr, "zelka-host: chunk-save: %s\n",
                     options.error.empty() ? "needs --out FILE" : options.error.c_str());
        return kExitUsage;
    }
    // When --out is given more than once, the last one wins.
    const std::string outPath = options.values.back().second;
    LoadedPlugin_c plugin(host);
    const int started = startPlugin(plugin, arguments[0]);
    if (started != kExitOk) return started;
    vst::intptr result = 0;
    // Returns the bank chunk by default, or the current program's chunk with --preset. `result`
    // keeps effGetChunk's return value for the message when nothing comes back.
    const std::vector<unsigned char> chunk = plugin.getChunk(preset, &result);
    if (chunk.empty()) {
        std::fprintf(stderr, "zelka-host: %s handed out no %s chunk (effGetChunk returned %lld)\n", arguments[0].c_str(),
                     preset ? "preset" : "bank", static_cast<long long>(result));
        return kExitCannotRun;
    }
    std::string error;
    if (!ChunkFile_c::write(outPath, chunk, error)) {
        std::fprintf(stderr, "zelka-host: %s\n", error.c_str());
        return kExitOutput;
    }
    printChunkSummary(plugin, "wrote", outPath, chunk.size(), preset);
    std::fflush(stdout);
    plugin.unload();
    return kExitOk;
}

// What chunk-load hands over: a raw chunk file as it is, or the contents of a VST preset file.
struct LoadRequest {
    std::string path;
    std::vector<unsigned char> bytes;  // the whole file
    bool container = false;            // a VST preset file ("CcnK"), unless --raw
    // Filled only when container is true.
    VstPresetFile_c file;              // its contents when it is one
};

// The ".fxp program chunk (FPCh) "name"" part of chunk-load's report.
std::string describePresetFile(const VstPresetFile_c& file) {
    // A bank file gets no name part, because only a program file's name is shown.
    std::string text = std::string(file.isBank() ? ".fxb " : ".fxp ") + VstPresetFile_c::kindText(file.kind()) + " (" +
                       VstPresetFile_c::kindMagic(file.kind()) + ")";
    if (!file.isBank()) text += " \"" + InfoReport_c::printable(file.name()) + "\"";
    return text;
}

int runChunkLoad(VstHost_c& host, const std::vector<std::string>& given) {
    std::vector<std::string> arguments = given;
    // Both switches are removed before the plug-in path is checked, so they may stand anywhere.
    const bool preset = takeSwitch(arguments, "--preset");
    const bool raw = takeSwitch(arguments, "--raw");
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "zelka-host: chunk-load takes the plug-in file first, then --in FILE [--preset]\n");
        return kExitUsage;
    }
    CommandOptions options;
    if (!options.parse(arguments, 1, {"--in", "--param"}, {"--param"})) {
        std::fprintf(stderr, "zelka-host: chunk-load: %s\n", options.error.c_str());
        return kExitUsage;
    }
    LoadRequest request;
    std::vector<int> parameters;
    // Only --in and --param can reach this loop, so any value that does not belong to --in is a
    // --param index. It is checked for 0..1000000 here and against numParams after start-up.
    for (const auto& [name, value] : options.values) {
        long index = 0;
        if (name == "--in") {
            request.path = value;
        } else if (parseNumber(value.c_str(), index) && index >= 0 && index <= 1000000) {
            parameters.push_back(static_cast<int>(index));
        } else {
            std::fprintf(stderr, "zelka-host: --param %s: expected a parameter index\n", value.c_str());
            return kExitUsage;
        }
    }
    if (request.path.empty()) {
        std::fprintf(stderr, "zelka-host: chunk-load: needs --in FILE\n");
        return kExitUsage;
    }
    std::string error;
    if (!ChunkFile_c::read(request.path, request.bytes, error)) {
        std::fprintf(stderr, "zelka-host: %s\n", error.c_str());
        return kExitBadInput;
    }
    // A VST preset file is taken apart: the plug-in gets the chunk inside it, or its parameters.
    request.container = !raw && VstPresetFile_c::hasMagic(request.bytes);
    if (request.container) {
        if (!request.file.parse(request.bytes.data(), request.bytes.size(), error)) {
            std::fprintf(stderr, "zelka-host: %s: %s\n", request.path.c_str(), error.c_str());
            return kExitBadInput;
        }
        // A preset-sized request cannot be met from a bank file, so --preset with a bank file is a
        // usage error. A program file without --preset is accepted and treated as a preset below.
        if (preset && request.file.isBank()) {
            std::fprintf(stderr, "zelka-host: --preset: %s is a bank file (%s)\n", request.path.c_str(),
                         VstPresetFile_c::kindMagic(request.file.kind()));
            return kExitUsage;
        }
    }
    // The state compared afterwards: a program's (preset chunk) or the bank's.
    const bool presetState = request.container ? !request.file.isBank() : preset;
    // A reference into request, which lives until the function returns.
    const std::vector<unsigned char>& handed = request.container ? request.file.chunk() : request.bytes;
    // Parameter preset files hand over no chunk, so there is nothing to compare the saved state
    // with.
    const bool handsChunk = !request.container || request.file.hasChunk();

    LoadedPlugin_c plugin(host);
    const int started = startPlugin(plugin, arguments[0]);
    if (started != kExitOk) return started;
    // numParams is read from the started plug-in, after the input file has already been checked.
    for (int index : parameters) {
        if (index >= plugin.effect()->numParams) {
            std::fprintf(stderr, "zelka-host: --param %d: the plug-in has %d parameters (0..%d)\n", index,
                         plugin.effect()->numParams, plugin.effect()->numParams - 1);
            return kExitUsage;
        }
    }
    if (!request.container) {
        // Prints setChunk's result as returned. An idle follows, so the plug-in can act on the
        // chunk before its state is read back.
        const vst::intptr result = plugin.setChunk(request.bytes, preset);
        plugin.idle();
        std::printf("loaded %s: %zu bytes (%s chunk), effSetChunk returned %lld\n", request.path.c_str(),
                    request.bytes.size(), preset ? "preset" : "bank", static_cast<long long>(result));
    } else {
        VstPresetFile_c::Applied applied;
        // apply either hands over the embedded chunk or sets the parameters, depending on the
        // file's kind; its warnings are printed but do not fail the command.
        if (!request.file.apply(plugin, applied, error)) {
            std::fprintf(stderr, "zelka-host: %s: %s\n", request.path.c_str(), error.c_str());
            return kExitCannotRun;
        }
        for (const std::string& warning : applied.warnings) {
            std::fprintf(stderr, "zelka-host: warning: %s: %s\n", request.path.c_str(), warning.c_str());
        }
        const std::string what = describePresetFile(request.file);
        // Each kind reports the figure it produced: the chunk kinds give effSetChunk's return, the
        // parameter kinds give the counts that were set.
        switch (request.file.kind()) {
            case PresetKind::ProgramChunk:
            case PresetKind::BankChunk:
                std::printf("loaded %s: %s, %zu bytes (%s chunk), effSetChunk returned %lld\n", request.path.c_str(),
                            what.c_str(), handed.size(), presetState ? "preset" : "bank", applied.chunkResult);
                break;
            case PresetKind::ProgramParameters:
                std::printf("loaded %s: %s, %d parameter values set\n", request.path.c_str(), what.c_str(),
                            applied.parametersSet);
                break;
            case PresetKind::BankParameters:
                std::printf("loaded %s: %s, %d programs, %d parameter values set\n", request.path.c_str(), what.c_str(),
                            applied.programsSet, applied.parametersSet);
                break;
        }
    }
    // What a chunk-save of the result would write, so that state can be compared after a round trip.
    const std::vector<unsigned char> saved = plugin.getChunk(presetState);
    printChunkSummary(plugin, "chunk-save would write", "(state)", saved.size(), presetState);
    // A byte-for-byte comparison of the read-back chunk with the one handed over.
    if (handsChunk) std::printf("%s\n", saved == handed ? "identical to the loaded chunk" : "differs from the loaded chunk");
    // The visible parameters the chunk brought, as the host reads them.
    for (int index : parameters) {
        // Name, value and display text are read through the host after the load, in the order the
        // --param options were given.
        std::printf("parameter %d %s = %.6f (%s)\n", index, plugin.paramName(index).text.c_str(),
                    static_cast<double>(plugin.getParameter(index)), plugin.paramDisplay(index).text.c_str());
    }
    std::fflush(stdout);
    plugin.unload();
    return kExitOk;
}

// Our synth's editor is 724 x 282 at 100 %; at a zoom it is a whole multiple of that. Positions given
// to --click are in its 100 % pixels; any other editor's positions are taken as its own pixels.
constexpr int kZelkaEditorWidth = 724;
constexpr int kZelkaEditorHeight = 282;
// Our synth's page switch: a click on the logo area flips between the front and the back page.
constexpr double kZelkaPageSwitchX = 150;
constexpr double kZelkaPageSwitchY = 262;

// Recognises the editor only by an exact whole-number multiple of 724 x 282. 1448 x 564 gives 2
// and 724 x 282 gives 1; 1086 x 423 (a 1.5 zoom), or any other size, also gives 1, so --click
// positions are then used unscaled.
double editorScale(int width, int height) {
    if (width >= kZelkaEditorWidth && width % kZelkaEditorWidth == 0 &&
        height == width / kZelkaEditorWidth * kZelkaEditorHeight) {
        return static_cast<double>(width / kZelkaEditorWidth);
    }
    return 1.0;
}

// "X,Y": a position in the editor.
bool parsePosition(const std::string& text, std::pair<double, double>& position) {
    // "150,262" gives (150, 262). A missing comma, an unparsable half or a negative coordinate
    // fails; fractions are accepted and scaled later.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    return parseReal(text.substr(0, comma), position.first) && parseReal(text.substr(comma + 1), position.second) &&
           position.first >= 0 && position.second >= 0;
}

struct EditorRequest {
    std::string shotPath;
    // The --set values; they are applied before the audio thread starts and before the editor
    // opens.
    std::vector<std::pair<int, float>> parameters;
    std::vector<std::pair<double, double>> clicks;  // the page switch first, when asked for
    double seconds = -1.0;  // < 0: until the window is closed (unless a shot or a CPU figure is asked for)
    // The host whose habits the editor window imitates; Plain unless --host is given.
    HostMode mode = HostMode::Plain;
    bool cpu = false;
};

// Takes the arguments by value, so removing --cpu does not touch the caller's list. Index 0 is the
// plug-in path, which runEditor has already checked.
int parseEditorRequest(std::vector<std::string> arguments, EditorRequest& request) {
    request.cpu = takeSwitch(arguments, "--cpu");
    CommandOptions options;
    if (!options.parse(arguments, 1, {"--shot", "--page", "--set", "--seconds", "--host", "--click"}, {"--set", "--click"})) {
        std::fprintf(stderr, "zelka-host: editor: %s\n", options.error.c_str());
        return kExitUsage;
    }
    // --click positions are collected separately and appended after the loop, so every --page
    // click comes first whatever the command-line order: "--click 10,10 --page back" clicks the
    // page switch, then 10,10. Each --page back adds another switch click, so giving it twice
    // flips back to the front.
    std::vector<std::pair<double, double>> clicks;
    for (const auto& [name, value] : options.values) {
        double number = 0.0;
        if (name == "--shot") {
            request.shotPath = value;
        } else if (name == "--page") {
            if (value != "back") {
                std::fprintf(stderr, "zelka-host: --page %s: the only page to switch to is \"back\"\n", value.c_str());
                return kExitUsage;
            }
            request.clicks.push_back({kZelkaPageSwitchX, kZelkaPageSwitchY});
        } else if (name == "--set") {
            if (!settingOption(value, request.parameters)) return kExitUsage;
        } else if (name == "--seconds") {
            if (!numberOption(name, value, 0, 86400, number)) return kExitUsage;
            request.seconds = number;
        } else if (name == "--host") {
            const std::optional<HostMode> mode = HostBehaviour_c::parse(value);
            if (!mode) {
                std::fprintf(stderr, "zelka-host: --host %s: expected %s\n", value.c_str(), HostBehaviour_c::modeNames());
                return kExitUsage;
            }
            request.mode = *mode;
        } else if (name == "--click") {
            std::pair<double, double> position;
            if (!parsePosition(value, position)) {
                std::fprintf(stderr, "zelka-host: --click %s: expected X,Y (a position in the editor)\n", value.c_str());
                return kExitUsage;
            }
            clicks.push_back(position);
        }
    }
    request.clicks.insert(request.clicks.end(), clicks.begin(), clicks.end());
    return kExitOk;
}

// Waits (bounded) until the editor has drawn something: its window viewable, a few idles done and
// more than one colour in its area.
bool waitUntilDrawn(EditorWindow_c& editor, WindowProbe_c& probe) {
    using namespace std::chrono_literals;
    // Taken before waiting, so only idles made during this wait count toward the five.
    const int idlesBefore = editor.idleCount();
    // A host mode without idle calls would never raise the count, so a fixed 400 ms from the start
    // stands in for the idles.
    const bool idles = editor.behaviour().idles();
    const auto started = std::chrono::steady_clock::now();
    return editor.runUntil(
        [&] {
            // Zero means the plug-in has not yet made a child window inside the parent.
            const std::uint32_t child = probe.firstChild(editor.parentWindow());
            if (child == 0 || !probe.isViewable(child)) return false;
            if (idles ? editor.idleCount() < idlesBefore + 5 : std::chrono::steady_clock::now() - started < 400ms) {
                return false;
            }
            const RgbImage_c shot = probe.capture(editor.parentWindow(), editor.width(), editor.height());
            // A capture with a single colour is taken as an editor that has not painted yet.
            return !shot.empty() && shot.distinctColours(4) >= 2;
        },
        5s);
}

int runEditor(VstHost_c& host, const std::vector<std::string>& arguments) {
    using namespace std::chrono_literals;
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "zelka-host: editor takes the plug-in file first\n");
        return kExitUsage;
    }
    EditorRequest request;
    if (const int parsed = parseEditorRequest(arguments, request); parsed != kExitOk) return parsed;

    LoadedPlugin_c plugin(host);
    if (const int loaded = loadPlugin(plugin, arguments[0]); loaded != kExitOk) return loaded;
    const vst::AEffect* effect = plugin.effect();
    // Checked right after loading and before start-up, so an unknown --set index never starts the
    // plug-in.
    if (!settingsExist(effect, request.parameters)) return kExitUsage;
    if ((effect->flags & vst::effFlagsHasEditor) == 0) {
        std::fprintf(stderr, "zelka-host: %s has no editor\n", arguments[0].c_str());
        return kExitNoEditor;
    }
    // Start-up, audio buffers for 512 frames and the --set values all come before the audio thread
    // and the editor, so the editor opens showing the requested values.
    startLoaded(plugin);
    plugin.prepareAudio(512);
    for (const auto& [index, value] : request.parameters) plugin.setParameter(index, value);
    AudioThread_c audio(plugin);
    // A plug-in without processReplacing or outputs still gets its editor, just with no audio
    // thread running.
    if (effect->processReplacing != nullptr && effect->numOutputs > 0) audio.start(512, 44100.0);

    const std::string name = InfoReport_c::printable(plugin.effectName().text);
    // The window title uses the plug-in's printable name, or its path when the name is empty.
    EditorWindow_c editor(plugin, HostBehaviour_c::forMode(request.mode), "zelka-host: " + (name.empty() ? arguments[0] : name));
    if (!editor.open()) {
        std::fprintf(stderr, "zelka-host: %s: %s\n", arguments[0].c_str(), editor.error().c_str());
        return kExitNoEditor;
    }
    WindowProbe_c probe;
    // Not drawing in time is only a warning; the run continues with the clicks and the shot as
    // asked.
    const bool drawn = waitUntilDrawn(editor, probe);
    const std::uint32_t child = probe.firstChild(editor.parentWindow());
    // The scale comes from the size the editor actually opened with.
    const double scale = editorScale(editor.width(), editor.height());
    std::printf("editor: %d x %d (host mode %s), parent window 0x%x, plug-in window 0x%x\n", editor.width(),
                editor.height(), HostBehaviour_c::name(request.mode), editor.parentWindow(), child);
    if (!drawn) std::fprintf(stderr, "zelka-host: warning: the editor has not drawn anything within 5 s\n");

    for (const auto& [x, y] : request.clicks) {
        // With the XTest extension, the pointer clicks in the parent window and the probe applies
        // the scale. Without it, a synthetic event goes straight to the plug-in's child window at
        // the scaled integer position, e.g. (150, 262) at scale 2 becomes (300, 524).
        if (probe.hasXTest()) {
            probe.click(editor.parentWindow(), x, y, scale);
        } else {
            probe.syntheticClick(child, static_cast<int>(x * scale), static_cast<int>(y * scale));
        }
        // Time for the click to be handled and drawn: a few idles, or a moment without them.
        const int idles = editor.idleCount();
        // Under a host mode without idles this condition never holds, so each click waits the full
        // 300 ms.
        editor.runUntil([&] { return editor.behaviour().idles() && editor.idleCount() >= idles + 4; }, 300ms);
    }

    if (request.cpu) {
        // Both --seconds 0 and no --seconds give the 5 s default.
        const double seconds = request.seconds > 0 ? request.seconds : 5.0;
        const double audioBefore = audio.cpuSeconds();
        // Snapshot of the calling thread's CPU time; it is printed only when this thread acts as
        // the host's GUI thread.
        const double threadBefore = CpuUsage_c::threadCpuSeconds();
        CpuUsage_c usage;
        editor.run(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
        const double wall = usage.wallSeconds();
        std::printf("cpu: %.2f %% of one core over %.1f s with the editor open at rest (audio thread %.2f %%", 100.0 * usage.share(),
                    wall, 100.0 * (audio.cpuSeconds() - audioBefore) / wall);
        if (!editor.behaviour().ownGuiThread) {
            std::printf(", host GUI thread with the editor's idle %.2f %%", 100.0 * (CpuUsage_c::threadCpuSeconds() - threadBefore) / wall);
        }
        std::printf(")\n");
    }

    // Captured after the clicks and the CPU run, so the shot shows their result.
    if (!request.shotPath.empty()) {
        const RgbImage_c shot = probe.capture(editor.parentWindow(), editor.width(), editor.height());
        std::string error;
        if (!shot.writePng(request.shotPath, error)) {
            // An empty capture gets its own message instead of writePng's error.
            std::fprintf(stderr, "zelka-host: %s\n", shot.empty() ? "the editor's window cannot be captured" : error.c_str());
            return kExitOutput;
        }
        std::printf("wrote %s: %d x %d, %d colours\n", request.shotPath.c_str(), shot.width(), shot.height(),
                    shot.distinctColours(100000));
    }
    std::fflush(stdout);

    // Three endings. --seconds without --cpu keeps the window up to that long, or until the user
    // closes it. With no --seconds, --shot or --cpu, it runs until closed. With --cpu, or with
    // --shot and no --seconds, it closes straight away, because the CPU run has already used
    // --seconds.
    if (request.seconds >= 0 && !request.cpu) {
        editor.runUntil([&] { return editor.userClosed(); }, std::chrono::milliseconds(static_cast<long long>(request.seconds * 1000)));
    } else if (request.seconds < 0 && request.shotPath.empty() && !request.cpu) {
        while (!editor.userClosed()) editor.run(100ms);
    }
    // Teardown is the editor first, then the audio thread, then the plug-in: the reverse of
    // start-up.
    editor.close();
    audio.stop();
    plugin.unload();
    return kExitOk;
}

// printUsage lists the rows in this order, and main runs the first row whose name matches.
const Command kCommands[] = {
    {"info", "PLUGIN", "identity, flags, counts, canDo answers and every parameter", &runInfo},
    {"render",
     "PLUGIN --midi IN.mid --out OUT.wav [--rate 44100] [--block 512] [--tail 2] [--set ENTRY=VALUE ...]\n"
     "      [--program N] [--fxp FILE]",
     "plays a MIDI file (formats 0 and 1) through the plug-in into a 32-bit float WAV file; --program selects\n"
     "      program N first (effSetProgram, then idle calls until the plug-in reports it), --fxp loads a program\n"
     "      file's chunk (FPCh) after it",
     &runRender},
    {"bench", "PLUGIN [--seconds 60] [--voices 8] [--block 512] [--rate 44100] [--program P]",
     "times a retriggered chord in blocks of --block frames at --rate Hz, on program P (0-based, selected\n"
     "      with effSetProgram and idle calls before timing): multiple of real time, ns per voice-sample;\n"
     "      only the thread CPU time inside processReplacing counts",
     &runBench},
    {"chunk-save", "PLUGIN --out FILE [--preset]",
     "writes the plug-in's bank chunk (or, with --preset, the current program's chunk) after start-up to FILE",
     &runChunkSave},
    {"chunk-load", "PLUGIN --in FILE [--preset] [--raw] [--param N ...]",
     "hands FILE to the plug-in as a bank (or preset) chunk, then reports what chunk-save would write and the\n"
     "      value of each parameter N; a VST preset file (.fxp/.fxb: FPCh, FxCk, FBCh, FxBk) hands over the\n"
     "      chunk inside it (isPreset 1 for a program) or sets its parameters; --raw takes any file as it is",
     &runChunkLoad},
    {"editor",
     "PLUGIN [--shot FILE.png] [--page back] [--set ENTRY=VALUE ...] [--seconds N]\n"
     "      [--host ardour|reaper|juce|bitwig|noidle|plain] [--click X,Y ...] [--cpu]",
     "opens the plug-in's editor in a window on $DISPLAY as a host does (audio running); --shot writes a PNG\n"
     "      of the editor once drawn and exits, --click clicks at X,Y (editor pixels at 100 %), --page back\n"
     "      flips our synth's page (a click at 150,262), --host plays that host's habits, --cpu prints the\n"
     "      CPU share at rest (over --seconds, default 5); without --shot/--seconds it runs until closed",
     &runEditor},
};

// The command list is built from kCommands, so a new row appears in the usage text without further
// changes.
void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: zelka-host [options] COMMAND ARGUMENTS\n"
                 "commands:\n");
    for (const Command& command : kCommands) {
        std::fprintf(out, "  %s %s\n      %s\n", command.name, command.arguments, command.summary);
    }
    std::fprintf(out,
                 "options (before the command):\n"
                 "  --product TEXT         product string the host reports (default \"zelka-host\")\n"
                 "  --vendor TEXT          vendor string the host reports\n"
                 "  --vendor-version N     vendor version the host reports\n"
                 "  --host-version N       answer to audioMasterVersion (default 2400)\n"
                 "  --supply-idle 0|1      answer to canDo \"supplyIdle\" (default 0)\n"
                 "exit status: 0 done, 1 usage, 2 file missing or not loadable, 3 no VST entry point,\n"
                 "             4 no effect (null or not a VST record), 5 bad MIDI file, 6 output not writable,\n"
                 "             7 the plug-in cannot render or hands out no chunk, 8 bad preset or chunk file,\n"
                 "             9 no editor, or it cannot be opened\n");
}

}  // namespace

int main(int argc, char** argv) {
    VstHost_c host;
    int i = 1;
    // Global options are read only while the words start with "--". The first other word is the
    // command, so options after it go to the handler instead.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        // --help is the only global option without a value.
        if (option == "--help") {
            printUsage(stdout);
            return kExitOk;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "zelka-host: %s needs a value\n", option.c_str());
            return kExitUsage;
        }
        const char* value = argv[++i];
        long number = 0;
        if (option == "--product") {
            host.config().productString = value;
        } else if (option == "--vendor") {
            host.config().vendorString = value;
        } else if (option == "--vendor-version" && parseNumber(value, number)) {
            host.config().vendorVersion = number;
        } else if (option == "--host-version" && parseNumber(value, number)) {
            host.config().versionAnswer = number;
        } else if (option == "--supply-idle" && parseNumber(value, number)) {
            host.config().setCanDo("supplyIdle", number);
        } else {
            std::fprintf(stderr, "zelka-host: bad option %s %s\n", option.c_str(), value);
            return kExitUsage;
        }
    }
    // With no command word, usage goes to stderr and the exit status is 1.
    if (i >= argc) {
        printUsage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[i];
    // Everything after the command name, including the plug-in path, is passed to the handler
    // unchanged.
    const std::vector<std::string> arguments(argv + i + 1, argv + argc);
    for (const Command& command : kCommands) {
        if (name == command.name) return command.run(host, arguments);
    }
    std::fprintf(stderr, "zelka-host: unknown command \"%s\"\n", name.c_str());
    printUsage(stderr);
    return kExitUsage;
}
