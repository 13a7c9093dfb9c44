// The base of the editor's controls: one value record, a control type, and the one mouse and wheel
// behaviour they share.
//
// The value record: the value the mouse sets (getValue(), the one the listener reads), the value the
// gesture started from, the value last set from outside as shown (current: 1 - x when inverted), the
// value last drawn, and the default (the layer's default value).
//
// A mouse gesture is a small state machine driven by the layer's events: the press starts it, every
// move is one turn of it, the release or a cancel ends it. What a press starts:
//   - a text-carrying control triggers once, or repeats while the left or right button is held
//     (at once, after 480 ms, then 40 ms sooner each time down to one every 200 ms);
//   - with Control held the value goes back to the default;
//   - a double click (where enabled) runs resetToDefault;
//   - with Alt held the parameter steps up (click above the middle) or down, at once and then every
//     200 ms until the release;
//   - the left or right button drags: every move sets valueFromMouse (Shift: fine), and the press
//     itself is the first turn.
// Timers run on the frame's idle pass and exist only while a gesture holds the button; nothing
// waits. One wheel event asks for one parameter step (stepUp / stepDown) from every control type
// but plain (0) and wheel-exempt (16). Every change made by a gesture or the wheel lies between a
// begin and an end of edit on the control's tag (text-carrying controls send none).
//
// Threads: UI thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "editor/gui/CColor.h"
#include "editor/gui/CControl.h"

class CControlPl : public gui::CControl {
public:
    // What the editor and the wheel switch on.
    enum ControlType : int {
        kPlain = 0,
        kKnob = 2,
        kOnOff = 5,  // multi-state buttons and lamps
        kRadio = 7,
        kValueDisplay = 11,
        kDepthDisplay = 13,
        kPageSwitch = 15,
        kWheelExempt = 16,
    };
    // Alt stepping: one step at the click, then one every this many milliseconds while held.
    static constexpr int kStepPeriodMs = 200;
    // Auto-repeat: the wait after a send is count x 40 ms, count going from 12 down to 5.
    static constexpr int kRepeatTickMs = 40;
    static constexpr int kRepeatFirstCount = 12;
    static constexpr int kRepeatLastCount = 5;
    static constexpr gui::CColor kInitialFontColour{255, 0, 0, 255};

    CControlPl(const gui::CRect& size, gui::CControlListener* listener, int tag, int controlType = kPlain);
    ~CControlPl() override;

    int getControlType() const { return controlType_; }
    void setControlType(int type) { controlType_ = type; }
    // Set for one change notification: the listener is asked for one step instead of a value.
    bool wantsStepUp() const { return stepUp_; }
    bool wantsStepDown() const { return stepDown_; }
    // The control's result is a text (file-dialog buttons).
    bool carriesText() const { return carriesText_; }
    // The control displays a text set from outside.
    bool showsText() const { return showsText_; }
    bool autoRepeats() const { return autoRepeat_; }

    virtual const std::string& getText() const { return text_; }
    // Copies the text only when the control shows text; redraws only when it changed.
    virtual void setText(const std::string& text);

    // Knob movement (circular or linear); ignored while the mode is locked.
    virtual void setCircular(bool circular);
    bool isCircular() const { return circular_; }
    void setModeLocked(bool locked) { modeLocked_ = locked; }
    bool isModeLocked() const { return modeLocked_; }

    virtual void setFontColour(gui::CColor colour);
    gui::CColor getFontColour() const { return fontColour_; }

    // A mouse gesture runs in this control.
    bool isTracking() const { return tracking_; }
    // The control shows 1 - value.
    void setInverted(bool inverted);
    bool isInverted() const { return inverted_; }
    void setDoubleClickEnabled(bool enabled) { doubleClickEnabled_ = enabled; }
    bool isDoubleClickEnabled() const { return doubleClickEnabled_; }

    // From outside (the refresh from the synth): stores current (1 - x when inverted) and redraws
    // only when the drawn state changes. During a drag the mouse's value is left alone.
    void setValue(float value) override;
    // The value last set from outside, as shown.
    float getCurrent() const { return current_; }

    // The double-click action (nothing here).
    virtual void resetToDefault();
    // The shown value (0..1) for a mouse position of a drag; the base asks valueFromPoint.
    virtual float valueFromMouse(const gui::CPoint& where, bool fine);
    virtual float valueFromPoint(const gui::CPoint& where);
    // The action of a text-carrying control; true when the listener is to hear of it.
    virtual bool trigger(const gui::CPoint& where);

    bool onMouseDown(const gui::Event& event) override;
    void onMouseMoved(const gui::Event& event) override;
    void onMouseUp(const gui::Event& event) override;
    void onMouseCancel() override;
    bool onWheel(const gui::Event& event) override;
    void onTimer() override;

protected:
    // Which of count pictures (frames, states, choices) shows value v (0..1): 0 .. count - 1, with
    // the values in between rounded down (a hair of tolerance for values just below a step).
    static int pictureIndex(float v, int count) {
        if (count < 2) return 0;
        return std::clamp(static_cast<int>(v * static_cast<float>(count - 1) + 0.001f), 0, count - 1);
    }
    enum class Gesture { None, Drag, Step, Repeat };

    void setCarriesText(bool carries) { carriesText_ = carries; }
    void setShowsText(bool shows) { showsText_ = shows; }
    void setAutoRepeat(bool repeat) { autoRepeat_ = repeat; }
    // Sets the text whether or not the control shows it (a text-carrying control's result).
    void storeText(const std::string& text);

    // The mouse's value as shown (1 - value when inverted).
    float shownValue() const;
    // What to draw: the mouse's value while it drags, otherwise current.
    float drawValue() const;
    // Sets the value from a shown value (clamped): value and current both follow it.
    void setShownValue(float shown);
    // One change notification asking for a step up or down.
    void notifyStep(bool up);

    // Starts tracking a gesture (false while one runs) and remembers the buttons of the press.
    bool beginTracking(const gui::Event& event);
    // Ends the running gesture: timer stopped, step flags cleared, end of edit, tracking cleared.
    void endGesture();
    // Repeats repeatStep while the button is held: now, then on the accelerating schedule.
    void startRepeat();
    // One send of the repeat: the base triggers and notifies.
    virtual void repeatStep();

    Gesture gesture() const { return gesture_; }
    // The buttons and modifiers of the latest event of the gesture.
    std::uint32_t gestureButtons() const { return buttons_; }
    // Where the gesture's press was, and the mouse position of the previous turn.
    const gui::CPoint& clickPoint() const { return clickPoint_; }
    const gui::CPoint& lastMouse() const { return lastMouse_; }
    float startValueOfGesture() const { return startValueOfGesture_; }

    // What the picture depends on (the layer redraws when it changes): the shown value, the text of
    // a control that shows text, the font colour.
    std::uint64_t drawnState() const override;
    // The same for a control that draws a text: the text and the font colour.
    std::uint64_t textState(const std::string& text) const;

private:
    void dragTurn(const gui::CPoint& where, bool fine);
    void scheduleRepeat();

    int controlType_;
    bool stepUp_ = false;
    bool stepDown_ = false;
    bool carriesText_ = false;
    bool showsText_ = false;
    bool autoRepeat_ = false;
    bool inverted_ = false;
    bool circular_ = true;
    bool modeLocked_ = false;
    bool doubleClickEnabled_ = false;
    bool tracking_ = false;
    std::string text_;
    gui::CColor fontColour_ = kInitialFontColour;

    // The value record (value, tag and default are the layer's).
    float current_ = 0.f;
    float startValueOfGesture_ = 0.f;
    float lastNotified_ = 0.f;

    // The running gesture.
    Gesture gesture_ = Gesture::None;
    std::uint32_t buttons_ = 0;
    gui::CPoint clickPoint_;
    gui::CPoint lastMouse_;
    bool stepUpward_ = false;
    int repeatCount_ = 0;
    std::int64_t repeatDue_ = 0;
};
