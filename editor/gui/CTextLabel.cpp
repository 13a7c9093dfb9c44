/*
 * Draws a transparent text line: the background under the label is repainted, then the text is
 * drawn in the label's size, colour and alignment.
 */
#include "editor/gui/CTextLabel.h"

#include <functional>

#include "editor/gui/CDrawContext.h"

namespace gui {

CTextLabel::CTextLabel(const CRect& size, const std::string& text, CControlListener* listener, int tag)
    : CControl(size, listener, tag), text_(text) {}

void CTextLabel::setText(const std::string& text) {
    // Only the text feeds drawnState, so a colour change marks the label dirty directly.
    if (text == text_) return;
    text_ = text;
    updateDirty();
}

void CTextLabel::setFontColor(CColor colour) {
    colour_ = colour;
    setDirty(true);
}

void CTextLabel::draw(CDrawContext& context) {
    drawParentBackground(context);
    context.drawString(text_, getViewSize(), fontSize_, colour_, align_);
}

std::uint64_t CTextLabel::drawnState() const { return std::hash<std::string>{}(text_); }

}  // namespace gui
