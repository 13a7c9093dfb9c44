/*
 * Draws the lamp from two stacked images in its bitmap, the lower one, one control height down,
 * while lit.
 */
#include "editor/COnLightPl.h"

#include "editor/gui/CBitmap.h"

COnLightPl::COnLightPl(const gui::CRect& size, gui::CControlListener* listener, int tag,
                       std::shared_ptr<const gui::CBitmap> bitmap)
    : CControlPl(size, listener, tag, kOnOff), bitmap_(std::move(bitmap)) {
    // Wheel input is turned off.
    setWantsWheel(false);
}

void COnLightPl::draw(gui::CDrawContext& context) {
    // Without a valid bitmap nothing is drawn, not even the parent background.
    if (!bitmap_ || !bitmap_->isValid()) return;
    context.drawBitmap(*bitmap_, getViewSize(), {0, isLit() ? getHeight() : 0});
}
