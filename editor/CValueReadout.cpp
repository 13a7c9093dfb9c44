/*
 * Places a small text label next to a control's rectangle inside the frame's bounds and paints it.
 * It repaints only when the text or its place changes. It starts out hidden until show is called.
 */
#include "editor/CValueReadout.h"

#include <algorithm>
#include <cmath>

#include "editor/gui/CDrawContext.h"

CValueReadout::CValueReadout() : gui::CView(gui::CRect()) { setVisible(false); }

void CValueReadout::show(const std::string& text, const gui::CRect& control, const gui::CRect& bounds) {
    // The width is the text width rounded up, plus 10 pixels of padding.
    const double width = std::ceil(gui::CDrawContext::getStringWidth(text, kFontSize)) + 10;
    double left = control.left + (control.getWidth() - width) / 2;
    // The label stays 1 pixel inside the bounds. The max guards against text wider than the
    // bounds: bounds 0..100 and width 120 give an upper limit of max(1, -21) = 1, so the label is
    // pinned to the left.
    left = std::clamp(left, bounds.left + 1, std::max(bounds.left + 1, bounds.right - width - 1));
    // Above the control, 2 pixels apart; below when the top of the panel is too near.
    double top = control.top - kHeight - 2;
    if (top < bounds.top + 1) top = control.bottom + 2;
    const gui::CRect place = gui::CRect::make(std::round(left), std::round(top), width, kHeight);
    // The same text in the same place needs no repaint.
    if (isVisible() && text == text_ && place == getViewSize()) return;
    // The old area is invalidated before the move, so the pixels it covered get redrawn.
    if (isVisible()) invalid();  // where it was
    text_ = text;
    setViewSize(place, false);
    setVisible(true);
    invalid();
}

void CValueReadout::hide() {
    if (!isVisible()) return;
    invalid();
    setVisible(false);
}

void CValueReadout::draw(gui::CDrawContext& context) {
    const gui::CRect r = getViewSize();
    context.fillRect(r, backColour_);
    context.frameRect(r, textColour_, 1);
    context.drawString(text_, r, kFontSize, textColour_);
}
