// Pictures of the two pages as the editor will show them: the page bitmap with knob frames, state
// images and sample texts in the editor's colour and font over it. For looking at the skin, not
// for the editor. Build-time tool: one thread.
#pragma once

#include "SkinCanvas.h"
#include "SkinFonts.h"

#include <memory>

namespace skin {

std::unique_ptr<SkinCanvas_c> renderEditPreview(int scale, const SkinFonts_c& fonts);
std::unique_ptr<SkinCanvas_c> renderBackPreview(int scale, const SkinFonts_c& fonts);

}  // namespace skin
