// A menu over an enumeration whose names may come in groups: a run of entries that share the text
// before their "$" goes into a submenu titled with that text. This instrument's lists have no "$",
// so its menus are flat. CMenuECS is the controller-assignment menu, drawn as a two-state button.
// UI thread.
#pragma once

#include <memory>

#include "editor/CMenuSimple.h"
#include "editor/gui/CBitmap.h"

class CSubMenuPl;

class CMenuWithSub : public CMenuSimple, public gui::CControlListener {
public:
    static constexpr int kMaxPositions = 256;
    static constexpr int kMaxSubmenus = 32;

    CMenuWithSub(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth);

    void selectNormalized(float x) override;
    void rebuild() override;
    // The prefix length of list position p: where its "$" stands (0: none).
    int groupPrefixLength(int listIndex) const;
    // p is not the last position, has a prefix and the next name starts with the same prefix.
    bool sameGroupAsNext(int listIndex) const;
    // The list position last selected (0-based).
    int getCurrentPosition() const { return position_; }
    // The menu or submenu that holds list position p (null outside the list).
    gui::COptionMenu* holderOf(int listIndex) const;
    // Selects list position p in its holder and shows it; false outside the list.
    bool selectPosition(int listIndex);
    // The normalized value of list position p as the menu records it.
    float valueOfPosition(int listIndex) const;
    int getSubmenuCount() const { return submenuCount_; }

    std::string getDisplayText() const override;

    // A submenu's choice (the submenus report to their parent).
    void valueChanged(gui::CControl* control) override;
    // The wheel steps to the next (positive distance) or previous list position, within the list;
    // the step is a whole gesture (begin edit, the value, end edit).
    bool onWheel(const gui::Event& event) override;

protected:
    void popupClosed(gui::COptionMenu* holder, int index) override;
    float normalizedOf(int position) const override { return valueOfPosition(position); }

private:
    void addOwn(int position);
    int buildSubmenu(int position, int prefixLength);

    gui::COptionMenu* holder_[kMaxPositions] = {};
    float ownValue_[kMaxPositions] = {};   // by own entry number
    int ownNumber_[kMaxPositions] = {};    // by list position: its number among the own entries
    int ownCount_ = 0;
    int submenuCount_ = 0;
    int position_ = 0;
};

// The controller-assignment menu: the seven actions of the controller assignment's "Mode" as
// entries; drawn as a button, dark while the assignment is "Off" (entry 0), lit otherwise.
class CMenuECS : public CMenuWithSub {
public:
    CMenuECS(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth,
             std::shared_ptr<const gui::CBitmap> bitmap);
    void draw(gui::CDrawContext& context) override;

private:
    std::shared_ptr<const gui::CBitmap> bitmap_;
};
