/*
 * Base behaviour of controls. Values are clamped to 0..1, the listener is told of changes and
 * touches, a gesture's begin and end reach the frame once each, and a redraw is asked for only
 * when drawnState differs from the state recorded at the last paint.
 */
#include "editor/gui/CControl.h"

#include <algorithm>
#include <bit>

#include "editor/gui/CFrame.h"

namespace gui {

namespace {

// Comparisons with NaN are false, so NaN gives 0; 1.5 gives 1.
float clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }  // NaN -> 0

}  // namespace

CControl::CControl(const CRect& size, CControlListener* listener, int tag)
    : CView(size), listener_(listener), tag_(tag) {}

CControl::~CControl() = default;

void CControl::setValue(float value) {
    value_ = clamp01(value);
    updateDirty();
}

void CControl::setDefaultValue(float value) { default_ = clamp01(value); }

void CControl::valueChanged() {
    if (listener_ != nullptr) listener_->valueChanged(this);
}

void CControl::touched() {
    if (listener_ != nullptr) listener_->controlTouched(this);
}

void CControl::beginEdit() {
    // editing_ makes repeated calls send a single begin, and endEdit likewise a single end.
    if (editing_) return;
    editing_ = true;
    if (CFrame* frame = getFrame()) frame->beginEdit(tag_);
}

void CControl::endEdit() {
    if (!editing_) return;
    editing_ = false;
    if (CFrame* frame = getFrame()) frame->endEdit(tag_);
}

void CControl::setDirty(bool dirty) {
    dirty_ = dirty;
    if (dirty) invalid();
}

void CControl::updateDirty() {
    // A control that was never painted is always marked; after that, only a changed drawn state
    // marks it.
    if (!painted_ || drawnState() != paintedState_) setDirty(true);
}

void CControl::removed(CViewContainer* parent) {
    // An open gesture is ended before the base class's removal runs.
    endEdit();
    CView::removed(parent);
}

// The float's bit pattern is the state, so any change of the value counts as a change of the
// picture.
std::uint64_t CControl::drawnState() const { return std::bit_cast<std::uint32_t>(value_); }

void CControl::afterPaint() {
    dirty_ = false;
    painted_ = true;
    paintedState_ = drawnState();
}

}  // namespace gui
