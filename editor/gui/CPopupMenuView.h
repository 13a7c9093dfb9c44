// The pop-up of an option menu, drawn inside our own window as the frame's modal overlay (separate
// pop-up windows misbehave in Linux hosts): the entries in one or more columns, clamped to the
// window, scrolling when a list is longer than the window holds; submenus beside their parent.
//
// Mouse: hover highlights, a click on an entry chooses it (or opens its submenu), a click outside
// every column closes without a choice. Keys: arrows, Page Up/Down, Home/End, Return or Enter
// chooses, Escape closes a submenu or the pop-up, typing the first letters of an entry jumps to it.
// The frame gives the overlay every event while it is open. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/gui/CView.h"

namespace gui {

class COptionMenu;

class CPopupMenuView : public CView {
public:
    static constexpr double kRowHeight = 13;
    static constexpr double kFontSize = 11;
    static constexpr double kMargin = 2;        // between the window's edge and a column
    static constexpr double kTickWidth = 12;    // the room for the tick before the title
    static constexpr double kArrowHeight = 10;  // the scroll arrows of a list longer than the window
    static constexpr std::uint32_t kTypeAheadMs = 1000;

    // menu: the entry chosen is reported with the menu (or submenu) that holds it; a close without a
    // choice reports null and -1. anchor: the menu's rectangle (frame coordinates); bounds: the
    // window (frame coordinates).
    using Done = std::function<void(COptionMenu* holder, int index)>;
    CPopupMenuView(COptionMenu& menu, const CRect& anchor, const CRect& bounds, Done done);

    // For tests and keys: the level shown (0 = the menu, 1 = a submenu ...), its hovered entry.
    int getLevelCount() const { return static_cast<int>(levels_.size()); }
    int getHovered(int level) const;
    CRect getLevelRect(int level) const;
    // The rectangle (frame coordinates) of entry index of a level, or an empty one when it is not
    // shown (scrolled away).
    CRect getEntryRect(int level, int index) const;
    int getColumns(int level) const;
    bool isScrolling(int level) const;

    void draw(CDrawContext& context) override;
    bool hitTest(const CPoint&) const override { return true; }  // modal: the whole window
    bool onMouseDown(const Event& event) override;
    void onMouseMoved(const Event& event) override;
    void onMouseUp(const Event& event) override;
    bool onWheel(const Event& event) override;
    bool onKeyDown(const Event& event) override;
    bool onKeyUp(const Event& event) override;

private:
    struct Level {
        COptionMenu* menu = nullptr;
        CRect rect;           // frame coordinates, with its border
        int columns = 1;
        int rows = 0;         // rows per column (the visible rows when scrolling)
        double columnWidth = 0;
        bool scrolling = false;
        int top = 0;          // first entry shown when scrolling
        int hovered = -1;
    };

    Level layout(COptionMenu* menu, const CRect& anchor, bool beside) const;
    // The entry under a point of a level (-1 none); -2 / -3 for the scroll arrows.
    int entryAt(const Level& level, const CPoint& p) const;
    int levelAt(const CPoint& p) const;
    void openSubmenu(int level, int index);
    void closeLevelsAfter(int level);
    void choose(int level, int index);
    void finish(COptionMenu* holder, int index);
    void setHovered(int level, int index);
    void ensureVisible(Level& level);
    void invalidLevels();

    Done done_;
    CRect bounds_;
    std::vector<Level> levels_;
    std::string typed_;
    std::uint32_t typedAt_ = 0;
    bool finished_ = false;
};

}  // namespace gui
