// The base of everything on the panel: a rectangle in its container's coordinates that draws
// itself and may take the mouse, the wheel and keys. UI thread.
#pragma once

#include "editor/gui/CDrawContext.h"
#include "editor/gui/CRect.h"
#include "editor/gui/Event.h"

namespace gui {

class CFrame;
class CViewContainer;

class CView {
public:
    explicit CView(const CRect& size);
    virtual ~CView();
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // The rectangle, in the coordinates of the container (its top-left corner is 0, 0).
    const CRect& getViewSize() const { return size_; }
    virtual void setViewSize(const CRect& size, bool invalidate = true);
    double getWidth() const { return size_.getWidth(); }
    double getHeight() const { return size_.getHeight(); }

    bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    // A view that is not mouse-enabled is invisible to the mouse (views below it get the click).
    bool getMouseEnabled() const { return mouseEnabled_; }
    void setMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
    // Only views that want the wheel get wheel events.
    bool getWantsWheel() const { return wantsWheel_; }
    void setWantsWheel(bool wants) { wantsWheel_ = wants; }

    // Marks the view's area (or r, container coordinates) for the next paint pass.
    void invalid() { invalidRect(size_); }
    virtual void invalidRect(const CRect& r);

    // Drawing. The context's origin is the container's corner: draw inside getViewSize().
    // update is the part that needs drawing; the clip is already set to it.
    virtual void draw(CDrawContext& context);
    virtual void drawRect(CDrawContext& context, const CRect& update);
    // Repaints what lies under r (container coordinates) from the backgrounds of the containers
    // down to this view's own: the "repaint the page background under it" of a control.
    void drawParentBackground(CDrawContext& context, const CRect& r);
    void drawParentBackground(CDrawContext& context) { drawParentBackground(context, size_); }

    // Mouse. Positions are in the container's coordinates (those of getViewSize()). A view that
    // answers true to onMouseDown gets every move and the release until the release (capture);
    // onMouseCancel ends a capture that will see no release (the view was removed, a pop-up
    // opened, the frame closed).
    virtual bool onMouseDown(const Event& event);
    virtual void onMouseMoved(const Event& event);
    virtual void onMouseUp(const Event& event);
    virtual void onMouseCancel();
    // Wheel and keys: true when handled.
    virtual bool onWheel(const Event& event);
    virtual bool onKeyDown(const Event& event);
    virtual bool onKeyUp(const Event& event);
    // A timer of this view (CFrame::startTimer) is due.
    virtual void onTimer();
    // The view was added to / removed from a container (containers tell their children too).
    virtual void attached(CViewContainer* parent);
    virtual void removed(CViewContainer* parent);

    virtual bool hitTest(const CPoint& where) const { return size_.pointInside(where); }

    CViewContainer* getParentView() const { return parent_; }
    // The frame the view is shown in, or null.
    CFrame* getFrame() const;
    // A point of this view's coordinates (its container's) in frame coordinates.
    CPoint localToFrame(const CPoint& p) const;

    // Repeating timer of this view, run by the frame's idle pass (no threads).
    void startTimer(int periodMs);
    void stopTimer();

    virtual CViewContainer* asContainer() { return nullptr; }
    virtual CFrame* asFrame() { return nullptr; }

    // Paints through drawRect and lets the view note what it drew (containers call this).
    void paint(CDrawContext& context, const CRect& update);

protected:
    // After every paint: what a control needs to know that its picture is up to date.
    virtual void afterPaint() {}

    CRect size_;

private:
    friend class CViewContainer;
    friend class CFrame;
    CViewContainer* parent_ = nullptr;
    bool visible_ = true;
    bool mouseEnabled_ = true;
    bool wantsWheel_ = false;
};

}  // namespace gui
