/*
 * A control offering a list of entries, each with a title, a check flag and optionally an owned
 * submenu; `current_` is the chosen index, −1 for none. A left press opens a `CPopupMenuView` as
 * the frame's modal overlay, anchored at the control in frame coordinates. When the pop-up ends,
 * its callback clears `popupOpen_` and `popupClosed` applies the choice to the menu or submenu
 * that held it, reporting it to the host as a begin / value / end edit. Drawing shows the current
 * entry's title, and `drawnState` summarises what is drawn.
 */
#include "editor/gui/COptionMenu.h"

#include <functional>

#include "editor/gui/CFrame.h"
#include "editor/gui/CPopupMenuView.h"

namespace gui {

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int tag) : CControl(size, listener, tag) {}

COptionMenu::~COptionMenu() = default;

void COptionMenu::removeAllEntry() {
    // Owned submenus go with their entries, and nothing remains chosen.
    entries_.clear();
    current_ = -1;
    updateDirty();
}

int COptionMenu::addEntry(const std::string& title) {
    entries_.push_back(Entry{title, false, nullptr});
    // The new entry's index is always the last one.
    return getNbEntries() - 1;
}

int COptionMenu::addSubmenu(const std::string& title, std::unique_ptr<COptionMenu> submenu) {
    entries_.push_back(Entry{title, false, std::move(submenu)});
    return getNbEntries() - 1;
}

const COptionMenu::Entry* COptionMenu::getEntry(int index) const {
    // Out of range, including −1, gives null rather than failing.
    return index >= 0 && index < getNbEntries() ? &entries_[static_cast<std::size_t>(index)] : nullptr;
}

COptionMenu* COptionMenu::getSubmenu(int index) const {
    const Entry* e = getEntry(index);
    return e != nullptr ? e->submenu.get() : nullptr;
}

bool COptionMenu::setCurrent(int index) {
    if (index < 0 || index >= getNbEntries()) return false;
    // Leaves exactly one entry checked; a bad index returns false earlier and changes nothing.
    for (Entry& e : entries_) e.checked = false;
    entries_[static_cast<std::size_t>(index)].checked = true;
    current_ = index;
    updateDirty();
    return true;
}

void COptionMenu::clearCurrent() {
    for (Entry& e : entries_) e.checked = false;
    current_ = -1;
    updateDirty();
}

std::string COptionMenu::getDisplayText() const {
    const Entry* e = getEntry(current_);
    return e != nullptr ? e->title : std::string();
}

void COptionMenu::setFontColor(CColor colour) {
    fontColour_ = colour;
    setDirty(true);
}

void COptionMenu::draw(CDrawContext& context) {
    drawParentBackground(context);
    context.drawString(getDisplayText(), getViewSize(), fontSize_, fontColour_, align_);
}

bool COptionMenu::popup() {
    CFrame* frame = getFrame();
    // Refuses with no frame, no entries, or a pop-up already open from this menu.
    if (frame == nullptr || getNbEntries() == 0 || popupOpen_) return false;
    // The overlay works in frame coordinates, so the control's rectangle is moved there.
    const CRect anchor(localToFrame(getViewSize().getTopLeft()), getViewSize().getSize());
    popupOpen_ = true;
    frame->openOverlay(std::make_unique<CPopupMenuView>(*this, anchor, frame->getViewSize(),
                                                        [this](COptionMenu* holder, int index) {
                                                            // Cleared before the choice is applied, so the menu
                                                            // can open again from the code that reacts to it.
                                                            popupOpen_ = false;
                                                            popupClosed(holder, index);
                                                        }));
    return true;
}

bool COptionMenu::onMouseDown(const Event& event) {
    if ((event.buttons & kLButton) == 0) return false;
    popup();
    return false;  // the pop-up takes the rest of the gesture
}

void COptionMenu::popupClosed(COptionMenu* holder, int index) {
    // `holder` may be this menu or a submenu; a cancel or a bad index makes `setCurrent` fail and
    // sends no edit, though `touched` still runs.
    if (holder != nullptr && holder->setCurrent(index)) {
        // A choice is one whole gesture for the host: begin, the value, end.
        beginEdit();
        holder->valueChanged();
        endEdit();
    }
    touched();
}

std::uint64_t COptionMenu::drawnState() const {
    // The title hash is mixed with `current_ + 1` placed in the top bits: none chosen adds 0,
    // entry 2 adds 3 << 48, so equal titles at different indices usually give different values.
    return std::hash<std::string>{}(getDisplayText()) ^ (static_cast<std::uint64_t>(current_ + 1) << 48);
}

}  // namespace gui
