// The frame's event routing without an X server: which view gets a press, the moves and the
// release; double clicks; the wheel; keys; the modal overlay; timers on an injected clock;
// begin / end of edit; views that go away in the middle of a gesture.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/gui/CControl.h"
#include "editor/gui/CFrame.h"
#include "tests/gui/GuiTestSupport.h"

using namespace gui;
using guitest::ProbeView;

namespace {

// The event types of a probe's log, in the order they arrived.
std::vector<EventType> types(const ProbeView& v) {
    std::vector<EventType> t;
    for (const Event& e : v.log) t.push_back(e.type);
    return t;
}

// Records each callback in calls. takeKeys decides whether the listener consumes a key, and
// idleHook runs inside onIdle.
struct RecordingListener : CFrameListener {
    std::vector<std::string> calls;
    bool takeKeys = false;
    std::function<void(CFrame&)> idleHook;
    void onIdle(CFrame& f) override {
        calls.push_back("idle");
        if (idleHook) idleHook(f);
    }
    bool onKeyDown(CFrame&, const Event& e) override {
        calls.push_back("key " + std::to_string(e.virtualKey));
        return takeKeys;
    }
    void beginEdit(CFrame&, int tag) override { calls.push_back("begin " + std::to_string(tag)); }
    void endEdit(CFrame&, int tag) override { calls.push_back("end " + std::to_string(tag)); }
};

}  // namespace

TEST(FrameEvents, PressGoesToTopmostViewWhichThenGetsEveryMoveAndTheRelease) {
    CFrame frame(CRect(0, 0, 200, 100));
    auto* below = frame.add<ProbeView>(CRect(10, 10, 60, 60));
    // Added later, so it lies above below; (50, 50) falls inside both views.
    auto* above = frame.add<ProbeView>(CRect(40, 40, 100, 90));

    // True because the view that took the press returned true.
    EXPECT_TRUE(frame.dispatch(Event::mouseDown(50, 50)));
    // Far outside both views and outside the window: still the captured view's.
    frame.dispatch(Event::mouseMove(150, 95));
    frame.dispatch(Event::mouseMove(-30, 500));
    frame.dispatch(Event::mouseUp(-30, 500));
    EXPECT_TRUE(below->log.empty());
    ASSERT_EQ(types(*above), (std::vector<EventType>{EventType::MouseDown, EventType::MouseMove, EventType::MouseMove,
                                                     EventType::MouseUp}));
    // The position is passed on as-is, even far outside the window.
    EXPECT_EQ(above->log[2].where(), CPoint(-30, 500));

    // After the release, moves without a press reach nobody.
    EXPECT_FALSE(frame.dispatch(Event::mouseMove(50, 50, 0)));
    EXPECT_EQ(above->log.size(), 4u);
    // (20, 20) is inside below only, so below gets its first event.
    frame.dispatch(Event::mouseDown(20, 20));
    EXPECT_EQ(below->log.size(), 1u);
}

TEST(FrameEvents, ViewsInAContainerSeeThePositionInTheContainersCoordinates) {
    CFrame frame(CRect(0, 0, 300, 200));
    auto* page = frame.add<CViewContainer>(CRect(100, 50, 300, 200));
    auto* inner = page->add<CViewContainer>(CRect(20, 10, 200, 150));
    auto* view = inner->add<ProbeView>(CRect(5, 5, 50, 50));
    frame.dispatch(Event::mouseDown(130, 70));  // 130 - 100 - 20 = 10, 70 - 50 - 10 = 10
    // 131 - 120 = 11 and 90 - 60 = 30 in the inner container's coordinates.
    frame.dispatch(Event::mouseMove(131, 90));
    ASSERT_EQ(view->log.size(), 2u);
    EXPECT_EQ(view->log[0].where(), CPoint(10, 10));
    EXPECT_EQ(view->log[1].where(), CPoint(11, 30));
    EXPECT_EQ(view->localToFrame({10, 10}), CPoint(130, 70));
    // true searches down to the innermost view; false stops at the frame's direct child.
    EXPECT_EQ(frame.getViewAt({130, 70}, true), view);
    EXPECT_EQ(frame.getViewAt({130, 70}, false), page);
    // The same deep / direct-child distinction holds for isChild.
    EXPECT_TRUE(frame.isChild(view, true));
    EXPECT_FALSE(frame.isChild(view, false));
}

TEST(FrameEvents, HiddenMouseDisabledAndDecliningViewsDoNotCaptureTheMouse) {
    CFrame frame(CRect(0, 0, 100, 100));
    auto* base = frame.add<ProbeView>(CRect(0, 0, 100, 100));
    auto* hidden = frame.add<ProbeView>(CRect(0, 0, 100, 100));
    auto* disabled = frame.add<ProbeView>(CRect(0, 0, 100, 100));
    hidden->setVisible(false);
    disabled->setMouseEnabled(false);
    // The two views on top are skipped, one hidden and one mouse-disabled, so the press falls
    // through to base.
    frame.dispatch(Event::mouseDown(10, 10));
    EXPECT_EQ(base->log.size(), 1u);
    EXPECT_TRUE(hidden->log.empty());
    EXPECT_TRUE(disabled->log.empty());
    frame.dispatch(Event::mouseUp(10, 10));

    // This view is on top and sees the press, but it returns false, so dispatch reports false and
    // it is not captured.
    auto* declining = frame.add<ProbeView>(CRect(0, 0, 100, 100), CColor{}, false);
    EXPECT_FALSE(frame.dispatch(Event::mouseDown(10, 10)));
    frame.dispatch(Event::mouseMove(12, 12));  // no capture: the move reaches nobody
    EXPECT_EQ(types(*declining), std::vector<EventType>{EventType::MouseDown});
}

TEST(FrameEvents, DoubleClickIsASecondLeftPressWithin400MsAnd2Px) {
    struct Case {
        const char* what;
        std::uint32_t firstButton, secondButton;
        std::uint32_t dt;
        double dx, dy;
        double wanderX;  // how far the mouse moves between the presses (and back)
        int expected;
    };
    const Case cases[] = {
        {"quick, same place", kLButton, kLButton, 100, 0, 0, 0, 2},
        {"400 ms is still double", kLButton, kLButton, 400, 0, 0, 0, 2},
        {"401 ms is too slow", kLButton, kLButton, 401, 0, 0, 0, 1},
        {"2 px away", kLButton, kLButton, 100, 2, -2, 0, 2},
        {"3 px away", kLButton, kLButton, 100, 3, 0, 0, 1},
        {"wandered off and back", kLButton, kLButton, 100, 0, 0, 5, 1},
        {"right button", kRButton, kRButton, 100, 0, 0, 0, 1},
        {"right then left", kRButton, kLButton, 100, 0, 0, 0, 1},
        {"left with Shift", kLButton | kShift, kLButton | kShift, 100, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        CFrame frame(CRect(0, 0, 100, 100));
        auto* v = frame.add<ProbeView>(CRect(0, 0, 100, 100));
        // The presses straddle the 32-bit wrap: with dt 100, the second press has time 84. The 400
        // ms test must therefore use wrapping unsigned arithmetic.
        const std::uint32_t t0 = 0xfffffff0u;  // X server time wraps
        frame.dispatch(Event::mouseDown(50, 50, c.firstButton, t0));
        frame.dispatch(Event::mouseUp(50, 50, c.firstButton, t0 + 10));
        // Moving 5 px away between the presses breaks the double click even if the mouse returns
        // to the same spot.
        if (c.wanderX != 0) {
            frame.dispatch(Event::mouseMove(50 + c.wanderX, 50, 0, t0 + 20));
            frame.dispatch(Event::mouseMove(50, 50, 0, t0 + 30));
        }
        frame.dispatch(Event::mouseDown(50 + c.dx, 50 + c.dy, c.secondButton, t0 + c.dt));
        ASSERT_EQ(v->log.back().type, EventType::MouseDown) << c.what;
        EXPECT_EQ(v->log.back().clickCount, c.expected) << c.what;
        // The first press of each case always counts as a single click.
        EXPECT_EQ(v->log.front().clickCount, 1) << c.what;
    }
}

TEST(FrameEvents, AThirdQuickClickStartsAgain) {
    CFrame frame(CRect(0, 0, 100, 100));
    auto* v = frame.add<ProbeView>(CRect(0, 0, 100, 100));
    std::vector<int> counts;
    for (std::uint32_t t : {0u, 100u, 200u, 300u}) {
        frame.dispatch(Event::mouseDown(10, 10, kLButton, t));
        counts.push_back(v->log.back().clickCount);
        frame.dispatch(Event::mouseUp(10, 10, kLButton, t + 5));
    }
    // A quick third press starts a new count instead of becoming a triple click.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 2}));
}

TEST(FrameEvents, WheelGoesToTheTopmostViewThatWantsIt) {
    CFrame frame(CRect(0, 0, 100, 100));
    auto* wants = frame.add<ProbeView>(CRect(0, 0, 100, 100));
    wants->setWantsWheel(true);
    auto* cover = frame.add<ProbeView>(CRect(0, 0, 50, 50));  // on top, does not want the wheel
    // The cover view is on top but does not want the wheel, so the wheel passes under it. The
    // Shift modifier is passed along.
    EXPECT_TRUE(frame.dispatch(Event::wheelAt(10, 10, -1, kShift)));
    ASSERT_EQ(wants->log.size(), 1u);
    EXPECT_EQ(wants->log[0].wheel, -1);
    EXPECT_EQ(wants->log[0].modifiers(), kShift);
    EXPECT_TRUE(cover->log.empty());
    wants->setWantsWheel(false);
    // When no view wants the wheel, dispatch reports false.
    EXPECT_FALSE(frame.dispatch(Event::wheelAt(10, 10, 1)));
}

TEST(FrameEvents, KeysGoToTheFrameListenerFirstThenToTheFocusedView) {
    CFrame frame(CRect(0, 0, 100, 100));
    RecordingListener listener;
    frame.setFrameListener(&listener);
    auto* focus = frame.add<ProbeView>(CRect(0, 0, 10, 10));
    // No focus view, and the listener declines, so the key is unhandled.
    EXPECT_FALSE(frame.dispatch(Event::key(EventType::KeyDown, 0, 11)));  // nobody takes it
    frame.setFocusView(focus);
    // The listener declines this key and the focused view takes it.
    EXPECT_TRUE(frame.dispatch(Event::key(EventType::KeyDown, 'a', 0)));
    EXPECT_EQ(focus->log.size(), 1u);
    listener.takeKeys = true;
    // The listener consumes this key, so the focus view never sees it.
    EXPECT_TRUE(frame.dispatch(Event::key(EventType::KeyDown, 0, 13)));
    EXPECT_EQ(focus->log.size(), 1u);
    // The listener is asked about every key, including the ones the focus view ends up taking.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"key 11", "key 0", "key 13"}));
    // A removed view loses the focus.
    listener.takeKeys = false;
    frame.removeAndDestroy(focus);
    EXPECT_EQ(frame.getFocusView(), nullptr);
    EXPECT_FALSE(frame.dispatch(Event::key(EventType::KeyDown, 'b', 0)));
}

TEST(FrameEvents, OverlayTakesEveryMouseEventAndKeyWhileOpenAndGivesGrabAndFocusBack) {
    CFrame frame(CRect(0, 0, 200, 100));
    RecordingListener listener;
    frame.setFrameListener(&listener);
    auto* page = frame.add<ProbeView>(CRect(0, 0, 200, 100));
    frame.setFocusView(page);
    // Opening the overlay grabs the pointer and the keyboard until it closes.
    auto* menu = static_cast<ProbeView*>(frame.openOverlay(std::make_unique<ProbeView>(CRect(50, 20, 90, 60))));
    EXPECT_EQ(frame.getOverlay(), menu);
    EXPECT_TRUE(frame.isPointerGrabbed());
    EXPECT_TRUE(frame.hasKeyboardFocus());

    frame.dispatch(Event::mouseDown(5, 5));  // outside the menu: still the menu's (it closes on that)
    frame.dispatch(Event::mouseMove(60, 30, 0));  // hover without a press
    frame.dispatch(Event::mouseUp(5, 5));
    frame.dispatch(Event::wheelAt(60, 30, 1));
    frame.dispatch(Event::key(EventType::KeyDown, 0, 6));
    EXPECT_TRUE(page->log.empty());
    // While the overlay is open, the frame listener is not asked about keys either.
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(types(*menu), (std::vector<EventType>{EventType::MouseDown, EventType::MouseMove, EventType::MouseUp,
                                                    EventType::Wheel, EventType::KeyDown}));
    EXPECT_EQ(menu->log[0].where(), CPoint(5, 5));  // frame coordinates

    // Closing releases the grab and the focus, and events reach the page again.
    frame.closeOverlay();
    EXPECT_EQ(frame.getOverlay(), nullptr);
    EXPECT_FALSE(frame.isPointerGrabbed());
    EXPECT_FALSE(frame.hasKeyboardFocus());
    frame.dispatch(Event::mouseDown(5, 5));
    frame.dispatch(Event::key(EventType::KeyDown, 0, 6));
    EXPECT_EQ(types(*page), (std::vector<EventType>{EventType::MouseDown, EventType::KeyDown}));
}

TEST(FrameEvents, APopUpOpenedByAPressTakesTheRestOfThatGesture) {
    CFrame frame(CRect(0, 0, 200, 100));
    struct MenuButton : ProbeView {
        using ProbeView::ProbeView;
        ProbeView* menu = nullptr;
        bool onMouseDown(const Event& e) override {
            ProbeView::onMouseDown(e);
            // The overlay opens while the button's own press is still being handled.
            menu = static_cast<ProbeView*>(getFrame()->openOverlay(std::make_unique<ProbeView>(CRect(0, 0, 200, 100))));
            return true;
        }
    };
    auto* button = frame.add<MenuButton>(CRect(10, 10, 40, 30));
    frame.dispatch(Event::mouseDown(20, 20));
    frame.dispatch(Event::mouseMove(100, 50));
    frame.dispatch(Event::mouseUp(100, 50));
    // The button gets a cancel instead of a release, because the menu took over the gesture.
    EXPECT_EQ(button->cancels, 1);
    EXPECT_EQ(types(*button), std::vector<EventType>{EventType::MouseDown});
    ASSERT_NE(button->menu, nullptr);
    EXPECT_EQ(types(*button->menu), (std::vector<EventType>{EventType::MouseMove, EventType::MouseUp}));
    // Closed again, the page works as before (no stale capture).
    frame.closeOverlay();
    // A move with no press after closing must not reach the button through a leftover capture.
    frame.dispatch(Event::mouseMove(20, 20));
    EXPECT_EQ(button->log.size(), 1u);
}

TEST(FrameEvents, AnOverlayThatClosesItselfLivesUntilItsEventIsOver) {
    CFrame frame(CRect(0, 0, 100, 100));
    static int alive = 0;
    struct SelfClosing : ProbeView {
        explicit SelfClosing(const CRect& r) : ProbeView(r) { ++alive; }
        ~SelfClosing() override { --alive; }
        void onMouseUp(const Event& e) override {
            // Closing does not destroy the overlay right away; it survives until this release has
            // been handled. stillThere keeps the count seen after closing.
            getFrame()->closeOverlay();
            log.push_back(e);  // still alive here
            stillThere = alive;
        }
        int stillThere = 0;
    };
    frame.openOverlay(std::make_unique<SelfClosing>(CRect(0, 0, 50, 50)));
    EXPECT_EQ(alive, 1);
    frame.dispatch(Event::mouseDown(10, 10));
    frame.dispatch(Event::mouseUp(10, 10));
    EXPECT_EQ(alive, 0);  // destroyed once the release was handled
    EXPECT_EQ(frame.getOverlay(), nullptr);
}

TEST(FrameEvents, AViewRemovedDuringItsOwnPressIsNotCaptured) {
    // A page switch: the press on the switch area takes its whole page out of the frame.
    CFrame frame(CRect(0, 0, 100, 100));
    std::unique_ptr<CView> parked;
    struct Switch : ProbeView {
        using ProbeView::ProbeView;
        std::unique_ptr<CView>* parked = nullptr;
        bool onMouseDown(const Event& e) override {
            ProbeView::onMouseDown(e);
            CViewContainer* page = getParentView();
            *parked = page->getParentView()->removeView(page);
            return true;
        }
    };
    auto* page = frame.add<CViewContainer>(CRect(0, 0, 100, 100));
    auto* sw = page->add<Switch>(CRect(0, 0, 50, 50));
    sw->parked = &parked;
    frame.dispatch(Event::mouseDown(10, 10));
    ASSERT_EQ(parked.get(), page);
    EXPECT_EQ(frame.getNbViews(), 0);
    // The view that took the press is no longer in the frame, so no capture remains.
    EXPECT_EQ(frame.getMouseChild(), nullptr);
    frame.dispatch(Event::mouseMove(20, 20));
    frame.dispatch(Event::mouseUp(20, 20));
    EXPECT_EQ(sw->log.size(), 1u);
    // Back in the frame it works as before.
    frame.addView(std::move(parked));
    // A stray release after re-adding the page must not reach the switch.
    frame.dispatch(Event::mouseUp(20, 20));
    EXPECT_EQ(sw->log.size(), 1u);
    // The page container does not take the press itself, so a press beside the switch reaches
    // nobody.
    frame.dispatch(Event::mouseDown(60, 60));  // on the page, beside the switch: nobody
    frame.dispatch(Event::mouseUp(60, 60));
    EXPECT_EQ(sw->log.size(), 1u);
}

TEST(FrameEvents, TimersRunInTheIdlePassOnTheInjectedClock) {
    CFrame frame(CRect(0, 0, 100, 100));
    std::int64_t now = 1000;
    frame.setClock([&] { return now; });
    auto* v = frame.add<ProbeView>(CRect(0, 0, 10, 10));
    auto* other = frame.add<ProbeView>(CRect(10, 0, 20, 10));

    // An auto-repeat: first after 480 ms, then every 200 ms.
    v->startTimer(480);
    other->startTimer(50);
    struct Step {
        std::int64_t at;
        int calls;
    };
    for (const Step s : {Step{1479, 0}, Step{1480, 1}, Step{1500, 1}}) {
        now = s.at;
        frame.idle();
        EXPECT_EQ(v->timerCalls, s.calls) << "at " << s.at;
    }
    // Restarting replaces the period and counts from the current time.
    v->startTimer(200);  // restarted from now (1500)
    // After firing at 1900, the pass at 2950 fires once and schedules the next call from 2950,
    // giving 3150. It does not catch up on the missed intervals.
    for (const Step s : {Step{1699, 1}, Step{1700, 2}, Step{1900, 3}, Step{2950, 4}, Step{3149, 4}, Step{3150, 5}}) {
        now = s.at;
        frame.idle();
        EXPECT_EQ(v->timerCalls, s.calls) << "at " << s.at;  // a late pass calls once, no burst
    }
    EXPECT_EQ(frame.timerCount(), 2);
    // Stopping the timer removes it, so later passes call nothing.
    v->stopTimer();
    now += 1000;
    frame.idle();
    EXPECT_EQ(v->timerCalls, 5);
    EXPECT_FALSE(frame.hasTimer(v));
    // A removed view's timer goes with it.
    frame.removeAndDestroy(other);
    EXPECT_EQ(frame.timerCount(), 0);
}

TEST(FrameEvents, ATimerCallbackMayStopAnotherTimerOrRemoveItsView) {
    CFrame frame(CRect(0, 0, 100, 100));
    std::int64_t now = 0;
    frame.setClock([&] { return now; });
    struct Killer : ProbeView {
        using ProbeView::ProbeView;
        CView* victim = nullptr;
        void onTimer() override {
            ProbeView::onTimer();
            getFrame()->removeAndDestroy(victim);
        }
    };
    auto* killer = frame.add<Killer>(CRect(0, 0, 10, 10));
    auto* victim = frame.add<ProbeView>(CRect(0, 0, 10, 10));
    killer->victim = victim;
    killer->startTimer(10);
    victim->startTimer(10);
    now = 10;
    // The victim is removed by killer's callback before its own turn comes in the same pass, so it
    // is skipped.
    frame.idle();  // the victim was due in the same pass but is gone before its turn
    EXPECT_EQ(killer->timerCalls, 1);
    EXPECT_EQ(frame.getNbViews(), 1);
    EXPECT_EQ(frame.timerCount(), 1);
}

TEST(FrameEvents, BeginAndEndEditReachTheFrameListenerAndARemovedControlEndsItsGesture) {
    CFrame frame(CRect(0, 0, 100, 100));
    RecordingListener listener;
    frame.setFrameListener(&listener);
    auto* a = frame.add<CControl>(CRect(0, 0, 10, 10), nullptr, 7);
    auto* b = frame.add<CControl>(CRect(0, 0, 10, 10), nullptr, 8);
    a->beginEdit();
    // The repeated begin and the repeated end below add no further notifications.
    a->beginEdit();  // one gesture, one begin
    a->endEdit();
    a->endEdit();
    b->beginEdit();
    // Destroying a control in the middle of an edit sends its end.
    frame.removeAndDestroy(b);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"begin 7", "end 7", "begin 8", "end 8"}));
}

TEST(FrameEvents, ControlValueIsClampedAndTellsItsListenerOnlyWhenAsked) {
    struct Listener : CControlListener {
        int changes = 0, touches = 0;
        void valueChanged(CControl*) override { ++changes; }
        void controlTouched(CControl*) override { ++touches; }
    } listener;
    CControl control(CRect(0, 0, 10, 10), &listener, 3);
    // Values are clamped to 0..1, and NaN becomes 0.
    const std::pair<float, float> cases[] = {{1.5f, 1.f}, {-0.2f, 0.f}, {0.25f, 0.25f}, {std::nanf(""), 0.f}};
    for (auto [in, out] : cases) {
        control.setValue(in);
        EXPECT_EQ(control.getValue(), out) << in;
    }
    // setValue alone never notifies; valueChanged() and touched() must be called explicitly.
    EXPECT_EQ(listener.changes, 0);
    control.valueChanged();
    control.touched();
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(listener.touches, 1);
    control.setDefaultValue(3.f);
    // The default value is clamped in the same way.
    EXPECT_EQ(control.getDefaultValue(), 1.f);
    EXPECT_EQ(control.getTag(), 3);
}

TEST(FrameEvents, IdleRunsTheListenerOnceAndANestedIdleDoesNothing) {
    CFrame frame(CRect(0, 0, 100, 100));
    RecordingListener listener;
    int nested = 0;
    listener.idleHook = [&](CFrame& f) {
        ++nested;
        // This nested call does nothing, so each outer idle() counts as one pass.
        f.idle();  // a callback that ends up in idle again
    };
    frame.setFrameListener(&listener);
    frame.idle();
    frame.idle();
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(frame.stats().passes, 2u);
}

TEST(FrameEvents, IdleAndCloseWithoutAWindowAreHarmless) {
    CFrame frame(CRect(0, 0, 100, 100));
    // With no window open, close and idle do nothing, even when called twice.
    frame.close();
    frame.idle();
    frame.close();
    EXPECT_FALSE(frame.isOpen());
    EXPECT_EQ(frame.getWindowId(), 0u);
}
