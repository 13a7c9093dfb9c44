/*
 * Builds a menu whose list positions are either its own entries or entries of submenus grouped by
 * the text before "$". rebuild walks positions 0..last and records in holder_ the menu that holds
 * each one; own entries also get their entry number (ownNumber_) and their value (ownValue_).
 * selectPosition, valueOfPosition, getDisplayText and onWheel all read holder_, so they only find
 * positions after a rebuild. Choices return through popupClosed for own entries and valueChanged
 * for submenus, which have this menu as their listener; both end in selectPosition.
 */
#include "editor/CMenuWithSub.h"

#include <algorithm>

#include "editor/gui/CDrawContext.h"

CMenuWithSub::CMenuWithSub(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth)
    : CMenuSimple(size, listener, tag, synth) {
    // Without this the wheel handler below receives no events.
    setWantsWheel(true);
}

int CMenuWithSub::groupPrefixLength(int listIndex) const {
    const std::string raw = rawEntry(listIndex);
    const std::size_t dollar = raw.find('$');
    // E.g. "Osc$Saw" gives 3.
    return dollar == std::string::npos ? 0 : static_cast<int>(dollar);
}

bool CMenuWithSub::sameGroupAsNext(int listIndex) const {
    // The last position has no successor, so it never starts or extends a run.
    if (listIndex < 0 || listIndex >= getRange()) return false;
    const int prefix = groupPrefixLength(listIndex);
    if (prefix <= 0) return false;
    const std::string here = rawEntry(listIndex);
    const std::string next = rawEntry(listIndex + 1);
    // E.g. "Osc$Saw" followed by "Osc$Sq" share "Osc" and fall into one submenu.
    return next.size() >= static_cast<std::size_t>(prefix) && here.compare(0, prefix, next, 0, prefix) == 0;
}

void CMenuWithSub::addOwn(int position) {
    // The entry number this position gets, taken before the entry is added.
    const int number = getNbEntries();
    addEntryFromList(this, position, number);
    holder_[position] = this;
    ownNumber_[position] = number;
    // The base formula is called directly: the override goes through valueOfPosition, which would
    // read ownValue_ for this position before it is written.
    ownValue_[number] = CMenuSimple::normalizedOf(position);
    ++ownCount_;
}

// A submenu for the run of names from position on that share its prefix; returns the position
// after the run.
int CMenuWithSub::buildSubmenu(int position, int prefixLength) {
    // The submenu reports to this menu and holds position as its first index and the full range as
    // total, so its normalized value is the list position over the range.
    auto submenu = std::make_unique<CSubMenuPl>(this, getTag(), position, getRange());
    int p = position;
    // The run ends with the first entry whose successor differs, which is included.
    for (;;) {
        addEntryFromList(submenu.get(), p, submenu->getNbEntries());
        holder_[p] = submenu.get();
        // The run also stops at kMaxPositions, so holder_ is never written past its end. Names
        // "A$1", "A$2", "B" give one run over 0 and 1, and the call returns 2.
        const bool more = sameGroupAsNext(p) && p + 1 < kMaxPositions;
        ++p;
        if (!more) break;
    }
    // The submenu is titled with the raw text before the "$".
    addSubmenu(rawEntry(position).substr(0, static_cast<std::size_t>(prefixLength)), std::move(submenu));
    ++submenuCount_;
    return p;
}

void CMenuWithSub::rebuild() {
    removeAllEntry();
    // Cleared so positions this build does not reach read as outside the list.
    for (auto& h : holder_) h = nullptr;
    ownCount_ = 0;
    submenuCount_ = 0;
    if (!hasList()) return;
    // Only the first 256 positions of a longer list get entries.
    const int last = std::min(getRange(), kMaxPositions - 1);
    for (int p = 0; p <= last;) {
        // Once 32 submenus exist, further grouped names become own entries.
        if (submenuCount_ < kMaxSubmenus && sameGroupAsNext(p)) {
            p = buildSubmenu(p, groupPrefixLength(p));
        } else {
            addOwn(p);
            ++p;
        }
    }
    if (synth_ != nullptr) selectPosition(synth_->getParameterInteger(getTag()) - minimum_);
}

gui::COptionMenu* CMenuWithSub::holderOf(int listIndex) const {
    return listIndex >= 0 && listIndex < kMaxPositions ? holder_[listIndex] : nullptr;
}

float CMenuWithSub::valueOfPosition(int listIndex) const {
    gui::COptionMenu* holder = holderOf(listIndex);
    if (holder == nullptr) return 0.0f;
    if (holder == this) return ownValue_[ownNumber_[listIndex]];
    // Submenu positions use the plain position / range formula.
    return CMenuSimple::normalizedOf(listIndex);  // (its place in the submenu + firstIndex) / total
}

bool CMenuWithSub::selectPosition(int listIndex) {
    gui::COptionMenu* holder = holderOf(listIndex);
    if (holder == nullptr) return false;
    position_ = listIndex;
    if (holder == this) {
        setCurrent(ownNumber_[listIndex]);
    } else {
        // Inside a submenu the entry index is the position minus the submenu's first index; the
        // main menu's own selection is cleared.
        holder->setCurrent(listIndex - static_cast<CSubMenuPl*>(holder)->getFirstIndex());
        clearCurrent();
    }
    setValue(valueOfPosition(listIndex));
    updateDirty();
    return true;
}

void CMenuWithSub::selectNormalized(float x) {
    // Same rounding as the simple menu; positions without a holder are refused by selectPosition.
    selectPosition(static_cast<int>(static_cast<float>(getRange()) * x + 0.1f));
}

std::string CMenuWithSub::getDisplayText() const {
    gui::COptionMenu* holder = holderOf(position_);
    if (holder == nullptr) return std::string();
    if (holder == this) return gui::COptionMenu::getDisplayText();
    // A submenu position shows the submenu's text for its current entry.
    return holder->getDisplayText();
}

void CMenuWithSub::popupClosed(gui::COptionMenu* holder, int index) {
    int position = -1;
    if (holder == this) {
        // Searches for the first own position whose entry number is the chosen index.
        for (int p = 0; p < kMaxPositions && position < 0; ++p)
            if (holder_[p] == this && ownNumber_[p] == index) position = p;
    } else if (auto* submenu = dynamic_cast<CSubMenuPl*>(holder)) {
        position = index + submenu->getFirstIndex();
    }
    if (position >= 0 && selectPosition(position)) {
        beginEdit();
        // Qualified because the valueChanged(CControl*) declared in this class hides the inherited
        // one without arguments.
        CControl::valueChanged();
        endEdit();
    }
    touched();
}

bool CMenuWithSub::onWheel(const gui::Event& event) {
    // An empty or unbuilt menu has no holder at position 0 and ignores the wheel.
    if (event.wheel == 0 || holderOf(0) == nullptr) return false;
    const int last = std::min(getRange(), kMaxPositions - 1);
    // One step per event whatever the wheel amount, clamped at both ends; at an end the gesture is
    // still sent with the same position.
    const int position = std::clamp(position_ + (event.wheel > 0 ? 1 : -1), 0, last);
    beginEdit();
    selectPosition(position);
    CControl::valueChanged();
    endEdit();
    return true;
}

void CMenuWithSub::valueChanged(gui::CControl* control) {
    auto* submenu = dynamic_cast<CSubMenuPl*>(control);
    // Only submenus are handled; other controls are ignored.
    if (submenu == nullptr) return;
    selectPosition(submenu->getCurrentIndex() + submenu->getFirstIndex());
    CControl::valueChanged();
}

CMenuECS::CMenuECS(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth,
                   std::shared_ptr<const gui::CBitmap> bitmap)
    : CMenuWithSub(size, listener, tag, synth), bitmap_(std::move(bitmap)) {}

void CMenuECS::draw(gui::CDrawContext& context) {
    drawParentBackground(context);
    if (!bitmap_) return;
    // Lit for every position but 0; the lit image lies one control height lower in the bitmap.
    const bool lit = getCurrentPosition() != 0;
    context.drawBitmap(*bitmap_, getViewSize(), gui::CPoint(0, lit ? getHeight() : 0.0));
}
