// A button of several states (the glide mode: OFF, HELD, ON, BEND), drawn from a bitmap of the
// states stacked from the top, each as high as the button. The left button steps forward, any other
// button backward, wrapping round at both ends. UI thread.
#pragma once

#include <memory>

#include "editor/CControlPl.h"

namespace gui {
class CBitmap;
}

class COnOffButtonPl : public CControlPl {
public:
    COnOffButtonPl(const gui::CRect& size, gui::CControlListener* listener, int tag,
                   std::shared_ptr<const gui::CBitmap> bitmap, int stateCount);

    int getStateCount() const { return stateCount_; }
    // The state shown for a value: trunc(v (stateCount - 1) + 0.001).
    int stateFor(float v) const;

    // One step at the press, between a begin and an end of edit.
    bool onMouseDown(const gui::Event& event) override;
    void draw(gui::CDrawContext& context) override;

protected:
    std::uint64_t drawnState() const override;

private:
    std::shared_ptr<const gui::CBitmap> bitmap_;
    int stateCount_;
};
