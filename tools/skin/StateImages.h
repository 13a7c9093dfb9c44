// The small images of the controls that change look with their state: buttons, the filter type
// radio group, lamps. Each is a column of equal states, state 0 on top, except the radio groups,
// whose upper row holds every button off and whose lower row every button on.
// Build-time tool: one thread.
#pragma once

#include "SkinCanvas.h"

#include <span>
#include <string_view>

namespace skin {

// A column of push buttons of the canvas's width, one per caption; the looks say which are lit.
void drawButtonStates(SkinCanvas_c& c, std::span<const std::string_view> captions, std::span<const bool> lit,
                      bool learnRed = false);
// A radio group: one button per caption in a row, off above, on below.
void drawRadioRows(SkinCanvas_c& c, std::span<const std::string_view> captions);
// A lamp the size of the canvas's width: off above, lit below.
void drawLampStates(SkinCanvas_c& c);

}  // namespace skin
