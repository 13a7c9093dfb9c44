// The automatable parameters as a host sees them: which entries it may change, the values it reads
// back, the texts it shows, and that a change reaches the sound.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/ZelkaFixture.h"

namespace zelka_test {
namespace {

constexpr int kFilterType = 10;
constexpr int kCutoff = 11;
constexpr int kChangeSignal = 67;

class ParameterTest : public ZelkaTest {
protected:
    // Loaded, opened, rate set and resumed, and one block rendered (so that every host counts).
    bool startOrFail(int frames = 512) {
        if (!loadOrFail()) return false;
        zelka.start(44100.0f, frames);
        return zelka.plugin().processReplacing(frames);
    }

    // The first channel of n blocks of 512 frames.
    std::vector<float> render(int blocks) {
        std::vector<float> left;
        for (int b = 0; b < blocks; ++b) {
            zelka.plugin().sendMidi();
            zelka.plugin().processReplacing(512);
            const float* out = zelka.plugin().outputs().channel(0);
            left.insert(left.end(), out, out + 512);
        }
        return left;
    }

    // Energy of the first difference: what is left of a signal above the low frequencies.
    static double brightness(const std::vector<float>& x, std::size_t from) {
        double sum = 0.0;
        for (std::size_t i = from + 1; i < x.size(); ++i) sum += (x[i] - x[i - 1]) * static_cast<double>(x[i] - x[i - 1]);
        return sum;
    }

    void chord() {
        for (int note : {48, 52, 55, 60, 64, 67, 71, 74}) zelka.plugin().midi().noteOn(0, 0, note, 110);
    }
};

// Locked entries, the change signal and every index the host does not see stay as they are.
TEST_F(ParameterTest, HostChangesReachOnlyTheUnlockedVisibleEntries) {
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    const int ignored[] = {14, 15, 35, 36, 37, 53, 54, 55, 56, 57, 58, 59, 60, kChangeSignal, 76, 80, 84, 102, 109};
    for (int index : ignored) {
        const float before = p.getParameter(index);
        const float target = before > 0.5f ? 0.0f : 1.0f;
        p.setParameter(index, target);
        EXPECT_EQ(p.getParameter(index), before) << index;
        // The same entry in another instrument's index space (there is only instrument 0).
        p.setParameter(256 + index, target);
        EXPECT_EQ(p.getParameter(index), before) << 256 + index;
    }
    const int changed[] = {0, 9, kFilterType, kCutoff, 13, 16, 29, 38, 41, 48, 49, 51, 61, 63, 66};
    for (int index : changed) {
        const float target = p.getParameter(index) > 0.5f ? 0.0f : 1.0f;
        p.setParameter(index, target);
        EXPECT_EQ(p.getParameter(index), target) << index;
    }
    // Outside the table the host reads 0 and its writes go nowhere.
    for (int index : {110, 200, 255, 256, -1}) {
        p.setParameter(index, 1.0f);
        EXPECT_EQ(p.getParameter(index), 0.0f) << index;
    }
}

// The host reads back the position of the integer value its write was rounded to, not its own value.
TEST_F(ParameterTest, ReadBackIsTheQuantizedPosition) {
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    // Four filter types (positions 0, 1/3, 2/3, 1); a write lands on the type below it, or on the
    // next one when it is within a tenth of a step of it.
    struct Case {
        float value;
        float position;
    };
    const Case cases[] = {{0.1234f, 0.0f}, {0.29f, 0.0f}, {0.31f, 1.0f / 3.0f}, {0.5f, 1.0f / 3.0f},
                          {0.77777f, 2.0f / 3.0f}, {0.999f, 1.0f}};
    for (const Case& c : cases) {
        p.setParameter(kFilterType, c.value);
        EXPECT_FLOAT_EQ(p.getParameter(kFilterType), c.position) << c.value;
    }
    p.setParameter(kCutoff, 0.4321f);
    const float position = p.getParameter(kCutoff);
    EXPECT_NE(position, 0.4321f);
    EXPECT_NEAR(position, 0.4321f, 0.01f);
    const std::string display = p.paramDisplay(kCutoff).text;
    // Writing the position read back keeps the value where it is.
    p.setParameter(kCutoff, position);
    EXPECT_EQ(p.getParameter(kCutoff), position);
    EXPECT_EQ(p.paramDisplay(kCutoff).text, display);
}

TEST_F(ParameterTest, TextsAtDefaultsAndAfterAChange) {
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    // Resume loads the factory bank's first program. A bank that brings no sound (one record the
    // instrument skips, MID1) returns every module to its defaults.
    const std::vector<unsigned char> noSound = {'1', 'D', 'I', 'M', 12, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(p.setChunk(noSound, false), 12);
    struct Case {
        int index;
        const char* label;
        const char* display;
    };
    const Case cases[] = {
        {0, "Wave 1", "Sawtooth"},       {kFilterType, "Fil Type", "LP12"}, {kCutoff, "Cutoff", "20000"},
        {15, "Filter FM Source", "Osc 1"}, {20, "S Level", "1.000"},     {35, "LFO 0 Mono ", "Off"},
        {48, "Main Vol.", "-6.0"},        {53, "Const", "Time"},          {63, "Voices", "oo"},
        {64, "Chorus Wet", "60"},
        // Unbound entries and indexes beyond the table.
        {68, "-", "-"},                   {93, "-", "-"},                 {200, "-", "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.paramLabel(c.index).text, c.label) << c.index;
        EXPECT_EQ(p.paramDisplay(c.index).text, c.display) << c.index;
    }
    p.setParameter(kFilterType, 1.0f);
    EXPECT_EQ(p.paramDisplay(kFilterType).text, "HP12");
    p.setParameter(kFilterType, 0.5f);
    EXPECT_EQ(p.paramDisplay(kFilterType).text, "LP24");
}

// Texts before the table exists: a host that asks before effOpen opens the plug-in on the way.
TEST_F(ParameterTest, TextsOpenThePluginWhenAskedFirst) {
    if (!loadOrFail()) return;
    EXPECT_EQ(zelka.plugin().paramDisplay(kFilterType).text, "LP12");
    EXPECT_EQ(zelka.plugin().paramName(kCutoff).text, "Filter Cutoff");
}

// The cutoff of all eight sounding voices follows one host change.
TEST_F(ParameterTest, CutoffChangeDarkensEveryVoice) {
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    p.setParameter(kCutoff, 1.0f);
    chord();
    const std::vector<float> open = render(8);
    p.setParameter(kCutoff, 0.0f);
    render(40);  // the voices glide to a new cutoff over some 20000 samples
    const std::vector<float> closed = render(8);
    const double bright = brightness(open, 1024);
    ASSERT_GT(bright, 1e-3) << "the chord made no sound";
    EXPECT_LT(brightness(closed, 0), bright * 0.01);

    // And back: a fresh note at cutoff 0 against the same note at 1.
    p.midi().controlChange(0, 0, 123, 0);
    render(20);
    p.midi().noteOn(0, 0, 60, 110);
    const double dark = brightness(render(8), 1024);
    p.midi().noteOff(0, 0, 60);
    render(20);
    p.setParameter(kCutoff, 1.0f);
    p.midi().noteOn(0, 0, 60, 110);
    EXPECT_LT(dark, brightness(render(8), 1024) * 0.01);
}

// A system reset message stops every voice in the block it arrives in.
TEST_F(ParameterTest, SystemResetSilencesEveryVoice) {
    if (!startOrFail()) return;
    LoadedPlugin_c& p = zelka.plugin();
    chord();
    render(4);
    const std::vector<float> ringing = render(2);
    ASSERT_GT(peak(ringing.data(), 1024), 0.01f);
    p.midi().add(100, 0xFF, 0, 0);
    render(1);
    // The release (1 ms) and the chorus's delay have run out one block later.
    const std::vector<float> after = render(2);
    EXPECT_LT(peak(after.data(), 1024), 1e-4f);
}

// Host automation from two threads while the audio thread renders: no deadlock, and every value lands.
TEST_F(ParameterTest, AutomationFromTwoThreadsBesideTheRender) {
    if (!startOrFail(256)) return;
    LoadedPlugin_c& p = zelka.plugin();
    chord();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) {
            p.sendMidi();
            p.processReplacing(256);
        }
    });
    auto automate = [&](int first) {
        for (int round = 0; round <= 104; ++round) {
            for (int index = first; index < 68; index += 2) p.setParameter(index, static_cast<float>(round % 7) / 6.0f);
        }
    };
    std::thread other(automate, 1);
    automate(0);
    other.join();
    stop.store(true);
    audio.join();
    EXPECT_EQ(p.getParameter(kCutoff), 1.0f);  // the last round wrote 104 % 7 / 6 = 1
    EXPECT_EQ(p.getParameter(kFilterType), 1.0f);
}

}  // namespace
}  // namespace zelka_test
