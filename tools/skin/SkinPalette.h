// The colours of the skin: a dark blue-grey instrument panel, one warm accent for everything lit.
#pragma once

#include "SkinCanvas.h"

namespace skin::palette {

// The panel and its sections.
constexpr Rgb kPanelTop = rgb(37, 41, 48);
constexpr Rgb kPanelBottom = rgb(29, 32, 38);
constexpr Rgb kSectionTop = rgb(47, 52, 61);
constexpr Rgb kSectionBottom = rgb(40, 44, 52);
constexpr Rgb kSectionEdge = rgb(16, 18, 22);
constexpr Rgb kHighlight = rgb(255, 255, 255, 0.07);
constexpr Rgb kGroove = rgb(12, 13, 16);

// Text printed on the panel.
constexpr Rgb kTitle = rgb(222, 229, 238);
constexpr Rgb kLabel = rgb(146, 158, 174);
constexpr Rgb kFaint = rgb(102, 112, 126);

// The inset displays the editor writes its texts into (in 204, 219, 237).
constexpr Rgb kDisplayTop = rgb(15, 17, 21);
constexpr Rgb kDisplayBottom = rgb(21, 24, 29);
constexpr Rgb kDisplayShade = rgb(5, 6, 8);
constexpr Rgb kDisplayBevel = rgb(255, 255, 255, 0.10);

// The editor's text colour, for the preview.
constexpr Rgb kEditorText = rgb(204, 219, 237);

// The accent: value arcs, lit buttons, lamps.
constexpr Rgb kAccent = rgb(255, 106, 61);
constexpr Rgb kAccentDeep = rgb(178, 52, 24);
// The lit controller-assignment button.
constexpr Rgb kLearnRed = rgb(232, 52, 40);

// Buttons.
constexpr Rgb kButtonTop = rgb(70, 76, 87);
constexpr Rgb kButtonBottom = rgb(49, 54, 62);
constexpr Rgb kButtonText = rgb(172, 182, 196);

}  // namespace skin::palette
