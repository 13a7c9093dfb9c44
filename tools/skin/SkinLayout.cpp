#include "SkinLayout.h"

#include <array>

namespace skin {
namespace {
using K = ControlKind;

constexpr Box knob(double x, double y) { return {x, y, 25, 25}; }

// The seven rows of the modulation matrix: source, amount, destination.
constexpr int kMatrixRows = 7;
constexpr const char* kSources[kMatrixRows] = {"LFO 1", "Modulation Wheel", "Velocity", "Filter Envelope",
                                               "Aftertouch", "- - -", "- - -"};
constexpr const char* kAmounts[kMatrixRows] = {"+1.00", "+0.35", "-0.20", "+12.00", "0.00", "0.00", "0.00"};
constexpr const char* kDestinations[kMatrixRows] = {"Osc 1 Pitch", "Filter Cutoff", "Main Amplitude",
                                                    "Osc 2 Pitch", "Filter Resonance", "- - -", "- - -"};

constexpr std::array kFixed{
    SkinControl{0, K::Menu, {73, 20, 53, 11}, "Sawtooth"},
    SkinControl{2, K::Menu, {73, 36, 53, 11}, "Square1"},
    SkinControl{4, K::Menu, {127, 20, 21, 11}, " 8\""},
    SkinControl{6, K::Menu, {127, 36, 21, 11}, "16\""},
    SkinControl{8, K::Knob, knob(70, 66), nullptr},
    SkinControl{1, K::Menu, {73, 124, 53, 11}, "RichSaw2"},
    SkinControl{3, K::Menu, {73, 140, 53, 11}, "Organ1"},
    SkinControl{5, K::Menu, {127, 124, 21, 11}, " 4\""},
    SkinControl{7, K::Menu, {127, 140, 21, 11}, " 8\""},
    SkinControl{9, K::Knob, knob(70, 170), nullptr},
    SkinControl{61, K::Knob, knob(120, 66), nullptr},
    SkinControl{11, K::Knob, knob(221, 24), nullptr},
    SkinControl{12, K::Knob, knob(271, 24), nullptr},
    SkinControl{17, K::Knob, knob(221, 86), nullptr},
    SkinControl{19, K::Knob, knob(271, 86), nullptr},
    SkinControl{21, K::Knob, knob(221, 128), nullptr},
    SkinControl{25, K::Knob, knob(271, 128), nullptr},
    SkinControl{23, K::Knob, knob(221, 170), nullptr},
    SkinControl{13, K::Knob, knob(271, 170), nullptr},
    SkinControl{10, K::Radio, {215, 65, 88, 12}, nullptr},
    SkinControl{48, K::Knob, knob(321, 24), nullptr},
    SkinControl{49, K::Knob, knob(371, 24), nullptr},
    SkinControl{16, K::Knob, knob(321, 86), nullptr},
    SkinControl{18, K::Knob, knob(371, 86), nullptr},
    SkinControl{20, K::Knob, knob(321, 128), nullptr},
    SkinControl{24, K::Knob, knob(371, 128), nullptr},
    SkinControl{22, K::Knob, knob(321, 170), nullptr},
    SkinControl{32, K::Knob, knob(487, 128), nullptr},
    SkinControl{26, K::Knob, knob(537, 128), nullptr},
    SkinControl{29, K::Menu, {431, 124, 45, 11}, "Triang"},
    SkinControl{38, K::Menu, {431, 140, 45, 11}, "1/8"},
    SkinControl{50, K::Knob, knob(637, 128), nullptr},
    SkinControl{51, K::StateButton, {587, 123, 30, 12}, nullptr},
    SkinControl{52, K::Display, {585, 139, 33, 11}, "+12"},
    SkinControl{69, K::HitArea, {48, 250, 205, 25}, nullptr},
    SkinControl{72, K::Menu, {298, 231, 122, 13}, "ZelkaFREE"},
    SkinControl{73, K::Menu, {298, 246, 122, 13}, "Glass Strings"},
    SkinControl{93, K::HitArea, {270, 225, 15, 13}, nullptr},
    SkinControl{91, K::HitArea, {270, 238, 15, 13}, nullptr},
    SkinControl{94, K::HitArea, {270, 251, 15, 13}, nullptr},
    SkinControl{92, K::HitArea, {429, 226, 30, 12}, nullptr},
    SkinControl{64, K::Knob, knob(537, 232), nullptr},
    SkinControl{107, K::Lamp, {531, 226, 7, 7}, nullptr},
    SkinControl{65, K::Knob, knob(587, 232), nullptr},
    SkinControl{66, K::Knob, knob(637, 232), nullptr},
    SkinControl{70, K::LearnButton, {429, 239, 30, 12}, nullptr},
    SkinControl{103, K::HitArea, {429, 252, 30, 12}, nullptr},
    SkinControl{95, K::HitArea, {408, 168, 140, 46}, nullptr},
    SkinControl{62, K::Knob, knob(120, 171), nullptr},
};

constexpr std::array<SkinControl, kFixed.size() + 3 * kMatrixRows> makeEditPage() {
    std::array<SkinControl, kFixed.size() + 3 * kMatrixRows> all{};
    std::size_t n = 0;
    for (const SkinControl& c : kFixed) all[n++] = c;
    for (int i = 0; i < kMatrixRows; ++i) {
        double y = 23 + 11 * i;
        all[n++] = {77 + i, K::Menu, {417, y, 106, 11}, kSources[i]};
        all[n++] = {41 + i, K::Display, {523, y, 36, 11}, kAmounts[i]};
        all[n++] = {84 + i, K::Menu, {559, y, 106, 11}, kDestinations[i]};
    }
    return all;
}

constexpr auto kEditPage = makeEditPage();

constexpr std::array kBackPage{
    SkinControl{96, K::HitArea, {70, 20, 300, 50}, nullptr},
    SkinControl{99, K::VersionText, {387, 34, 68, 12}, "3.1.2"},
    SkinControl{97, K::HitArea, {420, 12, 133, 44}, nullptr},
    SkinControl{kZoomSwitchTag, K::ZoomSwitch, {330, 259, 70, 12}, nullptr},
};

Box find(std::span<const SkinControl> page, int tag) {
    for (const SkinControl& c : page)
        if (c.tag == tag) return c.box;
    return {};
}
}  // namespace

std::span<const SkinControl> editPageControls() { return kEditPage; }
std::span<const SkinControl> backPageControls() { return kBackPage; }
Box editControl(int tag) { return find(kEditPage, tag); }
Box backControl(int tag) { return find(kBackPage, tag); }

}  // namespace skin
