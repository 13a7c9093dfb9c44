/*
 * Implements the base view: geometry, visibility, repaint requests passed up to the container,
 * default no-op input handlers, and lookups that walk the chain of parents to the frame. Repaints
 * reach the screen only through a parent container. A view without one ignores invalidation,
 * background drawing and timers.
 */
#include "editor/gui/CView.h"

#include "editor/gui/CFrame.h"
#include "editor/gui/CViewContainer.h"

namespace gui {

CView::CView(const CRect& size) : size_(size) {}

CView::~CView() = default;

void CView::setViewSize(const CRect& size, bool invalidate) {
    // Invalidating both before and after the change repaints the old area as well as the new one.
    if (invalidate) invalid();
    size_ = size;
    if (invalidate) invalid();
}

void CView::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    invalid();
}

void CView::invalidRect(const CRect& r) {
    if (parent_ != nullptr) parent_->invalidChildArea(r);
}

void CView::draw(CDrawContext&) {}

void CView::drawRect(CDrawContext& context, const CRect&) { draw(context); }

void CView::paint(CDrawContext& context, const CRect& update) {
    // afterPaint runs only after drawRect, so a control notes its picture as current once it has
    // been drawn.
    drawRect(context, update);
    afterPaint();
}

void CView::drawParentBackground(CDrawContext& context, const CRect& r) {
    if (parent_ != nullptr) parent_->drawBackgroundChain(context, r);
}

bool CView::onMouseDown(const Event&) { return false; }
void CView::onMouseMoved(const Event&) {}
void CView::onMouseUp(const Event&) {}
void CView::onMouseCancel() {}
bool CView::onWheel(const Event&) { return false; }
bool CView::onKeyDown(const Event&) { return false; }
bool CView::onKeyUp(const Event&) { return false; }
void CView::onTimer() {}
void CView::attached(CViewContainer*) {}
void CView::removed(CViewContainer*) {}

CFrame* CView::getFrame() const {
    const CView* v = this;
    while (v->parent_ != nullptr) v = v->parent_;
    return const_cast<CView*>(v)->asFrame();
}

CPoint CView::localToFrame(const CPoint& p) const {
    CPoint q = p;
    // Adds each container's corner but stops below the root, whose own corner is the frame's
    // origin.
    for (const CViewContainer* c = parent_; c != nullptr && c->parent_ != nullptr; c = c->parent_)
        q = q + c->getViewSize().getTopLeft();
    return q;
}

void CView::startTimer(int periodMs) {
    if (CFrame* frame = getFrame()) frame->startTimer(this, periodMs);
}

void CView::stopTimer() {
    if (CFrame* frame = getFrame()) frame->stopTimer(this);
}

}  // namespace gui
