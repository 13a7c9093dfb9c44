/*
 * Root of the view tree: it owns a back buffer, plus an X window while open, and runs the idle
 * pass. Each pass polls window events, adds queued events, routes them, fires due timers, calls
 * the listener's `onIdle`, paints the dirty rectangles into the back buffer and uploads painted
 * and exposed areas. Passes come from the host's `idle()` or from the pump thread, and every pass
 * holds the recursive `uiMutex_`. `inPass_` and `passThread_` catch calls made from inside a pass;
 * `close()` from inside a pass is deferred through `closeRequested_`. `busy_` counts running
 * events and passes, and views removed meanwhile wait in `retired_` until it reaches zero.
 */
#include "editor/gui/CFrame.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace gui {

namespace {

// The default clock: milliseconds from the monotonic steady clock, which timer due times are
// compared against.
std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when `view` is `root` or lies below it on the parent chain; a null `view` gives false.
bool isInside(const CView* view, const CView* root) {
    for (const CView* v = view; v != nullptr; v = v->getParentView())
        if (v == root) return true;
    return false;
}

}  // namespace

// The frame's own rectangle always starts at 0,0; the buffer holds the logical size at `scale`
// device pixels per logical pixel.
CFrame::CFrame(const CRect& size, int scale)
    : CViewContainer(CRect(0, 0, size.getWidth(), size.getHeight())),
      buffer_(static_cast<int>(size.getWidth()), static_cast<int>(size.getHeight()), scale),
      clock_(steadyMs) {
    setBackgroundColor(kBlackCColor);
}

CFrame::~CFrame() {
    // Stops the pump and closes the window before any view goes, so no pass can run on views being
    // destroyed.
    close();
    closeOverlay();
    setFloatingView(nullptr);
    removeAll();
    // Frees any view still waiting from a retire made while `busy_` was above zero.
    retired_.clear();
}

// --- window ---

bool CFrame::open(void* parent, const X11Window_c::Options& options) {
    if (isOpen()) close();
    {
        auto lock = lockUi();
        // The host's window id travels in the pointer's value and is narrowed to X's 32-bit id.
        const auto xid = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parent));
        if (!window_.open(xid, buffer_.width() * getZoom(), buffer_.height() * getZoom(), options)) return false;
        // The window takes keys from X only while a pop-up is open.
        window_.setWantsKeys(overlay_ != nullptr);
        buffer_.invalidateAll();
        // Painting counts as busy so that views retired by a view's draw code wait until the paint
        // ends.
        ++busy_;
        paintAndUpload();
        leaveBusy();
    }
    // Started after the lock block ends, since the pump's passes take the same lock.
    if (pumpEnabled_) pump_.start([this] { pumpPass(); }, pumpStartAfterMs_, pumpPeriodMs_, pumpEnter_, pumpLeave_);
    return true;
}

void CFrame::close() {
    // From a callback inside a pass: the pass closes when it ends.
    if (passThread_.load() == std::this_thread::get_id()) {
        // Handled by `idle()` or `pumpPass()` after their pass has ended and released the lock.
        closeRequested_ = true;
        return;
    }
    pump_.stop();  // before the lock: the pump may be waiting for it
    auto lock = lockUi();
    closeWindow();
}

void CFrame::closeWindow() {
    if (!window_.isOpen()) return;
    // Grab and focus are given back while the window still exists; expose areas of the closed
    // window are then dropped.
    closeOverlay();
    CViewContainer::onMouseCancel();
    releasePointer();
    releaseKeyboardFocus();
    window_.close();
    exposed_.clear();
}

void CFrame::idle() {
    pump_.hostIdled();
    {
        // try_to_lock keeps the host's UI thread from blocking while the pump thread is in a pass;
        // the recursive mutex lets a nested call on the same thread through, and `inPass_` stops
        // that one.
        std::unique_lock<std::recursive_mutex> lock(uiMutex_, std::try_to_lock);
        if (!lock.owns_lock()) return;  // the fallback pump is in a pass; the next idle runs one
        runPass();
    }
    if (closeRequested_.exchange(false)) close();
}

void CFrame::pumpPass() {
    {
        auto lock = lockUi();
        // A pump pass with the window already closed does nothing.
        if (window_.isOpen()) runPass();
    }
    if (closeRequested_.exchange(false)) close();
}

void CFrame::runPass() {
    if (inPass_) return;  // a callback of this pass called idle again
    inPass_ = true;
    ++busy_;
    passThread_ = std::this_thread::get_id();
    ++stats_.passes;
    events_.clear();
    // Window events come first, then events from `queueEvent`, so tests replay input in the same
    // order a user's would arrive.
    if (window_.isAlive()) window_.poll(events_, getZoom());
    events_.insert(events_.end(), queuedEvents_.begin(), queuedEvents_.end());
    queuedEvents_.clear();
    for (std::size_t i = 0; i < events_.size(); ++i) handleWindowEvent(events_[i]);
    // Events, timers and `onIdle` all run before painting, so whatever they invalidate shows in
    // this same pass.
    runTimers();
    if (listener_ != nullptr) listener_->onIdle(*this);
    paintAndUpload();
    // Cleared before `leaveBusy`, so a `close()` made from a destructor of a retired view runs
    // directly.
    passThread_ = std::thread::id();
    inPass_ = false;
    leaveBusy();
}

void CFrame::handleWindowEvent(const Event& event) {
    switch (event.type) {
        case EventType::Expose:
            exposed_.push_back(event.area);  // served from the back buffer, no view repaints
            break;
        case EventType::Destroy:
            // The window is gone, so grab and focus are only marked as released, without X calls.
            grabbed_ = focused_ = overlayGrabbed_ = overlayFocused_ = false;
            exposed_.clear();
            if (listener_ != nullptr) listener_->onWindowDestroyed(*this);
            break;
        case EventType::FocusOut:
            focused_ = false;  // taken by someone else: nothing to give back
            break;
        case EventType::FocusIn:
        case EventType::Configure:
            break;
        default:
            dispatch(event);
            break;
    }
}

void CFrame::paintAndUpload() {
    painted_.clear();
    if (buffer_.hasDirty()) {
        // `takeDirty` hands over the dirty list and empties it; anything invalidated while
        // painting waits for the next pass.
        painted_ = buffer_.takeDirty();
        cairo_t* cr = cairo_create(buffer_.surface());
        {
            CDrawContext context(cr, getZoom());
            for (const CRect& r : painted_) {
                // Each rectangle gets its own scope, so one rectangle's clip never narrows the
                // next.
                CDrawContext::Scope scope(context);
                context.clipTo(r);
                drawRect(context, r);
            }
        }
        cairo_destroy(cr);
        cairo_surface_flush(buffer_.surface());
        stats_.paintedRects += painted_.size();
        for (const CRect& r : painted_) {
            const PixelRect p = buffer_.toPixels(r);
            stats_.paintedPixels += static_cast<std::uint64_t>(p.width) * static_cast<std::uint64_t>(p.height);
        }
    }
    if (window_.isAlive() && (!painted_.empty() || !exposed_.empty())) {
        // Adds whatever `upload` returns for each request; everything is flushed once at the end.
        for (const CRect& r : painted_) stats_.uploads += static_cast<std::uint64_t>(window_.upload(buffer_, buffer_.toPixels(r)));
        for (const CRect& r : exposed_) stats_.uploads += static_cast<std::uint64_t>(window_.upload(buffer_, buffer_.toPixels(r)));
        stats_.exposedRects += exposed_.size();
        window_.flush();
    }
    exposed_.clear();
}

// --- events ---

bool CFrame::dispatch(const Event& event) {
    auto lock = lockUi();
    ++busy_;
    bool handled = false;
    switch (event.type) {
        case EventType::MouseDown: {
            Event press = event;
            // A second left press within 400 ms and 2 px of the first is a double click.
            const bool left = (event.buttons & kLButton) != 0;
            // Example: a left press at 100,50 and another at 101,51 within the time limit gives a
            // click count of 2; a third press gives 1, because `lastClickCount_` is then 2.
            const bool near = std::abs(event.x - lastClickWhere_.x) <= kDoubleClickDistance &&
                              std::abs(event.y - lastClickWhere_.y) <= kDoubleClickDistance;
            // The unsigned difference survives the 32-bit time wrapping: last time 0xFFFFFF00 and
            // now 0x50 give 0x150, i.e. 336 ms.
            press.clickCount = left && lastClickValid_ && lastClickCount_ == 1 && near &&
                                       static_cast<std::uint32_t>(event.time - lastClickTime_) <= kDoubleClickMs
                                   ? 2
                                   : 1;
            // A right or middle press ends any pending double click.
            lastClickValid_ = left;
            lastClickTime_ = event.time;
            lastClickWhere_ = event.where();
            lastClickCount_ = press.clickCount;
            handled = routeMouse(press);
            break;
        }
        case EventType::MouseMove:
            if (std::abs(event.x - lastClickWhere_.x) > kDoubleClickDistance ||
                std::abs(event.y - lastClickWhere_.y) > kDoubleClickDistance)
                lastClickValid_ = false;  // the mouse did not stay where it was pressed
            handled = routeMouse(event);
            break;
        case EventType::MouseUp:
            handled = routeMouse(event);
            break;
        case EventType::Wheel:
            handled = overlay_ ? overlay_->onWheel(event) : onWheel(event);
            break;
        case EventType::KeyDown:
        case EventType::KeyUp: {
            const bool down = event.type == EventType::KeyDown;
            // Keys go to the overlay first, then to the listener, and only then to the focus view.
            if (overlay_) {
                handled = down ? overlay_->onKeyDown(event) : overlay_->onKeyUp(event);
            } else if (listener_ != nullptr &&
                       (down ? listener_->onKeyDown(*this, event) : listener_->onKeyUp(*this, event))) {
                handled = true;
            } else if (focus_ != nullptr) {
                handled = down ? focus_->onKeyDown(event) : focus_->onKeyUp(event);
            }
            break;
        }
        default:
            break;
    }
    leaveBusy();
    return handled;
}

void CFrame::queueEvent(const Event& event) {
    // Locked because the pump thread reads `queuedEvents_` in its pass.
    auto lock = lockUi();
    queuedEvents_.push_back(event);
}

bool CFrame::routeMouse(const Event& event) {
    if (CView* overlay = overlay_.get()) {  // modal: everything goes to the pop-up
        if (event.type == EventType::MouseDown)
            overlay->onMouseDown(event);
        else if (event.type == EventType::MouseMove)
            overlay->onMouseMoved(event);
        else
            overlay->onMouseUp(event);
        // Every event counts as handled while the overlay is open, whether or not the overlay took
        // it.
        return true;
    }
    switch (event.type) {
        case EventType::MouseDown: {
            const bool handled = CViewContainer::onMouseDown(event);
            // The press opened a pop-up: the rest of the gesture is the pop-up's.
            if (overlay_) CViewContainer::onMouseCancel();
            return handled;
        }
        case EventType::MouseMove:
            // Outside pop-ups only a view that took the press sees the mouse move.
            if (getMouseChild() == nullptr) return false;
            CViewContainer::onMouseMoved(event);
            return true;
        default:
            // A release with no view holding the press is not handled.
            if (getMouseChild() == nullptr) return false;
            CViewContainer::onMouseUp(event);
            return true;
    }
}

void CFrame::leaveBusy() {
    // Only the outermost event or pass frees views. The list is swapped out first so `retired_` is
    // already empty while the views' destructors run; with `busy_` at 0, anything retired
    // meanwhile is destroyed at once.
    if (--busy_ > 0 || retired_.empty()) return;
    std::vector<std::unique_ptr<CView>> dead;
    dead.swap(retired_);
    dead.clear();
}

void CFrame::retire(std::unique_ptr<CView> view) {
    if (busy_ > 0)
        retired_.push_back(std::move(view));
    else
        view.reset();
}

void CFrame::forgetViews(CView* root) {
    // Removes timers for `root` and every view below it, and drops focus when the focus view is
    // among them.
    std::erase_if(timers_, [root](const Timer& t) { return isInside(t.view, root); });
    if (isInside(focus_, root)) focus_ = nullptr;
}

// --- offscreen ---

cairo_surface_t* CFrame::render() {
    auto lock = lockUi();
    // Counted as busy like a pass, so views retired while drawing wait for the paint to finish.
    ++busy_;
    paintAndUpload();
    leaveBusy();
    return buffer_.surface();
}

cairo_surface_t* CFrame::renderAll() {
    auto lock = lockUi();
    // The recursive mutex lets `render` take the lock again on this thread.
    buffer_.invalidateAll();
    return render();
}

bool CFrame::writePng(const std::string& path) {
    // False for any cairo failure, such as a path that cannot be written.
    return cairo_surface_write_to_png(render(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// --- size and zoom ---

bool CFrame::setZoom(int scale) {
    // Only 1 and 2 are accepted; a change keeps the logical size and resizes the buffer and the
    // window to logical size × scale.
    if (scale < 1 || scale > 2) return false;
    auto lock = lockUi();
    if (scale == getZoom()) return true;
    buffer_.resize(buffer_.width(), buffer_.height(), scale);
    window_.resize(buffer_.width() * scale, buffer_.height() * scale);
    return true;
}

// The origin is forced to 0,0 and the invalidate flag is ignored; the buffer and window follow the
// new logical size.
void CFrame::setViewSize(const CRect& size, bool) {
    auto lock = lockUi();
    const CRect r(0, 0, size.getWidth(), size.getHeight());
    CView::setViewSize(r, false);
    buffer_.resize(static_cast<int>(r.getWidth()), static_cast<int>(r.getHeight()), getZoom());
    window_.resize(buffer_.width() * getZoom(), buffer_.height() * getZoom());
}

// Both only mark back-buffer areas dirty; the next pass or render paints them.
void CFrame::invalidRect(const CRect& r) { buffer_.invalidate(r); }

void CFrame::invalidChildArea(const CRect& r) { buffer_.invalidate(r); }

void CFrame::drawRect(CDrawContext& context, const CRect& update) {
    CViewContainer::drawRect(context, update);
    // Order: pages, then the floating view, then the overlay on top.
    if (floating_) paintClipped(context, *floating_, update);
    if (overlay_) paintClipped(context, *overlay_, update);  // above everything
}

// --- listener ---

void CFrame::beginEdit(int tag) {
    if (listener_ != nullptr) listener_->beginEdit(*this, tag);
}

void CFrame::endEdit(int tag) {
    if (listener_ != nullptr) listener_->endEdit(*this, tag);
}

// --- floating view ---

CView* CFrame::setFloatingView(std::unique_ptr<CView> view) {
    auto lock = lockUi();
    if (floating_) {
        std::unique_ptr<CView> old = std::move(floating_);
        forgetViews(old.get());
        // Invalidated while still attached, so the area it covered is repainted without it.
        old->invalid();
        old->removed(this);
        old->parent_ = nullptr;
        retire(std::move(old));
    }
    floating_ = std::move(view);
    if (!floating_) return nullptr;
    // Parent set before `attached`, so the view can reach the frame while it attaches and
    // invalidates.
    floating_->parent_ = this;
    floating_->attached(this);
    floating_->invalid();
    return floating_.get();
}

// --- overlay ---

CView* CFrame::openOverlay(std::unique_ptr<CView> view, const OverlayOptions& options) {
    // A null view leaves any open overlay in place.
    if (!view) return nullptr;
    auto lock = lockUi();
    closeOverlay();
    CViewContainer::onMouseCancel();  // a press running on the page ends here
    overlay_ = std::move(view);
    overlay_->parent_ = this;
    overlay_->attached(this);
    overlay_->invalid();
    // Grabs only when nothing held a grab before, so `closeOverlay` releases only a grab the
    // overlay took: if `grabbed_` was already true, `overlayGrabbed_` stays false and the grab
    // outlives the pop-up.
    overlayGrabbed_ = options.grabPointer && !grabbed_ && grabPointer();
    overlayFocused_ = options.takeFocus && !focused_ && takeKeyboardFocus();
    window_.setWantsKeys(true);  // keys under the pointer are the pop-up's now, focused or not
    return overlay_.get();
}

void CFrame::closeOverlay() {
    if (!overlay_) return;
    if (overlayGrabbed_) releasePointer();
    if (overlayFocused_) releaseKeyboardFocus();
    overlayGrabbed_ = overlayFocused_ = false;
    window_.setWantsKeys(false);
    // Moved out of the member first, so `overlay_` is already null while the view detaches.
    std::unique_ptr<CView> view = std::move(overlay_);
    forgetViews(view.get());
    view->invalid();
    view->removed(this);
    view->parent_ = nullptr;
    retire(std::move(view));
}

// --- grab and focus ---

bool CFrame::grabPointer() {
    // Offscreen the grab is only recorded as true; when already grabbed the call asks X nothing.
    if (!grabbed_) grabbed_ = window_.isOpen() ? window_.grabPointer() : true;
    return grabbed_;
}

void CFrame::releasePointer() {
    if (!grabbed_) return;
    grabbed_ = false;
    window_.ungrabPointer();
}

bool CFrame::takeKeyboardFocus() {
    // Works the same way as `grabPointer`: offscreen it is bookkeeping, and a repeated call asks X
    // nothing.
    if (!focused_) focused_ = window_.isOpen() ? window_.takeFocus() : true;
    return focused_;
}

void CFrame::releaseKeyboardFocus() {
    if (!focused_) return;
    focused_ = false;
    window_.giveBackFocus();
}

// --- timers ---

void CFrame::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(steadyMs); }

void CFrame::startTimer(CView* view, int periodMs) {
    if (view == nullptr) return;
    // A period below 1 becomes 1 ms; restarting an existing timer replaces its period and due time
    // instead of adding a second entry.
    const int period = std::max(1, periodMs);
    const std::int64_t due = now() + period;
    for (Timer& t : timers_) {
        if (t.view == view) {
            t.period = period;
            t.due = due;
            return;
        }
    }
    timers_.push_back({view, period, due});
}

void CFrame::stopTimer(CView* view) {
    std::erase_if(timers_, [view](const Timer& t) { return t.view == view; });
}

bool CFrame::hasTimer(const CView* view) const {
    return std::any_of(timers_.begin(), timers_.end(), [view](const Timer& t) { return t.view == view; });
}

void CFrame::runTimers() {
    if (timers_.empty()) return;
    const std::int64_t t = now();
    std::vector<CView*> due;
    for (Timer& timer : timers_) {
        if (timer.due > t) continue;
        due.push_back(timer.view);
        // One call per pass however late the pass is; the rhythm continues from the due time.
        timer.due += timer.period;
        // Example: period 40, due 100, pass at 130 gives due 140; a pass at 250 moves it to 180,
        // which is still past, so due becomes 290, with one call.
        if (timer.due <= t) timer.due = t + timer.period;
    }
    // A callback may stop other timers or remove views: each is checked before its call.
    for (CView* view : due)
        if (hasTimer(view)) view->onTimer();
}

// --- threads ---

void CFrame::setFallbackPump(bool enabled, int startAfterMs, int periodMs) {
    // Only stored here; `open` reads these when it starts the pump.
    pumpEnabled_ = enabled;
    pumpStartAfterMs_ = startAfterMs;
    pumpPeriodMs_ = periodMs;
}

}  // namespace gui
