// A line of text on the panel: transparent (the panel shows through), in a colour and size of its
// own. UI thread.
#pragma once

#include <string>

#include "editor/gui/CColor.h"
#include "editor/gui/CControl.h"
#include "editor/gui/Font.h"

namespace gui {

class CTextLabel : public CControl {
public:
    CTextLabel(const CRect& size, const std::string& text = std::string(), CControlListener* listener = nullptr,
               int tag = -1);

    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    void setFontSize(double size) { fontSize_ = size; }
    void setFontColor(CColor colour);
    CColor getFontColor() const { return colour_; }
    void setTextAlign(HoriAlign align) { align_ = align; }

    void draw(CDrawContext& context) override;

protected:
    std::uint64_t drawnState() const override;

private:
    std::string text_;
    double fontSize_ = 11;
    CColor colour_ = kBlackCColor;
    HoriAlign align_ = HoriAlign::Center;
};

}  // namespace gui
