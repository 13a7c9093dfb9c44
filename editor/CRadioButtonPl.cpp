/*
 * Lays a group of buttons out in a grid of columns by rows and maps between the chosen button and
 * a 0..1 value. valueFromPoint turns a mouse position into a grid cell, then into an index, then
 * into a value. choiceFor turns a value back into an index for draw and drawnState. buttonRect
 * gives the cell that draw copies from the bitmap's lower half.
 */
#include "editor/CRadioButtonPl.h"

#include <algorithm>

#include "editor/gui/CBitmap.h"

CRadioButtonPl::CRadioButtonPl(const gui::CRect& size, gui::CControlListener* listener, int tag, int columns, int rows,
                               bool horizontalOrder, std::shared_ptr<const gui::CBitmap> bitmap)
    : CControlPl(size, listener, tag, kRadio),
      bitmap_(std::move(bitmap)),
      columns_(std::max(1, columns)),
      rows_(std::max(1, rows < 0 ? -rows : rows)),
      horizontalOrder_(horizontalOrder),
      wholePictures_(rows < 0) {}

int CRadioButtonPl::choiceFor(float v) const {
    const int n = getChoiceCount();
    if (wholePictures_) return pictureIndex(v, n);
    // The 0.99 factor keeps v = 1 on the last button: with 4 choices, 1 × 4 × 0.99 = 3.96, which
    // gives 3, and 0.5 gives 1.98, which gives 1. The clamp covers values outside 0..1.
    return std::clamp(static_cast<int>(v * static_cast<float>(n) * 0.99f), 0, n - 1);
}

gui::CRect CRadioButtonPl::buttonRect(int n) const {
    const gui::CRect& r = getViewSize();
    const double w = r.getWidth() / columns_, h = r.getHeight() / rows_;
    // In vertical order the index runs down each column first: with 2 columns and 3 rows, button 4
    // is in column 1, row 1.
    const int column = horizontalOrder_ ? n % columns_ : n / rows_;
    const int row = horizontalOrder_ ? n / columns_ : n % rows_;
    return gui::CRect::make(r.left + column * w, r.top + row * h, w, h);
}

float CRadioButtonPl::valueFromPoint(const gui::CPoint& where) {
    const gui::CRect& r = getViewSize();
    if (!r.pointInside(where)) return shownValue();
    const double w = r.getWidth() / columns_, h = r.getHeight() / rows_;
    // Whole buttons, counted from the pixel after the edge (truncated towards zero).
    const int column = std::min(static_cast<int>((where.x - r.left - 1) / w), columns_ - 1);
    const int row = std::min(static_cast<int>((where.y - r.top - 1) / h), rows_ - 1);
    const int index = horizontalOrder_ ? column + row * columns_ : row + column * rows_;
    const int n = getChoiceCount();
    // An index spreads evenly over 0..1: with 4 choices, index 2 gives 2/3. A group of one choice
    // always gives 0.
    return n > 1 ? std::clamp(static_cast<float>(index) / static_cast<float>(n - 1), 0.f, 1.f) : 0.f;
}

void CRadioButtonPl::draw(gui::CDrawContext& context) {
    if (!bitmap_ || !bitmap_->isValid()) return;
    const gui::CRect& r = getViewSize();
    const int n = choiceFor(drawValue());
    if (wholePictures_) {
        // In whole-picture mode each choice has a picture as high as the group, stacked from the
        // top: choice n starts at n × height.
        context.drawBitmap(*bitmap_, r, {0, n * r.getHeight()});
        return;
    }
    context.drawBitmap(*bitmap_, r, {0, 0});  // every button off
    const gui::CRect on = buttonRect(n);
    // The "on" image is taken from the same offset inside the group, moved down by half the
    // bitmap's height.
    context.drawBitmap(*bitmap_, on, {on.left - r.left, bitmap_->getHeight() / 2 + (on.top - r.top)});
}
