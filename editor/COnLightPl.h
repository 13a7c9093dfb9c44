// A lamp (the chorus lamp): the upper half of its bitmap while the value is 0, the lower half (lit)
// above. Passive: it takes neither the mouse nor the wheel. UI thread.
#pragma once

#include <memory>

#include "editor/CControlPl.h"

namespace gui {
class CBitmap;
}

class COnLightPl : public CControlPl {
public:
    COnLightPl(const gui::CRect& size, gui::CControlListener* listener, int tag, std::shared_ptr<const gui::CBitmap> bitmap);

    bool isLit() const { return drawValue() > 0.00001f; }

    bool onMouseDown(const gui::Event&) override { return false; }
    void draw(gui::CDrawContext& context) override;

protected:
    std::uint64_t drawnState() const override { return isLit() ? 1 : 0; }

private:
    std::shared_ptr<const gui::CBitmap> bitmap_;
};
