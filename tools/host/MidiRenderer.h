// Plays a MIDI file through a loaded instrument, offline and as fast as it goes: the plug-in is
// opened and started in the usual host order (effOpen, sample rate, block size, resume), every event
// is delivered in the block that contains its sample time with deltaFrames = its offset inside the
// block, the host reports the song's tempo and position, and each rendered block goes to a sink.
//
// Runs on the calling thread, which plays both host roles (UI calls between blocks, audio calls
// for the blocks themselves), as offline hosts do.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/LoadedPlugin.h"
#include "tools/host/MidiFile.h"

struct RenderSettings_c {
    static constexpr double kMaxSeconds = 3600.0;  // longer songs are refused (a broken file, most likely)
    static constexpr int kMaxBlockSize = 8192;

    double sampleRate = 44100.0;
    int blockSize = 512;
    double tailSeconds = 2.0;  // rendered after the end of the song, for releases and echoes
    std::vector<std::pair<int, float>> parameters;  // setParameter(index, normalized value) before the first block
    int program = -1;  // 0..: effSetProgram(program) after resume, idle calls until the plug-in reports it
    std::vector<unsigned char> presetChunk;  // not empty: handed over with effSetChunk (preset) after the program
};

// What a render did, for the summary the tool prints.
struct RenderReport_c {
    long long frames = 0;
    int channels = 0;
    int blocks = 0;
    int events = 0;
    int lateEvents = 0;           // events that did not fit into their block's list and came a block late
    bool wrotePastBlock = false;  // the plug-in wrote behind the frames it was given
    long long nonFinite = 0;      // NaN or infinite samples in the output
    double peak = 0.0;
    double rms = 0.0;
};

class MidiRenderer_c {
public:
    // Receives each block: one array per output channel, `frames` samples each. False stops the render.
    using BlockSink = std::function<bool(const float* const* channels, int channelCount, int frames)>;
    // Called after each block with the frames done so far and the total.
    using ProgressSink = std::function<void(long long done, long long total)>;

    // The plug-in must be loaded and not yet opened. While a song renders, the plug-in's host follows
    // the song's tempo map.
    explicit MidiRenderer_c(LoadedPlugin_c& plugin);

    // Number of frames the song needs: up to its end (or its last event) plus the tail.
    static long long songFrames(const MidiFile_c& song, const RenderSettings_c& settings);

    // Renders the whole song; false with error() set when the settings or the plug-in do not allow it
    // or the sink stops it. The plug-in is suspended afterwards and stays open.
    bool render(const MidiFile_c& song, const RenderSettings_c& settings, const BlockSink& sink,
                const ProgressSink& progress = {});

    const std::string& error() const { return error_; }
    const RenderReport_c& report() const { return report_; }

private:
    bool fail(const std::string& message);

    LoadedPlugin_c& plugin_;
    std::string error_;
    RenderReport_c report_;
};
