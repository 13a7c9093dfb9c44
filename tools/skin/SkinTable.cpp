/*
 * Holds the table of every skin bitmap and renders any entry on demand. Each entry gives an id,
 * its 1x size, whether it keeps alpha, and a plain function pointer that draws it. State images
 * come from constant caption and lit arrays, drawn through lambdas that capture nothing, so they
 * convert to the table's function pointers.
 */
#include "SkinTable.h"

#include "BackPage.h"
#include "EditPage.h"
#include "KnobStrip.h"
#include "StateImages.h"

#include <array>
#include <string_view>

namespace skin {
namespace {
using namespace std::string_view_literals;

// A column of buttons with these captions and lit states.
template <std::size_t N>
struct Buttons {
    // One caption per state, top to bottom; lit says which states are drawn lit.
    std::array<std::string_view, N> captions;
    std::array<bool, N> lit;
    bool learnRed = false;
    void draw(SkinCanvas_c& c) const { drawButtonStates(c, captions, lit, learnRed); }
};

// learnRed turns the lit state red instead of the accent colour.
constexpr Buttons<2> kLearn{{"LEARN"sv, "LEARN"sv}, {false, true}, true};
constexpr Buttons<4> kGlideMode{{"OFF"sv, "HELD"sv, "ON"sv, "BEND"sv}, {false, true, true, true}};
constexpr Buttons<2> kTimeRate{{"TIME"sv, "RATE"sv}, {false, false}};
constexpr Buttons<2> kOneTwo{{"1"sv, "2"sv}, {false, false}};
constexpr Buttons<2> kPolyMono{{"P"sv, "M"sv}, {false, false}};
constexpr Buttons<2> kFButton{{"F"sv, "F"sv}, {false, true}};
constexpr Buttons<2> kCirLin{{"CIR"sv, "LIN"sv}, {false, false}};
constexpr std::array kFilterTypes{"12"sv, "24"sv, "BP"sv, "HP"sv};
constexpr std::array kOneTwoN{"1"sv, "2"sv, "N"sv};
constexpr std::array kZoom{"100%"sv, "200%"sv};

// Each state's height is the image height divided by its number of captions. Entry 10's 48 px over
// four glide captions gives 12-px buttons; entry 8's 88 px over four filter types gives 22-px
// buttons in two rows of 12.
constexpr std::array kImages{
    SkinImage{1, 724, 282, true, drawEditPage},
    SkinImage{25, 724, 282, false, drawBackPage},
    SkinImage{5, 125, 275, true, drawKnobStrip},
    SkinImage{4, 30, 24, true, [](SkinCanvas_c& c) { kLearn.draw(c); }},
    SkinImage{8, 88, 24, true, [](SkinCanvas_c& c) { drawRadioRows(c, kFilterTypes); }},
    SkinImage{10, 30, 48, true, [](SkinCanvas_c& c) { kGlideMode.draw(c); }},
    SkinImage{12, 7, 14, true, drawLampStates},
    SkinImage{9, 39, 24, true, [](SkinCanvas_c& c) { drawRadioRows(c, kOneTwoN); }},
    SkinImage{11, 30, 24, true, [](SkinCanvas_c& c) { kTimeRate.draw(c); }},
    SkinImage{13, 25, 24, true, [](SkinCanvas_c& c) { kOneTwo.draw(c); }},
    SkinImage{20, 9, 18, true, drawLampStates},
    SkinImage{22, 12, 24, true, [](SkinCanvas_c& c) { kPolyMono.draw(c); }},
    SkinImage{23, 12, 24, true, [](SkinCanvas_c& c) { kFButton.draw(c); }},
    SkinImage{24, 30, 24, true, [](SkinCanvas_c& c) { kCirLin.draw(c); }},
    SkinImage{26, 70, 24, true, [](SkinCanvas_c& c) { drawRadioRows(c, kZoom); }},
};
}  // namespace

std::span<const SkinImage> skinImages() { return kImages; }

const SkinImage* findSkinImage(int id) {
    // A linear scan in which the first entry with the id wins.
    for (const SkinImage& i : kImages)
        if (i.id == id) return &i;
    return nullptr;
}

std::unique_ptr<SkinCanvas_c> renderSkinImage(const SkinImage& image, int scale, const SkinFonts_c& fonts) {
    // Each call makes a new canvas at the image's size and scale; nothing is cached.
    auto c = std::make_unique<SkinCanvas_c>(image.width, image.height, scale, image.alpha, fonts);
    image.draw(*c);
    return c;
}

}  // namespace skin
