/*
 * Draws a button of several states from a bitmap strip and moves its value one state per press.
 * The press and the drawing both work on the same normalized value: onMouseDown writes it through
 * setShownValue, and draw and drawnState read it back through stateFor to pick the strip row.
 */
#include "editor/COnOffButtonPl.h"

#include <algorithm>

#include "editor/gui/CBitmap.h"

COnOffButtonPl::COnOffButtonPl(const gui::CRect& size, gui::CControlListener* listener, int tag,
                               std::shared_ptr<const gui::CBitmap> bitmap, int stateCount)
    : CControlPl(size, listener, tag, kOnOff), bitmap_(std::move(bitmap)), stateCount_(stateCount) {}

int COnOffButtonPl::stateFor(float v) const { return pictureIndex(v, stateCount_); }

bool COnOffButtonPl::onMouseDown(const gui::Event& event) {
    // With fewer than two states there is no step to take. A press that arrives while a gesture is
    // already being tracked is ignored.
    if (stateCount_ < 2 || isTracking()) return false;
    beginEdit();
    // Each state is one step of the 0..1 range: with 4 states the step is 1/3, and the values are
    // 0, 1/3, 2/3 and 1.
    const float step = 1.f / static_cast<float>(stateCount_ - 1);
    float v;
    if (event.buttons & gui::kLButton) {
        v = getCurrent() + step;
        // The 0.99 margin absorbs float error. With step 1/3, a press on 2/3 gives 1.0, which is
        // not above 1.323, so it stays on the last state. A press on 1.0 gives 1.333, which wraps
        // to 0.
        if (v > step + 0.99f) v = 0.f;  // past the last state: the first
    } else {
        v = getCurrent() - step;
        // This mirrors the forward wrap: with step 1/3, a press on 0 gives -0.333, which is below
        // -0.323, so it wraps to 1.
        if (v < 0.01f - step) v = 1.f;  // before the first state: the last
    }
    setShownValue(v);
    valueChanged();
    endEdit();
    return false;
}

void COnOffButtonPl::draw(gui::CDrawContext& context) {
    if (!bitmap_ || !bitmap_->isValid()) return;
    // The source offset picks the state's row in the stack: state 2 of a button 20 pixels high is
    // read from y = 40.
    context.drawBitmap(*bitmap_, getViewSize(), {0, stateFor(drawValue()) * getHeight()});
}

std::uint64_t COnOffButtonPl::drawnState() const { return static_cast<std::uint64_t>(stateFor(drawValue())); }
