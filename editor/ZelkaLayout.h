// Where the instrument's editor puts its controls on its two pages (top left corner and size in
// pixels at 100 %), and the skin bitmaps they draw from. The editor builds its controls on these
// rectangles; the skin generator paints the panels around the very same ones, so art and controls
// cannot drift apart. Constant tables: any thread.
#pragma once

#include <array>
#include <span>

namespace zelka_layout {

inline constexpr int kPageWidth = 724;
inline constexpr int kPageHeight = 282;

// The skin's bitmaps the editor draws from.
inline constexpr int kMainBitmap = 1;
inline constexpr int kEcsBitmap = 4;
inline constexpr int kKnobStrip = 5;
inline constexpr int kFilterTypeBitmap = 8;
inline constexpr int kGlideModeBitmap = 10;
inline constexpr int kLampBitmap = 12;
inline constexpr int kBackBitmap = 25;
inline constexpr int kZoomBitmap = 26;

// The knob strip: 55 frames of 25 x 25 whose pointer sweeps 330 degrees.
inline constexpr int kKnobSize = 25;
inline constexpr int kKnobFrames = 55;
inline constexpr double kKnobSweep = 330.0;

// The modulation matrix's rows: a source menu, a depth display and a destination menu each.
inline constexpr int kMatrixRows = 7;
inline constexpr int kFirstSourceTag = 77;       // matrix sources 1..7
inline constexpr int kFirstDepthTag = 41;        // Mod Amount 1..7
inline constexpr int kFirstDestinationTag = 84;  // matrix destinations 1..7

// The back page's zoom switch edits no parameter entry: a number of its own.
inline constexpr int kZoomSwitchTag = 1000;

struct ControlPlace {
    int tag = -1;  // -1: no such control
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

namespace detail {
constexpr ControlPlace knob(int tag, double x, double y) { return {tag, x, y, kKnobSize, kKnobSize}; }

inline constexpr std::array kEditFixed{
    // Oscillator 1 and 2: waves, ranges, mix; detune and balance.
    ControlPlace{0, 73, 20, 53, 11},     ControlPlace{2, 73, 36, 53, 11},    ControlPlace{4, 127, 20, 21, 11},
    ControlPlace{6, 127, 36, 21, 11},    knob(8, 70, 66),                    ControlPlace{1, 73, 124, 53, 11},
    ControlPlace{3, 73, 140, 53, 11},    ControlPlace{5, 127, 124, 21, 11},  ControlPlace{7, 127, 140, 21, 11},
    knob(9, 70, 170),                    knob(61, 120, 66),
    // Filter and its envelope, the filter type buttons.
    knob(11, 221, 24),                   knob(12, 271, 24),                  knob(17, 221, 86),
    knob(19, 271, 86),                   knob(21, 221, 128),                 knob(25, 271, 128),
    knob(23, 221, 170),                  knob(13, 271, 170),                 ControlPlace{10, 215, 65, 88, 12},
    // Amplifier and its envelope.
    knob(48, 321, 24),                   knob(49, 371, 24),                  knob(16, 321, 86),
    knob(18, 371, 86),                   knob(20, 321, 128),                 knob(24, 371, 128),
    knob(22, 321, 170),
    // LFO 1: rate, attack, wave and sync.
    knob(32, 487, 128),                  knob(26, 537, 128),                 ControlPlace{29, 431, 124, 45, 11},
    ControlPlace{38, 431, 140, 45, 11},
    // Glide: time, mode button, bend display.
    knob(50, 637, 128),                  ControlPlace{51, 587, 123, 30, 12}, ControlPlace{52, 585, 139, 33, 11},
    // The logo (flips to the back page), bank and program lines, previous / import / next, SAVE.
    ControlPlace{69, 48, 250, 205, 25},  ControlPlace{72, 298, 231, 122, 13}, ControlPlace{73, 298, 246, 122, 13},
    ControlPlace{93, 270, 225, 15, 13},  ControlPlace{91, 270, 238, 15, 13},  ControlPlace{94, 270, 251, 15, 13},
    ControlPlace{92, 429, 226, 30, 12},
    // Chorus with its lamp.
    knob(64, 537, 232),                  ControlPlace{107, 531, 226, 7, 7},  knob(65, 587, 232),
    knob(66, 637, 232),
    // The controller assignment's menu, the random sound, the second page switch, spread.
    ControlPlace{70, 429, 239, 30, 12},  ControlPlace{103, 429, 252, 30, 12}, ControlPlace{95, 408, 168, 140, 46},
    knob(62, 120, 171),
};

// The matrix row i: source, depth and destination at 23 + 11 i.
constexpr ControlPlace matrixSource(int i) { return {kFirstSourceTag + i, 417, 23.0 + 11 * i, 106, 11}; }
constexpr ControlPlace matrixDepth(int i) { return {kFirstDepthTag + i, 523, 23.0 + 11 * i, 36, 11}; }
constexpr ControlPlace matrixDestination(int i) { return {kFirstDestinationTag + i, 559, 23.0 + 11 * i, 106, 11}; }

constexpr std::array<ControlPlace, kEditFixed.size() + 3 * kMatrixRows> makeEditPage() {
    std::array<ControlPlace, kEditFixed.size() + 3 * kMatrixRows> all{};
    std::size_t n = 0;
    for (const ControlPlace& p : kEditFixed) all[n++] = p;
    for (int i = 0; i < kMatrixRows; ++i) {
        all[n++] = matrixSource(i);
        all[n++] = matrixDepth(i);
        all[n++] = matrixDestination(i);
    }
    return all;
}
}  // namespace detail

// Every control of the edit page.
inline constexpr std::array kEditPage = detail::makeEditPage();

// The back page: two areas that flip back, the version, the zoom switch (100 % / 200 %).
inline constexpr std::array kBackPage{
    ControlPlace{96, 70, 20, 300, 50},
    ControlPlace{99, 387, 34, 68, 12},
    ControlPlace{97, 420, 12, 133, 44},
    ControlPlace{kZoomSwitchTag, 330, 259, 70, 12},
};

// The control of `tag` on a page (tags are unique on each); tag -1 when there is none.
constexpr ControlPlace placeOf(std::span<const ControlPlace> page, int tag) {
    for (const ControlPlace& p : page)
        if (p.tag == tag) return p;
    return {};
}
constexpr ControlPlace editPlace(int tag) { return placeOf(kEditPage, tag); }
constexpr ControlPlace backPlace(int tag) { return placeOf(kBackPage, tag); }

}  // namespace zelka_layout
