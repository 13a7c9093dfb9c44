// Test helper: the plug-in itself (the VST 2.4 adapter over a Zelka synth, in this process) playing
// the events the standalone program got, in blocks of the JACK server's size, so that its audio can be
// set beside what the program sent through JACK.
//
// The start is the program's: the state restored before resume, the program chosen and the preset
// loaded before the first block (a sound loaded before any block and one loaded while blocks run can
// differ in the last bits of their smoothed values, so the order is kept). Setup events (a program
// change, controllers) follow, each in a block of its own followed by idle calls (a program change
// takes effect on the idle side), then a second of silence; then frame 0 of the render lines up with
// frame 0 of the recording. A sound settles in blocks of the size it was loaded with, so a buffer size
// that changed while the program ran is given too (startBlockSize): the start and the setup run in
// blocks of that size, the second of silence and the render in the new size.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/standalone/JackTestRig.h"

struct ReferenceRender {
    std::vector<float> left, right;
};

struct ReferenceStart {
    std::vector<unsigned char> bank;    // a state (bank chunk) restored before resume
    int program = -1;                   // a program chosen at start (--program)
    std::vector<unsigned char> preset;  // a preset's sound loaded at start (--fxp)
    JackTestRig::Batch setup;           // events played after the start (frames unused)
    int startBlockSize = 0;             // the server's buffer size at the start, when it changed since
    double tempo = 0.0;                 // the tempo the host tells (0: it tells no time)
};

// events: recording frames, sorted. The factory bank is the build's (ZELKA_FACTORY_BANK).
ReferenceRender renderReference(const ReferenceStart& start, const JackTestRig::Batch& events, int sampleRate,
                                int blockSize, std::uint32_t frames);

// The largest difference between two renders over [0, frames) of both channels, and the first frame
// where either exceeds tolerance (-1: none).
struct RenderDifference {
    float largest = 0.0f;
    long firstFrame = -1;
};
RenderDifference compareRenders(const std::vector<float>& leftA, const std::vector<float>& rightA,
                                const std::vector<float>& leftB, const std::vector<float>& rightB,
                                std::uint32_t frames, float tolerance);
// The first frame whose sample is louder than threshold (-1: none).
long firstSound(const std::vector<float>& samples, float threshold = 1e-4f);
