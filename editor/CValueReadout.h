// The value readout: a small label with a control's value and unit ("1205 Hz") that the editor shows
// near a knob or a depth display while it is dragged, wheeled or stepped, and for a moment after.
// It floats above the pages (the frame's floating view) and takes no mouse. UI thread.
#pragma once

#include <string>

#include "editor/gui/CColor.h"
#include "editor/gui/CView.h"

class CValueReadout : public gui::CView {
public:
    static constexpr double kFontSize = 10;
    static constexpr double kHeight = 15;

    CValueReadout();

    // Shows text next to a control's rectangle (frame coordinates): above it, or below when there is
    // no room above, and kept inside the frame of size bounds.
    void show(const std::string& text, const gui::CRect& control, const gui::CRect& bounds);
    void hide();
    bool isShown() const { return isVisible(); }
    const std::string& getText() const { return text_; }
    void setColours(gui::CColor text, gui::CColor back) {
        textColour_ = text;
        backColour_ = back;
    }

    void draw(gui::CDrawContext& context) override;

private:
    std::string text_;
    gui::CColor textColour_{255, 255, 255, 255};
    gui::CColor backColour_{20, 24, 30, 235};
};
