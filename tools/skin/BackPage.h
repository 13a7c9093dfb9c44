// The back page (bitmap 25, 724 x 282): what the instrument is, its signal flow, the version field
// and the credits. Build-time tool: one thread.
#pragma once

#include "SkinCanvas.h"

namespace skin {

void drawBackPage(SkinCanvas_c& c);

}  // namespace skin
