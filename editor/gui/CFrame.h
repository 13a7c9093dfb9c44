// The frame: the root container of the panel. It owns the back buffer always and the X window
// while open, routes events to the views (mouse capture, a modal overlay for pop-ups, keys),
// runs the views' timers and the idle pass, and works without any window for tests
// (construct, dispatch events, render to an image).
//
// Threads. Everything runs on the thread that calls open, idle and close (the host's UI thread).
// If no idle arrives for about 300 ms after open, a fallback pump thread runs the idle passes
// instead until host idles arrive again (FallbackPump.h); every pass holds the frame's UI lock,
// and idle() skips its pass when the pump is in one. Code that touches the views from the host's
// thread outside open / idle / close / dispatch / setZoom holds lockUi() while it does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/gui/BackBuffer.h"
#include "editor/gui/CViewContainer.h"
#include "editor/gui/FallbackPump.h"
#include "editor/gui/X11Window.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gui {

class CFrame;

class CFrameListener {
public:
    virtual ~CFrameListener() = default;
    // Each idle pass, after events and timers and before painting: apply queued updates here.
    virtual void onIdle(CFrame&) {}
    // Keys no open overlay took; true = handled (the focused view does not get it).
    virtual bool onKeyDown(CFrame&, const Event&) { return false; }
    virtual bool onKeyUp(CFrame&, const Event&) { return false; }
    // A control begins / ends a gesture on a tag (the host's begin / end of edit).
    virtual void beginEdit(CFrame&, int) {}
    virtual void endEdit(CFrame&, int) {}
    // The window went away under us (the host destroyed our parent before close).
    virtual void onWindowDestroyed(CFrame&) {}
};

struct OverlayOptions {
    bool grabPointer = true;  // clicks outside the window come to the overlay too
    bool takeFocus = true;    // keys come to us without the host forwarding them
};

struct FrameStats {
    std::uint64_t passes = 0;         // idle passes run
    std::uint64_t paintedRects = 0;   // dirty rectangles painted
    std::uint64_t paintedPixels = 0;  // device pixels painted (and uploaded while a window shows)
    std::uint64_t exposedRects = 0;   // areas shown again from the back buffer on expose
    std::uint64_t uploads = 0;        // upload requests sent to the X server
};

class CFrame : public CViewContainer {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic

    // A frame of a logical size at a scale (1 or 2); offscreen until open.
    CFrame(const CRect& size, int scale = 1);
    ~CFrame() override;

    // --- window (UI thread) ---
    // Opens our window in the host's parent window (an X window id carried in the pointer),
    // paints and shows the panel. Opening an open frame closes it first. False if X refuses.
    bool open(void* parent, const X11Window_c::Options& options = {});
    void close();
    bool isOpen() const { return window_.isOpen(); }
    bool isWindowAlive() const { return window_.isAlive(); }
    std::uint32_t getWindowId() const { return window_.window(); }
    int getConnectionFd() const { return window_.connectionFd(); }  // -1 while closed
    // The top-level window the frame sits in (0 offscreen or when unknown). UI thread.
    std::uint32_t getTopLevelWindow() { return window_.topLevelWindow(); }
    bool usesShm() const { return window_.usesShm(); }

    // The idle pass: X events, timers, the listener's onIdle, painting the dirty rectangles and
    // uploading them. Safe before open, after close and from inside itself (then it does nothing).
    void idle();
    // Routes one event to the views (tests, keys the host forwards). True when a view took it.
    bool dispatch(const Event& event);
    // Hands an event to the next idle pass, which routes it after the window's own (tests playing a
    // user inside the pass, as the window's events come). UI thread.
    void queueEvent(const Event& event);

    // --- offscreen ---
    // Paints what is dirty and returns the back buffer (RGB24, logical size times scale).
    cairo_surface_t* render();
    cairo_surface_t* renderAll();
    bool writePng(const std::string& path);
    const BackBuffer_c& backBuffer() const { return buffer_; }

    // --- size and zoom ---
    int getZoom() const { return buffer_.scale(); }
    // 1 or 2: the back buffer and the window change size; the views keep their logical sizes.
    bool setZoom(int scale);
    // The frame's logical size (the origin stays at 0, 0).
    void setViewSize(const CRect& size, bool invalidate = true) override;

    // --- listener, edits, keys ---
    void setFrameListener(CFrameListener* listener) { listener_ = listener; }
    CFrameListener* getFrameListener() const { return listener_; }
    void beginEdit(int tag);
    void endEdit(int tag);
    // The view that gets the keys nobody else took.
    void setFocusView(CView* view) { focus_ = view; }
    CView* getFocusView() const { return focus_; }

    // --- floating view (a value readout): drawn above the pages and below an overlay; never gets
    // events. Replaces the one before; null removes it.
    CView* setFloatingView(std::unique_ptr<CView> view);
    CView* getFloatingView() const { return floating_.get(); }

    // --- modal overlay (pop-up menus) ---
    // Shows a view above everything (frame coordinates); while it is open it gets every mouse
    // event (wherever it happens) and every key. A running press elsewhere is cancelled.
    // Only while a pop-up is open (or the window holds the keyboard focus) does our window take
    // key events from X; otherwise keys go on to the host's windows (X11Window.h).
    CView* openOverlay(std::unique_ptr<CView> view, const OverlayOptions& options = {});
    // Hides it, gives back grab and focus it took, destroys it after the running event.
    void closeOverlay();
    CView* getOverlay() const { return overlay_.get(); }

    // --- pointer grab and keyboard focus (offscreen they only keep the state) ---
    bool grabPointer();
    void releasePointer();
    bool isPointerGrabbed() const { return grabbed_; }
    bool takeKeyboardFocus();
    void releaseKeyboardFocus();
    bool hasKeyboardFocus() const { return focused_; }
    bool windowTakesKeys() const { return window_.selectsKeys(); }  // our window selects key events now

    // --- timers (run by the idle pass) ---
    void setClock(Clock clock);
    std::int64_t now() const { return clock_(); }
    // (Re)starts the view's repeating timer: first due after periodMs, then every periodMs.
    void startTimer(CView* view, int periodMs);
    void stopTimer(CView* view);
    bool hasTimer(const CView* view) const;
    int timerCount() const { return static_cast<int>(timers_.size()); }

    // --- threads ---
    // The fallback pump (on by default); takes effect at the next open.
    void setFallbackPump(bool enabled, int startAfterMs = 300, int periodMs = 40);
    // Run on the pump's thread when it starts and before it ends; takes effect at the next open.
    void setPumpThreadHooks(FallbackPump_c::ThreadHook enter, FallbackPump_c::ThreadHook leave) {
        pumpEnter_ = std::move(enter);
        pumpLeave_ = std::move(leave);
    }
    bool isFallbackPumpActive() const { return pump_.isPumping(); }
    std::unique_lock<std::recursive_mutex> lockUi() { return std::unique_lock<std::recursive_mutex>(uiMutex_); }

    const FrameStats& stats() const { return stats_; }

    // --- for views and containers ---
    void invalidRect(const CRect& r) override;
    void invalidChildArea(const CRect& r) override;
    void drawRect(CDrawContext& context, const CRect& update) override;
    CFrame* asFrame() override { return this; }
    // A view (and everything inside it) leaves the tree: no timer, focus or capture stays on it.
    void forgetViews(CView* root);
    // Destroys a view after the running event or pass (at once when there is none).
    void retire(std::unique_ptr<CView> view);

private:
    void runPass();
    void pumpPass();
    void paintAndUpload();
    void handleWindowEvent(const Event& event);
    bool routeMouse(const Event& event);
    void runTimers();
    void leaveBusy();
    void closeWindow();

    struct Timer {
        CView* view;
        int period;
        std::int64_t due;
    };

    BackBuffer_c buffer_;
    X11Window_c window_;
    FallbackPump_c pump_;
    bool pumpEnabled_ = true;
    int pumpStartAfterMs_ = 300;
    int pumpPeriodMs_ = 40;
    FallbackPump_c::ThreadHook pumpEnter_;
    FallbackPump_c::ThreadHook pumpLeave_;
    std::recursive_mutex uiMutex_;
    std::atomic<std::thread::id> passThread_{};
    std::atomic<bool> closeRequested_{false};

    CFrameListener* listener_ = nullptr;
    CView* focus_ = nullptr;
    std::unique_ptr<CView> overlay_;
    std::unique_ptr<CView> floating_;
    bool overlayGrabbed_ = false;
    bool overlayFocused_ = false;
    bool grabbed_ = false;
    bool focused_ = false;

    Clock clock_;
    std::vector<Timer> timers_;
    std::vector<std::unique_ptr<CView>> retired_;
    int busy_ = 0;  // events and passes running (retired views wait for 0)
    bool inPass_ = false;

    // Double-click detection: the last left press.
    bool lastClickValid_ = false;
    std::uint32_t lastClickTime_ = 0;
    CPoint lastClickWhere_;
    int lastClickCount_ = 0;

    std::vector<Event> events_;
    std::vector<Event> queuedEvents_;  // guarded by uiMutex_
    std::vector<CRect> exposed_;
    std::vector<CRect> painted_;
    FrameStats stats_;
};

}  // namespace gui
