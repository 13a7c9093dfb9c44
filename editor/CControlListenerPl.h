// The listener of the editor's controls (the Edit records and the editor itself): the layer's
// listener plus the modifier-click hook, which lets a listener take a modified click before the
// control does. UI thread.
#pragma once

#include <cstdint>

#include "editor/gui/CControl.h"

class CControlListenerPl : public gui::CControlListener {
public:
    // A click with modifiers on a control: a non-zero answer means the listener took it. Nobody
    // takes one in this editor.
    virtual int controlModifierClicked(gui::CControl*, std::uint32_t /*buttons*/) { return 0; }
};
