// An option menu over a parameter entry's enumeration: entry i of the menu is name i of the entry's
// packed list (entryWidth characters each, minimum..maximum), trailing spaces removed and the first
// "$" read as a space. Its value is the chosen entry as a normalized parameter value. UI thread.
#pragma once

#include <string>

#include "editor/CMenuBase.h"
#include "editor/EditorSynth.h"

class CMenuSimple : public CMenuBase {
public:
    // The menu edits parameter entry `tag` of synth; it fills itself at once.
    CMenuSimple(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth);

    // Shows the entry for a normalized value (a refresh from the synth): current =
    // trunc((maximum - minimum) x + 0.1); a position outside the list selects nothing.
    virtual void selectNormalized(float x);
    // Refills the menu from the enumeration and shows the parameter's value.
    virtual void rebuild();
    // Adds list name listIndex to target as its entry entryIndex, its first skipChars characters cut.
    virtual void addListEntry(gui::COptionMenu* target, int listIndex, int entryIndex, int skipChars);
    virtual void addEntryFromList(gui::COptionMenu* target, int listIndex, int entryIndex);

    // The name of list position i (trimmed, first "$" as a space); "" outside the list.
    std::string entryName(int listIndex) const;
    // The packed entry as stored (with its "$"), trailing spaces removed.
    std::string rawEntry(int listIndex) const;
    // Both for any packed list: entries of entryWidth characters, positions 0..range.
    static std::string rawEntryOf(const char* list, int entryWidth, int range, int listIndex);
    static std::string entryNameOf(const char* list, int entryWidth, int range, int listIndex);
    int getRange() const { return maximum_ - minimum_; }
    bool hasList() const { return list_ != nullptr && entryWidth_ > 0 && entryWidth_ < 320; }

protected:
    // The chosen entry is shown and sent; then the touch (for controller learn).
    void popupClosed(gui::COptionMenu* holder, int index) override;
    // current / (maximum - minimum), 0 when the range is empty.
    virtual float normalizedOf(int position) const;
    void showPosition(int position);  // keeps the control's value in step with the shown entry

    EditorSynth_c* synth_;
    int minimum_ = 0;
    int maximum_ = 0;
    int entryWidth_ = 0;
    const char* list_ = nullptr;
};
