// Measures how fast an instrument renders: a held chord of `voices` notes on channel 1, struck again
// every couple of seconds, in fixed blocks as fast as the plug-in goes. Only the processReplacing
// calls are timed (the calling thread's CPU time, and wall time beside it), so any VST 2.4 instrument
// can be compared with another on the same footing. Before the first timed block the plug-in gets a
// few idle calls (a fresh instance may scan its bank there) and, when a program is asked for,
// effSetProgram and idle calls until it reports that program (program changes may apply on the idle
// side).
// Runs on the calling thread (UI calls before and after, audio calls for the blocks).
#pragma once

#include <string>
#include <vector>

#include "tools/host/LoadedPlugin.h"

struct BenchSettings_c {
    double seconds = 60.0;         // audio to render
    int voices = 8;                // notes in the chord
    double sampleRate = 44100.0;
    int blockSize = 512;
    double retriggerSeconds = 2.0; // the chord is struck again this often
    double gapSeconds = 0.05;      // the notes are released this long before each new strike
    int program = -1;              // 0..numPrograms-1: selected before timing; -1: the program it starts with
    int settleIdles = 4;           // effIdle calls after resume, before anything else
};

struct BenchResult_c {
    long long frames = 0;
    double audioSeconds = 0.0;
    double processSeconds = 0.0;   // thread CPU time inside processReplacing only
    double wallSeconds = 0.0;      // wall time inside processReplacing only
    double realTimeFactor = 0.0;   // audio seconds per processing (CPU) second
    double nsPerVoiceSample = 0.0; // processing time / (frames × voices)
    int program = -1;              // effGetProgram before the first block
    std::string programName;       // effGetProgramName then
    double peak = 0.0;
    long long nonFinite = 0;
};

class InstrumentBench_c {
public:
    static constexpr double kMaxSeconds = 3600.0;
    static constexpr int kMaxVoices = 64;
    static constexpr int kMaxBlockSize = 8192;

    // The notes of the chord: a wide voicing around middle C, `voices` distinct keys in 0..127.
    static std::vector<int> chordNotes(int voices);

    // Opens and starts the (loaded, not yet opened) plug-in, runs the benchmark and suspends it.
    // False with `error` set when the settings or the plug-in do not allow it.
    static bool run(LoadedPlugin_c& plugin, const BenchSettings_c& settings, BenchResult_c& result, std::string& error);
};
