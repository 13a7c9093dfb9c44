/*
 * Draws state columns and rows by dividing the canvas into equal cells and handing each cell to
 * button or lamp.
 */
#include "StateImages.h"

#include "SkinShapes.h"

namespace skin {

void drawButtonStates(SkinCanvas_c& c, std::span<const std::string_view> captions, std::span<const bool> lit,
                      bool learnRed) {
    // lit is read at each caption's index, so it must be at least as long as captions.
    const double h = static_cast<double>(c.height()) / captions.size();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        ButtonLook look = !lit[i] ? ButtonLook::Off : learnRed ? ButtonLook::LitRed : ButtonLook::Lit;
        button(c, {0, h * i, static_cast<double>(c.width()), h}, captions[i], look);
    }
}

void drawRadioRows(SkinCanvas_c& c, std::span<const std::string_view> captions) {
    const double w = static_cast<double>(c.width()) / captions.size(), h = c.height() / 2.0;
    for (int row = 0; row < 2; ++row)
        for (std::size_t i = 0; i < captions.size(); ++i)
            button(c, {w * i, h * row, w, h}, captions[i], row == 0 ? ButtonLook::Off : ButtonLook::Lit);
}

void drawLampStates(SkinCanvas_c& c) {
    const double r = c.width() / 2.0;
    lamp(c.cr(), r, r, r, false);
    // The lit lamp is centred in the lower half: on a 7 x 14 canvas the centres are (3.5, 3.5) and
    // (3.5, 10.5).
    lamp(c.cr(), r, c.height() / 2.0 + r, r, true);
}

}  // namespace skin
