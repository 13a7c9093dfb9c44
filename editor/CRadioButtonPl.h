// A group of buttons of which one is chosen (the filter type: 4 buttons in one row). The bitmap
// holds the buttons off in its upper half and on in its lower half, in the group's layout; with
// rows < 0 it holds one whole picture of the group per choice, stacked from the top. A press picks
// the button under the mouse and a drag across the group moves the choice. UI thread.
#pragma once

#include <memory>

#include "editor/CControlPl.h"

namespace gui {
class CBitmap;
}

class CRadioButtonPl : public CControlPl {
public:
    // horizontalOrder: the buttons count along the rows first.
    CRadioButtonPl(const gui::CRect& size, gui::CControlListener* listener, int tag, int columns, int rows,
                   bool horizontalOrder, std::shared_ptr<const gui::CBitmap> bitmap);

    int getChoiceCount() const { return columns_ * rows_; }
    // The chosen button for a value.
    int choiceFor(float v) const;
    // The rectangle of button n (container coordinates).
    gui::CRect buttonRect(int n) const;

    // The value of the button under the mouse; outside the group the value stays.
    float valueFromPoint(const gui::CPoint& where) override;
    void draw(gui::CDrawContext& context) override;

protected:
    std::uint64_t drawnState() const override { return static_cast<std::uint64_t>(choiceFor(drawValue())); }

private:
    std::shared_ptr<const gui::CBitmap> bitmap_;
    int columns_;
    int rows_;
    bool horizontalOrder_;
    bool wholePictures_;
};
