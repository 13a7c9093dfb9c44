/*
 * Builds, at compile time, the tables of controls the skin draws on the edit page and the back
 * page. Each entry pairs a tag with its kind and the sample text its preview shows, and takes its
 * box from the editor's layout through editPlace or backPlace. The edit page table is the fixed
 * looks followed by three entries per matrix row, and static_asserts tie its size and tags to the
 * editor's own table. The public functions expose both tables as spans and look a control's box up
 * by tag.
 */
#include "SkinLayout.h"

#include <array>

namespace skin {
namespace {
using K = ControlKind;

// What each control of the edit page looks like and the text its preview shows; where it sits
// comes from the editor's layout.
struct Look {
    int tag;
    ControlKind kind;
    // Null for kinds that show no preview text, such as knobs and hit areas.
    const char* sample;
};

// The seven rows of the modulation matrix: source, amount, destination.
constexpr int kMatrixRows = zelka_layout::kMatrixRows;
// Indexed by matrix row: row i's source menu gets tag kFirstSourceTag + i and shows kSources[i];
// the amounts and destinations follow the same pattern.
constexpr const char* kSources[kMatrixRows] = {"LFO 1", "Modulation Wheel", "Velocity", "Filter Envelope",
                                               "Aftertouch", "- - -", "- - -"};
constexpr const char* kAmounts[kMatrixRows] = {"+1.00", "+0.35", "-0.20", "+12.00", "0.00", "0.00", "0.00"};
constexpr const char* kDestinations[kMatrixRows] = {"Osc 1 Pitch", "Filter Cutoff", "Main Amplitude",
                                                    "Osc 2 Pitch", "Filter Resonance", "- - -", "- - -"};

constexpr std::array kFixed{
    Look{0, K::Menu, "Sawtooth"},
    Look{2, K::Menu, "Square1"},
    Look{4, K::Menu, " 8\""},
    Look{6, K::Menu, "16\""},
    Look{8, K::Knob, nullptr},
    Look{1, K::Menu, "RichSaw2"},
    Look{3, K::Menu, "Organ1"},
    Look{5, K::Menu, " 4\""},
    Look{7, K::Menu, " 8\""},
    Look{9, K::Knob, nullptr},
    Look{61, K::Knob, nullptr},
    Look{11, K::Knob, nullptr},
    Look{12, K::Knob, nullptr},
    Look{17, K::Knob, nullptr},
    Look{19, K::Knob, nullptr},
    Look{21, K::Knob, nullptr},
    Look{25, K::Knob, nullptr},
    Look{23, K::Knob, nullptr},
    Look{13, K::Knob, nullptr},
    Look{10, K::Radio, nullptr},
    Look{48, K::Knob, nullptr},
    Look{49, K::Knob, nullptr},
    Look{16, K::Knob, nullptr},
    Look{18, K::Knob, nullptr},
    Look{20, K::Knob, nullptr},
    Look{24, K::Knob, nullptr},
    Look{22, K::Knob, nullptr},
    Look{32, K::Knob, nullptr},
    Look{26, K::Knob, nullptr},
    Look{29, K::Menu, "Triang"},
    Look{38, K::Menu, "1/8"},
    Look{50, K::Knob, nullptr},
    Look{51, K::StateButton, nullptr},
    Look{52, K::Display, "+12"},
    Look{69, K::HitArea, nullptr},
    Look{72, K::Menu, "ZelkaFREE"},
    Look{73, K::Menu, "Glass Strings"},
    Look{93, K::HitArea, nullptr},
    Look{91, K::HitArea, nullptr},
    Look{94, K::HitArea, nullptr},
    Look{92, K::HitArea, nullptr},
    Look{64, K::Knob, nullptr},
    Look{107, K::Lamp, nullptr},
    Look{65, K::Knob, nullptr},
    Look{66, K::Knob, nullptr},
    Look{70, K::LearnButton, nullptr},
    Look{103, K::HitArea, nullptr},
    Look{95, K::HitArea, nullptr},
    Look{62, K::Knob, nullptr},
};

constexpr Box boxOf(const zelka_layout::ControlPlace& place) { return {place.x, place.y, place.width, place.height}; }

constexpr SkinControl onEditPage(const Look& look) {
    return {look.tag, look.kind, boxOf(zelka_layout::editPlace(look.tag)), look.sample};
}

// With 49 fixed looks and seven matrix rows the array holds 49 + 21 = 70 controls, and n ends
// exactly at its size.
constexpr std::array<SkinControl, kFixed.size() + 3 * kMatrixRows> makeEditPage() {
    std::array<SkinControl, kFixed.size() + 3 * kMatrixRows> all{};
    std::size_t n = 0;
    for (const Look& look : kFixed) all[n++] = onEditPage(look);
    for (int i = 0; i < kMatrixRows; ++i) {
        // Each row appends source, amount and destination together, so the matrix entries are
        // interleaved row by row rather than grouped by column.
        all[n++] = onEditPage({zelka_layout::kFirstSourceTag + i, K::Menu, kSources[i]});
        all[n++] = onEditPage({zelka_layout::kFirstDepthTag + i, K::Display, kAmounts[i]});
        all[n++] = onEditPage({zelka_layout::kFirstDestinationTag + i, K::Menu, kDestinations[i]});
    }
    return all;
}

constexpr auto kEditPage = makeEditPage();
// Every control the editor places has its look here, and every look a place.
static_assert(kEditPage.size() == zelka_layout::kEditPage.size());
// Evaluated at compile time: the build fails if any tag's place from editPlace carries a different
// tag.
static_assert([] {
    for (const SkinControl& c : kEditPage)
        if (zelka_layout::editPlace(c.tag).tag != c.tag) return false;
    return true;
}());

constexpr SkinControl onBackPage(int tag, ControlKind kind, const char* sample) {
    return {tag, kind, boxOf(zelka_layout::backPlace(tag)), sample};
}

constexpr std::array kBackPage{
    onBackPage(96, K::HitArea, nullptr),
    onBackPage(99, K::VersionText, "3.1.2"),
    onBackPage(97, K::HitArea, nullptr),
    onBackPage(kZoomSwitchTag, K::ZoomSwitch, nullptr),
};
// Only the count is checked for the back page; its boxes come from backPlace in onBackPage.
static_assert(kBackPage.size() == zelka_layout::kBackPage.size());

// Linear scan in table order, first match wins; a tag not in the table yields a default Box, all
// zero, at the page's origin.
Box find(std::span<const SkinControl> page, int tag) {
    for (const SkinControl& c : page)
        if (c.tag == tag) return c.box;
    return {};
}
}  // namespace

std::span<const SkinControl> editPageControls() { return kEditPage; }
std::span<const SkinControl> backPageControls() { return kBackPage; }
// Callers draw at whatever box comes back, so an unknown tag places their drawing at the top left
// corner.
Box editControl(int tag) { return find(kEditPage, tag); }
Box backControl(int tag) { return find(kBackPage, tag); }

}  // namespace skin
