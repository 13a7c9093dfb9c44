/*
 * Turns clicks, held presses and wheel notches on an invisible area into editor actions sent to
 * the synth. Every path ends in send, which picks either the normal action or the Alt action. A
 * held press repeats through startRepeat and repeatStep. Only a page switch answers the wheel.
 */
#include "editor/CTouchAreaPl.h"

#include "editor/gui/COptionMenu.h"

#include "editor/EditorSynth.h"

CTouchAreaPl::CTouchAreaPl(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth,
                           int action, int a, int b, bool autoRepeat)
    : CControlPl(size, listener, tag, action == EditorSynth_c::kActionTogglePage ? kPageSwitch : kWheelExempt),
      synth_(synth),
      action_(action),
      a_(a),
      b_(b) {
    setAutoRepeat(autoRepeat);
}

void CTouchAreaPl::setAltAction(int action, int a, int b) {
    altAction_ = action;
    altA_ = a;
    altB_ = b;
}

void CTouchAreaPl::send(std::uint32_t modifiers) {
    if (synth_ == nullptr) return;
    // send is handed event.buttons, so the Alt bit is read from that same mask. The Alt action is
    // used only when one has been set (not below 0).
    if (altAction_ >= 0 && (modifiers & gui::kAlt))
        synth_->handleEditorAction(altAction_, altA_, altB_, nullptr);
    else
        synth_->handleEditorAction(action_, a_, b_, nullptr);
}

bool CTouchAreaPl::onMouseDown(const gui::Event& event) {
    if (isTracking()) return true;
    // A right-click with a menu opens the menu and sends nothing.
    if (contextMenu_ != nullptr && (event.buttons & gui::kRButton) != 0) {
        contextMenu_->popup();
        return false;  // the pop-up takes the rest of the gesture
    }
    if (!autoRepeats()) {
        send(event.buttons);
        return false;
    }
    // Repetition needs the left or right button. The result tells whether tracking actually began.
    if (!(event.buttons & (gui::kLButton | gui::kRButton))) return false;
    beginTracking(event);
    startRepeat();
    return isTracking();
}

// Each repeat sends with the buttons recorded for the gesture, so every step takes the same action
// choice.
void CTouchAreaPl::repeatStep() { send(gestureButtons()); }

bool CTouchAreaPl::onWheel(const gui::Event& event) {
    // Other areas return false so the wheel passes on. A page switch takes every wheel event but
    // only acts on a nonzero notch.
    if (getControlType() != kPageSwitch) return false;
    if (event.wheel != 0) send(event.buttons);
    return true;
}
