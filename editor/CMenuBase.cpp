/*
 * Sets up the option-menu base and a submenu that reports its choice as a position within its
 * parent's whole list.
 */
#include "editor/CMenuBase.h"

CMenuBase::CMenuBase(const gui::CRect& size, gui::CControlListener* listener, int tag)
    : gui::COptionMenu(size, listener, tag) {}

CSubMenuPl::CSubMenuPl(gui::CControlListener* listener, int tag, int firstIndex, int total)
    : CMenuBase(gui::CRect(0, 0, 0, 0), listener, tag), total_(total) {
    // firstIndex_ belongs to the base, so it is set in the body, not the initializer list.
    firstIndex_ = firstIndex;
}

float CSubMenuPl::getNormalizedValue() const {
    // E.g. firstIndex 4, current 2, total 10 gives 0.6; a total of 0 or less gives 0.
    return total_ > 0 ? static_cast<float>(getCurrentIndex() + firstIndex_) / static_cast<float>(total_) : 0.0f;
}
