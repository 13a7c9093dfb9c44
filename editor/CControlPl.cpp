/*
 * Keeps the layer's value, which the listener reads, in step with current, the value last set from
 * outside as it is shown (flipped when inverted). A press picks one gesture in onMouseDown, and
 * later moves, timer ticks and the release or a cancel drive it until endGesture clears it.
 * Notifications go out through valueChanged, with the step flags raised only around a step's own
 * notification.
 */
#include "editor/CControlPl.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "editor/gui/CFrame.h"

namespace {

float clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }  // NaN -> 0

}  // namespace

CControlPl::CControlPl(const gui::CRect& size, gui::CControlListener* listener, int tag, int controlType)
    : gui::CControl(size, listener, tag), controlType_(controlType) {
    // Every control asks for the wheel; onWheel itself turns the event down for the plain and
    // wheel-exempt types.
    setWantsWheel(true);
}

CControlPl::~CControlPl() = default;

// --- outside ---

void CControlPl::setValue(float value) {
    const float x = clamp01(value);
    // The layer keeps the unflipped value: with inversion on, setValue(0.3) stores current 0.7,
    // and outside a drag the layer's value becomes 0.3.
    current_ = inverted_ ? 1.f - x : x;
    if (gesture_ == Gesture::Drag)
        updateDirty();  // the mouse owns the value until the release
    else
        gui::CControl::setValue(x);
}

void CControlPl::setText(const std::string& text) {
    if (showsText_) storeText(text);
}

void CControlPl::storeText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    updateDirty();
}

void CControlPl::setCircular(bool circular) {
    if (!modeLocked_) circular_ = circular;
}

void CControlPl::setFontColour(gui::CColor colour) {
    fontColour_ = colour;
    updateDirty();
}

void CControlPl::setInverted(bool inverted) {
    if (inverted == inverted_) return;
    inverted_ = inverted;
    current_ = 1.f - current_;
}

float CControlPl::shownValue() const { return inverted_ ? 1.f - getValue() : getValue(); }

float CControlPl::drawValue() const { return gesture_ == Gesture::Drag ? shownValue() : current_; }

void CControlPl::setShownValue(float shown) {
    current_ = clamp01(shown);
    // Example with inversion on: shown 0.25 gives current 0.25 and a layer value of 0.75.
    gui::CControl::setValue(inverted_ ? 1.f - current_ : current_);
}

// --- virtual operations ---

void CControlPl::resetToDefault() {}

float CControlPl::valueFromMouse(const gui::CPoint& where, bool) { return valueFromPoint(where); }

float CControlPl::valueFromPoint(const gui::CPoint&) { return 0.f; }

bool CControlPl::trigger(const gui::CPoint&) { return false; }

// --- the gesture ---

bool CControlPl::beginTracking(const gui::Event& event) {
    if (tracking_) return false;
    tracking_ = true;
    buttons_ = event.buttons;
    clickPoint_ = lastMouse_ = event.where();
    stepUp_ = stepDown_ = false;
    return true;
}

bool CControlPl::onMouseDown(const gui::Event& event) {
    // A second press while a gesture runs (another button) belongs to that gesture: ignored.
    if (!beginTracking(event)) return true;
    touched();
    // The gesture starts from the value last set from outside.
    gui::CControl::setValue(inverted_ ? 1.f - current_ : current_);
    // Both start at the value from before the gesture, so the first drag turn notifies only if it
    // moves the value.
    startValueOfGesture_ = lastNotified_ = getValue();
    if (!carriesText_) beginEdit();

    const std::uint32_t b = event.buttons;
    const bool leftOrRight = (b & (gui::kLButton | gui::kRButton)) != 0;
    if (carriesText_) {
        if (autoRepeat_) {
            if (leftOrRight) {
                startRepeat();
                // The listener, called during the first send, may have ended the gesture; the
                // return reports whether it still runs.
                return tracking_;
            }
        } else if (trigger(event.where())) {
            valueChanged();
        }
    } else if (b & gui::kControl) {
        // Passing the default through the inversion leaves the layer's value at the default
        // itself: with inversion on, default 0.2 is shown as 0.8.
        setShownValue(inverted_ ? 1.f - getDefaultValue() : getDefaultValue());
        valueChanged();
    } else if (doubleClickEnabled_ && event.isDoubleClick()) {
        resetToDefault();
        valueChanged();
    } else if (b & gui::kAlt) {
        // The click decides the direction for the whole gesture.
        stepUpward_ = event.y < getViewSize().top + getHeight() / 2;
        gesture_ = Gesture::Step;
        notifyStep(stepUpward_);
        if (tracking_) startTimer(kStepPeriodMs);
        return tracking_;
    } else if (leftOrRight) {
        gesture_ = Gesture::Drag;
        dragTurn(event.where(), (b & gui::kShift) != 0);  // the press is the first turn
        return tracking_;
    }
    // The gesture was the press alone.
    endGesture();
    return false;
}

void CControlPl::dragTurn(const gui::CPoint& where, bool fine) {
    setShownValue(valueFromMouse(where, fine));
    lastMouse_ = where;
    // A turn that leaves the value where it was sends no notification, for example when the mouse
    // stays past either end and the value stays clamped.
    if (getValue() != lastNotified_) {
        lastNotified_ = getValue();
        valueChanged();
    }
}

void CControlPl::onMouseMoved(const gui::Event& event) {
    if (!tracking_) return;
    buttons_ = event.buttons;
    if (gesture_ == Gesture::Drag) dragTurn(event.where(), (event.buttons & gui::kShift) != 0);
}

void CControlPl::onMouseUp(const gui::Event&) {
    if (tracking_) endGesture();
}

void CControlPl::onMouseCancel() {
    if (tracking_) endGesture();
}

void CControlPl::endGesture() {
    // The timer is stopped first, so no idle tick runs a step or a repeat for a gesture that has
    // ended.
    stopTimer();
    gesture_ = Gesture::None;
    stepUp_ = stepDown_ = false;
    tracking_ = false;
    endEdit();
    updateDirty();  // from the mouse's value back to current
}

void CControlPl::notifyStep(bool up) {
    // The flags are raised only while valueChanged runs, so the listener reads a step request from
    // wantsStepUp or wantsStepDown, and later changes are not taken as steps.
    stepUp_ = up;
    stepDown_ = !up;
    valueChanged();
    stepUp_ = stepDown_ = false;
    updateDirty();
}

void CControlPl::startRepeat() {
    gesture_ = Gesture::Repeat;
    repeatCount_ = kRepeatFirstCount;
    gui::CFrame* frame = getFrame();
    // Without a frame the due time starts at 0 and scheduleRepeat starts no timer, so only the
    // first send happens.
    repeatDue_ = frame != nullptr ? frame->now() : 0;
    repeatStep();
    if (tracking_) scheduleRepeat();
}

void CControlPl::scheduleRepeat() {
    // The next send is due count x 40 ms after the previous one was due: late idle passes do not
    // stretch the schedule.
    repeatDue_ += static_cast<std::int64_t>(repeatCount_) * kRepeatTickMs;
    // For a press at 1000 ms the sends fall at 1000, 1480, 1920, 2320, 2680, 3000, 3280, 3520 and
    // then every 200 ms; a timer waits at least 1 ms even when the send is already overdue.
    repeatCount_ = std::max(repeatCount_ - 1, kRepeatLastCount);
    if (gui::CFrame* frame = getFrame())
        startTimer(static_cast<int>(std::max<std::int64_t>(1, repeatDue_ - frame->now())));
}

void CControlPl::repeatStep() {
    trigger(lastMouse_);
    valueChanged();
    updateDirty();
}

void CControlPl::onTimer() {
    if (!tracking_) {
        stopTimer();
        return;
    }
    if (gesture_ == Gesture::Step) {
        notifyStep(stepUpward_);
    } else if (gesture_ == Gesture::Repeat) {
        repeatStep();
        if (tracking_) scheduleRepeat();
    } else {
        stopTimer();
    }
}

bool CControlPl::onWheel(const gui::Event& event) {
    if (controlType_ == kPlain || controlType_ == kWheelExempt) return false;
    if (tracking_ || event.wheel == 0) return true;  // a gesture holds the edit
    beginEdit();
    // One event is one step whatever its size: only the sign of wheel picks the direction, and the
    // begin and end of edit enclose just that step.
    notifyStep(event.wheel > 0);
    endEdit();
    return true;
}

// --- drawing ---

std::uint64_t CControlPl::drawnState() const {
    // The value's bits fill the low half and the font colour's bits the high half; the text hash
    // is mixed in only when the control shows text, so a stored text that is not shown causes no
    // redraw.
    std::uint64_t state = std::bit_cast<std::uint32_t>(drawValue());
    state ^= static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(fontColour_)) << 32;
    if (showsText_) state ^= std::hash<std::string>()(text_) * 31;
    return state;
}

std::uint64_t CControlPl::textState(const std::string& text) const {
    return std::hash<std::string>()(text) ^ static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(fontColour_)) << 32;
}

