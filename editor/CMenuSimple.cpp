/*
 * Reads an enumeration's names out of a packed fixed-width string and lists them as menu entries,
 * one for each position from 0 to maximum - minimum. The constructor copies bounds, width and list
 * pointer from the synth once; rawEntry, entryName and addListEntry all read names through
 * rawEntryOf. showPosition keeps the current entry and the control value together, and popupClosed
 * wraps a user's choice in beginEdit, valueChanged and endEdit before reporting the touch.
 */
#include "editor/CMenuSimple.h"

#include <cmath>
#include <cstring>

CMenuSimple::CMenuSimple(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth)
    : CMenuBase(size, listener, tag), synth_(synth) {
    // Without a synth the bounds stay 0 and the list null, so hasList is false and rebuild leaves
    // the menu empty.
    if (synth_ != nullptr) {
        const EditorSynth_c::EntryDescription_c d = synth_->describeEntry(tag);
        minimum_ = d.minimum;
        maximum_ = d.maximum;
        entryWidth_ = d.entryWidth;
        list_ = d.list;
    }
}

std::string CMenuSimple::rawEntryOf(const char* list, int entryWidth, int range, int listIndex) {
    // Widths outside 1..319 and positions outside 0..range give an empty name.
    if (list == nullptr || entryWidth <= 0 || entryWidth >= 320 || listIndex < 0 || listIndex > range) return {};
    // The packed list holds exactly (range + 1) runs; never read past its end.
    const std::size_t length = std::strlen(list);
    // E.g. width 8, position 3 starts at 24; a string shorter than that gives "", and a last run
    // cut short keeps only what is left.
    const std::size_t at = static_cast<std::size_t>(listIndex) * static_cast<std::size_t>(entryWidth);
    if (at >= length) return std::string();
    std::string name(list + at, std::min<std::size_t>(static_cast<std::size_t>(entryWidth), length - at));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::string CMenuSimple::entryNameOf(const char* list, int entryWidth, int range, int listIndex) {
    std::string name = rawEntryOf(list, entryWidth, range, listIndex);
    const std::size_t dollar = name.find('$');
    // Only the first "$" is replaced; later ones stay.
    if (dollar != std::string::npos) name[dollar] = ' ';
    return name;
}

std::string CMenuSimple::rawEntry(int listIndex) const {
    return rawEntryOf(list_, entryWidth_, maximum_ - minimum_, listIndex);
}

std::string CMenuSimple::entryName(int listIndex) const {
    return entryNameOf(list_, entryWidth_, maximum_ - minimum_, listIndex);
}

void CMenuSimple::addListEntry(gui::COptionMenu* target, int listIndex, int, int skipChars) {
    if (target == nullptr) return;
    std::string name = entryName(listIndex);
    // A skip longer than the name empties it instead of failing.
    if (skipChars > 0) name.erase(0, std::min<std::size_t>(static_cast<std::size_t>(skipChars), name.size()));
    target->addEntry(name);
}

void CMenuSimple::addEntryFromList(gui::COptionMenu* target, int listIndex, int entryIndex) {
    addListEntry(target, listIndex, entryIndex, 0);
}

float CMenuSimple::normalizedOf(int position) const {
    const int range = maximum_ - minimum_;
    // E.g. range 4, position 3 gives 0.75.
    return range > 0 ? static_cast<float>(position) / static_cast<float>(range) : 0.0f;
}

void CMenuSimple::showPosition(int position) {
    // The value is set only when setCurrent reports success, so a refused position changes
    // neither.
    if (setCurrent(position)) setValue(normalizedOf(position));
}

void CMenuSimple::rebuild() {
    removeAllEntry();
    if (!hasList()) return;
    for (int i = 0; i <= maximum_ - minimum_; ++i) addEntryFromList(this, i, i);
    // The parameter's integer is turned into a list position by subtracting minimum: minimum -2
    // and value 1 give position 3.
    if (synth_ != nullptr) showPosition(synth_->getParameterInteger(getTag()) - minimum_);
}

void CMenuSimple::popupClosed(gui::COptionMenu* holder, int index) {
    // Choices from other menus or outside the entries are ignored, but touched() runs in every
    // case.
    if (holder == this && index >= 0 && index < getNbEntries()) {
        showPosition(index);
        beginEdit();
        valueChanged();
        endEdit();
    }
    touched();
}

void CMenuSimple::selectNormalized(float x) {
    // The 0.1 absorbs float rounding: range 4 and x 0.7499 give 3.0996, still position 3.
    const int position = static_cast<int>(static_cast<float>(maximum_ - minimum_) * x + 0.1f);
    showPosition(position);
}
