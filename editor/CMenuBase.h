// The framework's option menus (the base and the submenu of a grouped menu): pop-up menus over a
// parameter entry's list of names, transparent on the panel. UI thread.
#pragma once

#include "editor/gui/COptionMenu.h"

class CMenuBase : public gui::COptionMenu {
public:
    CMenuBase(const gui::CRect& size, gui::CControlListener* listener, int tag);

    // The list position of the menu's first entry (submenus hold a run of the list).
    int getFirstIndex() const { return firstIndex_; }

protected:
    int firstIndex_ = 0;
};

// A run of consecutive list entries of a grouped menu: firstIndex is the list position of its first
// entry, total the parent's maximum - minimum.
class CSubMenuPl : public CMenuBase {
public:
    CSubMenuPl(gui::CControlListener* listener, int tag, int firstIndex, int total);

    // (current + firstIndex) / total.
    float getNormalizedValue() const;

private:
    int total_;
};
