// A knob drawn from a strip of frames (the skin's knob strip: 55 frames of 25 x 25 in 5 columns of
// 11 rows, filled column by column, frame 0 the minimum at the top left). It follows the mouse
// round its centre (circular mode) or by vertical drags (linear mode, Shift for fine steps). A knob
// without strip draws nothing but still reacts. UI thread.
#pragma once

#include <memory>

#include "editor/CControlPl.h"

namespace gui {
class CBitmap;
}

class CMIKnob : public CControlPl {
public:
    static constexpr int kStripColumns = 5;
    // 120: a drag of 240 pixels covers the range (2400 with Shift).
    static constexpr float kDefaultSensitivity = 120.f;
    // The sweep starts 150 degrees before straight up (plus the knob's start offset).
    static constexpr float kStartDegrees = 150.f;

    CMIKnob(const gui::CRect& size, gui::CControlListener* listener, int tag, std::shared_ptr<const gui::CBitmap> strip,
            int frameCount = 55, float sweepDegrees = 330.f, float startOffsetDegrees = 0.f, bool verticalStrip = false);

    // Multiplies the drag sensitivity by f (clamped to 0.01..2).
    virtual void scaleSensitivity(float f);
    float getSensitivity() const { return sensitivity_; }
    // The value for the mouse's angle round the centre; the value stays where the mouse crossed
    // the gap between the ends (a jump of more than 0.7).
    virtual float valueFromCircle(const gui::CPoint& where);
    // The value after a vertical move from the previous mouse position.
    virtual float valueFromDrag(const gui::CPoint& where, bool fine);
    float valueFromMouse(const gui::CPoint& where, bool fine) override;
    // A sweep of a whole turn wraps round instead of stopping at the ends.
    bool wraps() const { return sweepDegrees_ >= 359.99f; }

    // The strip frame for a shown value: trunc((frameCount - 1) v + 0.001).
    int frameIndex(float v) const;
    // Where frame n lies in the strip (logical pixels).
    gui::CPoint frameOrigin(int n) const;

    void draw(gui::CDrawContext& context) override;

protected:
    std::uint64_t drawnState() const override;

private:
    std::shared_ptr<const gui::CBitmap> strip_;
    int frameCount_;
    float sweepDegrees_;
    float startOffsetDegrees_;
    bool verticalStrip_;
    float sensitivity_ = kDefaultSensitivity;
};
