/*
 * Lays out, draws and drives a modal pop-up of option-menu entries as a stack of levels: the root
 * menu first, then each open submenu after its parent. layout sizes a level and places it inside
 * the window. getEntryRect derives every entry rectangle from a level's columns, rows and scroll
 * top, and drawing, hit testing and partial repaints all go through it. Mouse and key handlers
 * move the hovered entry with setHovered, open or close levels, and end in choose, which either
 * opens a submenu or calls finish. finish runs at most once: it closes the overlay and hands the
 * holder and index to the done callback.
 */
#include "editor/gui/CPopupMenuView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "editor/gui/CDrawContext.h"
#include "editor/gui/CFrame.h"
#include "editor/gui/COptionMenu.h"
#include "editor/gui/VirtualKey.h"

namespace gui {
namespace {

constexpr CColor kBack{28, 31, 37, 250};
constexpr CColor kBorder{112, 121, 136, 255};
constexpr CColor kText{214, 222, 234, 255};
constexpr CColor kHover{64, 86, 118, 255};
constexpr CColor kTick{240, 110, 60, 255};
constexpr CColor kArrow{160, 168, 182, 255};

// Compares byte by byte, case-folded through unsigned char so that bytes above 127 do not reach
// tolower as negative values; an empty prefix matches any title.
bool startsWithNoCase(const std::string& title, const std::string& prefix) {
    if (prefix.size() > title.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(title[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

CPopupMenuView::CPopupMenuView(COptionMenu& menu, const CRect& anchor, const CRect& bounds, Done done)
    : CView(bounds), done_(std::move(done)), bounds_(bounds) {
    // The root hovers the current entry, and ensureVisible scrolls a long list so that this entry
    // is on screen when the pop-up opens.
    Level root = layout(&menu, anchor, false);
    root.hovered = menu.getCurrentIndex();
    levels_.push_back(root);
    ensureVisible(levels_.back());
}

// ---- Layout

CPopupMenuView::Level CPopupMenuView::layout(COptionMenu* menu, const CRect& anchor, bool beside) const {
    Level level;
    level.menu = menu;
    const int n = menu->getNbEntries();
    double widest = 0;
    bool submenus = false;
    for (int i = 0; i < n; ++i) {
        widest = std::max(widest, CDrawContext::getStringWidth(menu->getEntry(i)->title, kFontSize));
        submenus = submenus || menu->getSubmenu(i) != nullptr;
    }
    // The tick room, the widest title and a right padding, with extra padding when any entry needs
    // the submenu arrow; for example a widest title of 40.3 with submenus gives ceil(12 + 40.3 +
    // 18) = 71.
    level.columnWidth = std::ceil(kTickWidth + widest + (submenus ? 18 : 12));
    // The root column is at least as wide as the menu control it opens from; submenus keep their
    // own width.
    if (!beside) level.columnWidth = std::max(level.columnWidth, std::floor(anchor.getWidth()));
    const double height = bounds_.getHeight() - 2 * kMargin - 2;
    // Height available for rows inside the margins and the two border pixels; for a window 300
    // high this gives 294 / 13, so 22 rows.
    const int rowsFit = std::max(1, static_cast<int>(height / kRowHeight));
    if (n <= rowsFit) {
        level.rows = std::max(n, 1);
    } else {
        // Spreads the entries over as few columns as fit the height, then evens out the rows: with
        // 22 rows fitting and 50 entries, 3 columns of 17 rows.
        level.columns = (n + rowsFit - 1) / rowsFit;
        level.rows = (n + level.columns - 1) / level.columns;
        if (level.columns * level.columnWidth + 2 > bounds_.getWidth() - 2 * kMargin) {
            // Too many for columns: one column that scrolls.
            level.columns = 1;
            level.scrolling = true;
            // The visible rows of a scrolling list leave room for both arrow bands: with 294
            // available, (294 - 20) / 13 gives 21 rows.
            level.rows = std::max(1, static_cast<int>((height - 2 * kArrowHeight) / kRowHeight));
        }
    }
    const double w = level.columns * level.columnWidth + 2;
    const double h = level.rows * kRowHeight + 2 + (level.scrolling ? 2 * kArrowHeight : 0);
    double x = 0, y = 0;
    const double minX = bounds_.left + kMargin, maxX = bounds_.right - kMargin - w;
    const double minY = bounds_.top + kMargin, maxY = bounds_.bottom - kMargin - h;
    if (beside) {
        // Beside the parent's entry: to the right, or to the left when there is no room.
        x = anchor.right;
        // When a submenu does not fit to the right, it flips to the left of the last level.
        // openSubmenu closes the deeper levels before calling layout, so that last level is the
        // parent.
        if (x > maxX && !levels_.empty()) x = levels_.back().rect.left - w;
        // One pixel up, so the submenu's first row (its top plus the border) lines up with the
        // parent entry.
        y = anchor.top - 1;
    } else {
        x = anchor.left;
        y = anchor.bottom;                       // below the menu
        if (y > maxY) y = anchor.top - h;        // or above it
    }
    // Clamped into the window with the minimum applied last, so a level wider or taller than the
    // window sticks to the top-left margin.
    x = std::max(minX, std::min(x, maxX));
    y = std::max(minY, std::min(y, maxY));
    level.rect = CRect::make(std::round(x), std::round(y), w, h);
    return level;
}

CRect CPopupMenuView::getEntryRect(int levelIndex, int index) const {
    if (levelIndex < 0 || levelIndex >= getLevelCount()) return {};
    const Level& level = levels_[static_cast<std::size_t>(levelIndex)];
    if (index < 0 || index >= level.menu->getNbEntries()) return {};
    int column = 0, row = 0;
    double top = level.rect.top + 1;
    if (level.scrolling) {
        if (index < level.top || index >= level.top + level.rows) return {};
        row = index - level.top;
        top += kArrowHeight;
    } else {
        // Entries fill columns top to bottom: with 17 rows, entry 20 lands in column 1, row 3.
        column = index / level.rows;
        row = index % level.rows;
    }
    return CRect::make(level.rect.left + 1 + column * level.columnWidth, top + row * kRowHeight, level.columnWidth,
                       kRowHeight);
}

int CPopupMenuView::entryAt(const Level& level, const CPoint& p) const {
    if (!level.rect.pointInside(p)) return -1;
    if (level.scrolling) {
        if (p.y < level.rect.top + 1 + kArrowHeight) return -2;
        if (p.y >= level.rect.bottom - 1 - kArrowHeight) return -3;
    }
    // level must be an element of levels_, because its index is recovered from its address.
    const int levelIndex = static_cast<int>(&level - levels_.data());
    for (int i = 0; i < level.menu->getNbEntries(); ++i)
        if (getEntryRect(levelIndex, i).pointInside(p)) return i;
    return -1;
}

int CPopupMenuView::levelAt(const CPoint& p) const {
    // Searched from the deepest level, since later levels are drawn over earlier ones where they
    // overlap.
    for (int l = getLevelCount() - 1; l >= 0; --l)
        if (levels_[static_cast<std::size_t>(l)].rect.pointInside(p)) return l;
    return -1;
}

int CPopupMenuView::getHovered(int level) const {
    return level >= 0 && level < getLevelCount() ? levels_[static_cast<std::size_t>(level)].hovered : -1;
}

CRect CPopupMenuView::getLevelRect(int level) const {
    return level >= 0 && level < getLevelCount() ? levels_[static_cast<std::size_t>(level)].rect : CRect();
}

int CPopupMenuView::getColumns(int level) const {
    return level >= 0 && level < getLevelCount() ? levels_[static_cast<std::size_t>(level)].columns : 0;
}

bool CPopupMenuView::isScrolling(int level) const {
    return level >= 0 && level < getLevelCount() && levels_[static_cast<std::size_t>(level)].scrolling;
}

// ---- Drawing

void CPopupMenuView::draw(CDrawContext& context) {
    // Levels are drawn in order, so each submenu covers whatever part of its parent it overlaps.
    for (int l = 0; l < getLevelCount(); ++l) {
        const Level& level = levels_[static_cast<std::size_t>(l)];
        context.fillRect(level.rect, kBack);
        context.frameRect(level.rect, kBorder);
        for (int i = 0; i < level.menu->getNbEntries(); ++i) {
            const CRect r = getEntryRect(l, i);
            // Entries scrolled out of a scrolling level have empty rectangles and are skipped.
            if (r.isEmpty()) continue;
            const COptionMenu::Entry* e = level.menu->getEntry(i);
            if (i == level.hovered) context.fillRect(r, kHover);
            if (e->checked) {
                // A tick: two strokes in the accent colour.
                const double cx = r.left + 6, cy = r.top + r.getHeight() / 2;
                context.drawLine({cx - 3, cy}, {cx - 1, cy + 2.5}, kTick, 1.5);
                context.drawLine({cx - 1, cy + 2.5}, {cx + 3, cy - 3}, kTick, 1.5);
            }
            CRect text = r;
            text.left += kTickWidth;
            // Leaves room at the right for the submenu arrow.
            text.right -= e->submenu ? 12 : 4;
            context.drawString(e->title, text, kFontSize, kText, HoriAlign::Left);
            if (e->submenu) {
                const double ax = r.right - 7, ay = r.top + r.getHeight() / 2;
                context.drawLine({ax - 2, ay - 3}, {ax + 1, ay}, kArrow, 1.2);
                context.drawLine({ax + 1, ay}, {ax - 2, ay + 3}, kArrow, 1.2);
            }
        }
        if (level.scrolling) {
            const double cx = level.rect.left + level.rect.getWidth() / 2;
            // Each scroll arrow is drawn only when more entries lie in that direction.
            if (level.top > 0) {
                const double y = level.rect.top + 1 + kArrowHeight / 2;
                context.drawLine({cx - 4, y + 2}, {cx, y - 2}, kArrow, 1.5);
                context.drawLine({cx, y - 2}, {cx + 4, y + 2}, kArrow, 1.5);
            }
            if (level.top + level.rows < level.menu->getNbEntries()) {
                const double y = level.rect.bottom - 1 - kArrowHeight / 2;
                context.drawLine({cx - 4, y - 2}, {cx, y + 2}, kArrow, 1.5);
                context.drawLine({cx, y + 2}, {cx + 4, y - 2}, kArrow, 1.5);
            }
        }
    }
}

void CPopupMenuView::invalidLevels() {
    for (const Level& level : levels_) invalidRect(level.rect);
}

// ---- Choosing

void CPopupMenuView::ensureVisible(Level& level) {
    // Moves top just enough to show the hovered entry: with 21 rows, top 0 and hovered 25, top
    // becomes 5.
    if (!level.scrolling || level.hovered < 0) return;
    if (level.hovered < level.top) level.top = level.hovered;
    if (level.hovered >= level.top + level.rows) level.top = level.hovered - level.rows + 1;
}

void CPopupMenuView::setHovered(int levelIndex, int index) {
    if (levelIndex < 0 || levelIndex >= getLevelCount()) return;
    Level& level = levels_[static_cast<std::size_t>(levelIndex)];
    const int n = level.menu->getNbEntries();
    if (n == 0) return;
    // Clamping keeps Up at the first entry and Down or Page Down at the last instead of wrapping.
    index = std::clamp(index, 0, n - 1);
    if (index == level.hovered) return;
    const int before = level.hovered;
    const int top = level.top;
    level.hovered = index;
    ensureVisible(level);
    // Only the two entries change, unless the list scrolled.
    if (level.top != top || before < 0) {
        invalidRect(level.rect);
        return;
    }
    invalidRect(getEntryRect(levelIndex, before));
    invalidRect(getEntryRect(levelIndex, index));
}

void CPopupMenuView::closeLevelsAfter(int levelIndex) {
    while (getLevelCount() > levelIndex + 1) {
        // Each removed level's area is repainted, so the panel shows again where it lay.
        invalidRect(levels_.back().rect);
        levels_.pop_back();
    }
}

void CPopupMenuView::openSubmenu(int levelIndex, int index) {
    COptionMenu* submenu = levels_[static_cast<std::size_t>(levelIndex)].menu->getSubmenu(index);
    if (submenu == nullptr) return;
    // Only one chain of submenus stays open: levels deeper than the parent are closed before the
    // new one is laid out beside the entry.
    closeLevelsAfter(levelIndex);
    Level level = layout(submenu, getEntryRect(levelIndex, index), true);
    // A submenu hovers its current entry, or its first when it has none.
    level.hovered = submenu->getCurrentIndex() >= 0 ? submenu->getCurrentIndex() : 0;
    ensureVisible(level);
    levels_.push_back(level);
    invalidRect(level.rect);
}

void CPopupMenuView::choose(int levelIndex, int index) {
    const Level& level = levels_[static_cast<std::size_t>(levelIndex)];
    if (index < 0 || index >= level.menu->getNbEntries()) return;
    // An entry with a submenu opens it instead of ending the pop-up.
    if (level.menu->getSubmenu(index) != nullptr) {
        openSubmenu(levelIndex, index);
        return;
    }
    finish(level.menu, index);
}

void CPopupMenuView::finish(COptionMenu* holder, int index) {
    // Later events reaching this view after it has closed cannot report a second result.
    if (finished_) return;
    finished_ = true;
    // The levels' areas are repainted before the overlay goes away.
    invalidLevels();
    // The frame destroys the overlay after this event; the callback runs on copies.
    Done done = std::move(done_);
    if (CFrame* frame = getFrame()) frame->closeOverlay();
    if (done) done(holder, index);
}

// ---- Mouse

bool CPopupMenuView::onMouseDown(const Event& event) {
    const CPoint p = event.where();
    const int l = levelAt(p);
    if (l < 0) {
        finish(nullptr, -1);  // a click outside: closed without a change
        return true;
    }
    Level& level = levels_[static_cast<std::size_t>(l)];
    const int index = entryAt(level, p);
    if (index == -2 || index == -3) {
        // A click on an arrow band scrolls one page and keeps top within 0 to entries minus rows:
        // with 50 entries and 21 rows, at most 29.
        level.top = std::clamp(level.top + (index == -2 ? -level.rows : level.rows), 0,
                               std::max(0, level.menu->getNbEntries() - level.rows));
        invalidRect(level.rect);
        return true;
    }
    if (index >= 0) {
        // A click on a parent's entry first closes the submenus below that level, then opens or
        // chooses the entry.
        closeLevelsAfter(l);
        setHovered(l, index);
        choose(l, index);
    }
    // Clicks on borders and gaps are consumed without effect.
    return true;
}

void CPopupMenuView::onMouseMoved(const Event& event) {
    const CPoint p = event.where();
    const int l = levelAt(p);
    if (l < 0) return;
    const int index = entryAt(levels_[static_cast<std::size_t>(l)], p);
    // Hovering only highlights: it opens no submenu, and points over the arrow bands leave the
    // hover as it was.
    if (index >= 0) setHovered(l, index);
}

// A choice is made on the press, so the release has nothing to do.
void CPopupMenuView::onMouseUp(const Event&) {}

bool CPopupMenuView::onWheel(const Event& event) {
    // The wheel scrolls the deepest level wherever the pointer is, three entries per notch; a
    // positive value moves the list up towards the first entry.
    Level& level = levels_.back();
    if (!level.scrolling) return true;
    level.top = std::clamp(level.top - static_cast<int>(event.wheel) * 3, 0,
                           std::max(0, level.menu->getNbEntries() - level.rows));
    invalidRect(level.rect);
    return true;
}

// ---- Keys

bool CPopupMenuView::onKeyDown(const Event& event) {
    // Keys always act on the deepest level.
    const int l = getLevelCount() - 1;
    Level& level = levels_.back();
    const int n = level.menu->getNbEntries();
    const int step = level.rows;
    switch (event.virtualKey) {
        // With nothing hovered, Up starts at the last entry and Down at the first.
        case kVKeyUp: setHovered(l, level.hovered < 0 ? n - 1 : level.hovered - 1); return true;
        case kVKeyDown: setHovered(l, level.hovered < 0 ? 0 : level.hovered + 1); return true;
        case kVKeyLeft:
            // In several columns, Left moves to the same row of the previous column; otherwise it
            // closes this submenu and goes back to its parent.
            if (level.columns > 1 && level.hovered >= level.rows) setHovered(l, level.hovered - level.rows);
            else if (l > 0) closeLevelsAfter(l - 1);
            return true;
        case kVKeyRight:
            if (level.hovered >= 0 && level.menu->getSubmenu(level.hovered) != nullptr) openSubmenu(l, level.hovered);
            else if (level.columns > 1 && level.hovered + level.rows < n) setHovered(l, level.hovered + level.rows);
            return true;
        case kVKeyPageUp: setHovered(l, level.hovered - step); return true;
        // Page Up and Page Down step by one column's rows; setHovered clamps the result, and with
        // nothing hovered Page Down lands on the last row of the first page.
        case kVKeyPageDown: setHovered(l, level.hovered < 0 ? step - 1 : level.hovered + step); return true;
        case kVKeyHome: setHovered(l, 0); return true;
        case kVKeyEnd: setHovered(l, n - 1); return true;
        case kVKeyReturn:
        case kVKeyEnter:
            if (level.hovered >= 0) choose(l, level.hovered);
            return true;
        case kVKeyEscape:
            if (l > 0) closeLevelsAfter(l - 1);
            else finish(nullptr, -1);
            return true;
        default: break;
    }
    if (event.character >= 32 && event.character < 127) {
        // Typing jumps to the next entry that starts with what was typed (within a second).
        const char c = static_cast<char>(event.character);
        // The typed prefix restarts after a pause longer than kTypeAheadMs, or when the event time
        // is earlier than the previous key's.
        if (event.time - typedAt_ > kTypeAheadMs || event.time < typedAt_) typed_.clear();
        typedAt_ = event.time;
        typed_ += c;
        // The whole prefix is tried first, from the hovered entry, so extending it keeps the
        // current match. Then the single character is tried from the next entry, so repeating a
        // letter cycles. With Saw hovered among Saw, Sine and Square, a second "s" finds no "ss"
        // and moves to Sine, and the prefix becomes "s".
        for (const std::string& prefix : {typed_, std::string(1, c)}) {
            const int from = prefix.size() > 1 ? std::max(level.hovered, 0) : level.hovered + 1;
            for (int k = 0; k < n; ++k) {
                // Adding n keeps the start inside the list and wraps the search past the end.
                const int i = (from + k + n) % n;
                if (startsWithNoCase(level.menu->getEntry(i)->title, prefix)) {
                    setHovered(l, i);
                    if (prefix.size() == 1) typed_ = prefix;
                    return true;
                }
            }
        }
        return true;
    }
    return true;  // every key belongs to the open pop-up
}

// Key releases are consumed as well while the pop-up is open.
bool CPopupMenuView::onKeyUp(const Event&) { return true; }

}  // namespace gui
