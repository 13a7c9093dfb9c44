// The pop-up of an option menu in our own window: columns for long lists, scrolling for lists longer
// than the window holds, submenus beside their parent, the keys, and closing without a change.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>

#include "editor/gui/CFrame.h"
#include "editor/gui/COptionMenu.h"
#include "editor/gui/CPopupMenuView.h"
#include "editor/gui/VirtualKey.h"

namespace {

using namespace gui;

struct Listener : CControlListener {
    int changes = 0;
    int touches = 0;
    void valueChanged(CControl*) override { ++changes; }
    void controlTouched(CControl*) override { ++touches; }
};

class PopupMenuTest : public ::testing::Test {
protected:
    CFrame frame{CRect(0, 0, 724, 282)};
    Listener listener;

    COptionMenu* menuWith(int entries, const CRect& where = CRect::make(100, 20, 60, 11)) {
        auto menu = std::make_unique<COptionMenu>(where, &listener, 7);
        for (int i = 0; i < entries; ++i) menu->addEntry("Entry " + std::to_string(i));
        return frame.addView(std::move(menu));
    }
    CPopupMenuView* popup() { return dynamic_cast<CPopupMenuView*>(frame.getOverlay()); }
    void click(const CPoint& p) {
        frame.dispatch(Event::mouseDown(p.x, p.y));
        frame.dispatch(Event::mouseUp(p.x, p.y));
    }
    void key(int virtualKey, std::uint32_t character = 0, std::uint32_t time = 0) {
        Event e = Event::key(EventType::KeyDown, character, virtualKey);
        e.time = time;
        frame.dispatch(e);
    }
    static CPoint centreOf(const CRect& r) { return {r.left + r.getWidth() / 2, r.top + r.getHeight() / 2}; }
};

TEST_F(PopupMenuTest, AClickOpensAndAClickOnAnEntryChoosesIt) {
    COptionMenu* menu = menuWith(5);
    click({120, 25});
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(frame.isPointerGrabbed());
    EXPECT_TRUE(frame.hasKeyboardFocus());
    click(centreOf(popup()->getEntryRect(0, 3)));
    EXPECT_EQ(frame.getOverlay(), nullptr);
    EXPECT_EQ(menu->getCurrentIndex(), 3);
    EXPECT_TRUE(menu->getEntry(3)->checked);
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(listener.touches, 1) << "touched once the pop-up has closed";
    EXPECT_FALSE(frame.isPointerGrabbed()) << "the grab is given back";
    EXPECT_FALSE(frame.hasKeyboardFocus());
}

// Moving over the entries repaints only the entries whose highlight changes; what the window shows
// is then exactly what a full repaint draws.
TEST_F(PopupMenuTest, HoverRepaintsMatchAFullRepaint) {
    menuWith(40);
    click({120, 25});
    ASSERT_NE(popup(), nullptr);
    frame.render();
    for (int i : {2, 3, 9, 30, 1}) {
        frame.dispatch(Event::mouseMove(centreOf(popup()->getEntryRect(0, i)).x, centreOf(popup()->getEntryRect(0, i)).y, 0));
        ASSERT_EQ(popup()->getHovered(0), i);
        frame.render();
    }
    cairo_surface_t* painted = frame.render();
    const int stride = cairo_image_surface_get_stride(painted), height = cairo_image_surface_get_height(painted);
    const std::string incremental(reinterpret_cast<const char*>(cairo_image_surface_get_data(painted)),
                                  static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    cairo_surface_t* full = frame.renderAll();
    const std::string whole(reinterpret_cast<const char*>(cairo_image_surface_get_data(full)),
                            static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    EXPECT_TRUE(incremental == whole);
}

// Escape, and a click outside, close without a change (the touch is still reported).
TEST_F(PopupMenuTest, EscapeAndAClickOutsideChangeNothing) {
    COptionMenu* menu = menuWith(5);
    menu->setCurrent(1);
    for (int way = 0; way < 2; ++way) {
        click({120, 25});
        ASSERT_NE(popup(), nullptr);
        if (way == 0) key(kVKeyEscape);
        else click({700, 270});
        EXPECT_EQ(frame.getOverlay(), nullptr) << way;
        EXPECT_EQ(menu->getCurrentIndex(), 1);
        EXPECT_FALSE(frame.isPointerGrabbed());
    }
    EXPECT_EQ(listener.changes, 0);
    EXPECT_EQ(listener.touches, 2);
}

// 30 entries stand in columns inside the window; 128 scroll; every entry is reachable with the keys.
TEST_F(PopupMenuTest, LongListsUseColumnsOrScrollAndTheKeysReachEveryEntry) {
    struct Case {
        int entries;
        bool scrolling;
    };
    for (const Case c : {Case{30, false}, Case{128, true}}) {
        frame.removeAll();
        COptionMenu* menu = menuWith(c.entries, CRect::make(300, 240, 120, 13));
        click({310, 245});
        ASSERT_NE(popup(), nullptr);
        EXPECT_EQ(popup()->isScrolling(0), c.scrolling) << c.entries;
        if (!c.scrolling) {
            EXPECT_GT(popup()->getColumns(0), 1);
        }
        EXPECT_TRUE(frame.getViewSize().contains(popup()->getLevelRect(0))) << "clamped to the window";
        key(kVKeyHome);
        for (int i = 1; i < c.entries; ++i) {
            key(kVKeyDown);
            ASSERT_EQ(popup()->getHovered(0), i);
            ASSERT_FALSE(popup()->getEntryRect(0, i).isEmpty()) << "entry " << i << " is scrolled away";
        }
        key(kVKeyPageUp);
        EXPECT_LT(popup()->getHovered(0), c.entries - 1);
        key(kVKeyEnd);
        key(kVKeyReturn);
        EXPECT_EQ(menu->getCurrentIndex(), c.entries - 1);
    }
}

// Typing jumps to the entry that starts with the letters typed within a second.
TEST_F(PopupMenuTest, TypingJumpsToAnEntry) {
    auto menu = std::make_unique<COptionMenu>(CRect::make(100, 20, 60, 11), &listener, 7);
    for (const char* name : {"Sine", "Saw", "Square1", "Square2", "Triangle"}) menu->addEntry(name);
    COptionMenu* m = frame.addView(std::move(menu));
    click({120, 25});
    key(0, 't', 1000);
    EXPECT_EQ(popup()->getHovered(0), 4);
    key(0, 's', 3000);  // a new word: the next entry with "s"
    EXPECT_EQ(popup()->getHovered(0), 0);
    key(0, 'q', 3100);  // "sq"
    EXPECT_EQ(popup()->getHovered(0), 2);
    key(kVKeyReturn);
    EXPECT_EQ(m->getCurrentIndex(), 2);
}

// A submenu opens beside its parent; its choice is reported with the submenu.
TEST_F(PopupMenuTest, ASubmenuOpensBesideItsParent) {
    auto menu = std::make_unique<COptionMenu>(CRect::make(100, 20, 60, 11), &listener, 7);
    menu->addEntry("Plain");
    auto sub = std::make_unique<COptionMenu>(CRect(), &listener, 7);
    sub->addEntry("Inner 1");
    sub->addEntry("Inner 2");
    COptionMenu* inner = sub.get();
    menu->addSubmenu("Group", std::move(sub));
    frame.addView(std::move(menu));
    click({120, 25});
    click(centreOf(popup()->getEntryRect(0, 1)));
    ASSERT_EQ(popup()->getLevelCount(), 2);
    EXPECT_GE(popup()->getLevelRect(1).left, popup()->getLevelRect(0).right - 1);
    click(centreOf(popup()->getEntryRect(1, 1)));
    EXPECT_EQ(inner->getCurrentIndex(), 1);
    EXPECT_EQ(frame.getOverlay(), nullptr);
}

}  // namespace
