// An invisible area that sends an editor action to the synth when clicked: the page switches, the
// preset arrows (repeating while held: at once, after 480 ms, then 40 ms sooner each time down to
// one every 200 ms) and the random-sound area. With Alt held an alternative action is sent instead
// when one is set. A page switch (action 51) also swaps the page on a wheel notch; the other areas
// let the wheel pass. A right-click opens the area's context menu instead, when it has one. UI thread.
#pragma once

#include "editor/CControlPl.h"

class EditorSynth_c;
namespace gui {
class COptionMenu;
}

class CTouchAreaPl : public CControlPl {
public:
    // The editor action that swaps the pages: an area sending it is a page switch.

    // a = -1 means the current instrument to the synth.
    CTouchAreaPl(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth, int action,
                 int a, int b, bool autoRepeat = false);

    // The action sent by Alt-clicks (action < 0: none).
    void setAltAction(int action, int a, int b);
    int getAction() const { return action_; }

    // The menu a right-click opens (null: a right-click sends the action like a left one).
    void setContextMenu(gui::COptionMenu* menu) { contextMenu_ = menu; }

    // Sends the action of the click (the Alt one when Alt is held and there is one).
    void send(std::uint32_t modifiers);

    bool onMouseDown(const gui::Event& event) override;
    bool onWheel(const gui::Event& event) override;
    void draw(gui::CDrawContext&) override {}

protected:
    void repeatStep() override;

private:
    EditorSynth_c* synth_;
    int action_, a_, b_;
    int altAction_ = -1, altA_ = 0, altB_ = 0;
    gui::COptionMenu* contextMenu_ = nullptr;  // owned by the page
};
