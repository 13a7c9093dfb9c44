// The edit page (bitmap 1, 724 x 282): sections, display boxes, labels, the preset buttons and the
// logo, under the controls the editor places on it. Build-time tool: one thread.
#pragma once

#include "SkinCanvas.h"

namespace skin {

void drawEditPage(SkinCanvas_c& c);

}  // namespace skin
