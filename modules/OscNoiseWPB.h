// The per-voice noise source: white, pink or brown. It reads a process-wide table of 256 random
// values from a random start chosen anew every control step of 8 samples (one random call per step),
// and filters that sequence for pink (a leaky random walk) and brown (a one-pole low-pass).
//
// Threads: defining and connecting on the UI/host thread; startNote and processing on the audio
// thread. The shared table is refilled whenever a noise module is constructed (one per voice), also
// while other instances render; its entries are atomic, so a reader sees old or new values only.
#pragma once

#include <cstdint>

#include "framework/ParaSet.h"
#include "modules/Generator.h"

class OscNoiseWPB_c : public Generator_c {
public:
    static constexpr std::int32_t kModuleId = makeModuleId("GCN1");
    enum ParameterIndex { kVersion = 0, kOffOn = 1, kMode = 2, kParameterCount = 3 };
    enum Colour { kWhite = 0, kPink = 1, kBrown = 2 };
    static const char* const kModeNames;  // "WhitePink Brown", 5 characters each
    static constexpr int kTableSize = 256;

    OscNoiseWPB_c();  // refills the shared table
    ~OscNoiseWPB_c() override;

    // Any thread but the audio thread. New random values (-1..1) for the shared table.
    static void refillNoiseTable();
    // Any thread. Entry i (masked into 0..255).
    static float noiseTableValue(int i);

    // ---- Assembly and per block.
    // UI thread. One value per control step (at least 32), not owned.
    void setLevelBuffer(const float* level);
    // Audio thread, every block: false when the noise feeds the filter's FM input at full level.
    void setUseLevelBuffer(bool on) { useLevelBuffer = on; }

    // ---- Part_c.
    void defineParameters(ParaSet_c** shared, int setCount) override;  // then reinit
    std::int32_t getModuleId() override;
    // Prepared only with its level buffer and parameters, at a rate above 22000.
    void prepare() override;
    // Audio thread. The filter states return to 0 at every note start (keep-state ones too).
    void startNote(int set, Note_c note, bool keepState) override;

    // ---- Generator_c. Audio thread: the colour "Mode" selects.
    bool processPlain(int count, int row) override;

    // ---- State (tests).
    float getState() const { return state; }
    int getTablePosition() const { return position; }

private:
    const float* levelBuffer = nullptr;
    bool useLevelBuffer = true;
    int position = 0;       // table position, below 135
    float state = 0.0f;     // pink / brown filter state
    float state2 = 0.0f;    // second state word, kept at 0
    float pinkGain = 0.0f;  // clamp(11000 / rate, 0, 1)
};
