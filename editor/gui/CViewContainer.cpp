/*
 * Holds child views in a vector of owning pointers, in drawing order, and routes drawing and mouse
 * input through them. Adding sets a child's parent and calls its attached hook; removing cancels
 * any captured gesture, tells the frame to forget the view and calls its removed hook before the
 * list entry goes. Drawing moves the context origin to the container's corner, paints the
 * background and then each child clipped to the update area. A mouse press goes to the topmost
 * child hit and, if accepted, that child is kept in mouseChild_ so that moves, release and cancel
 * reach it until the gesture ends.
 */
#include "editor/gui/CViewContainer.h"

#include <algorithm>

#include "editor/gui/CBitmap.h"
#include "editor/gui/CFrame.h"

namespace gui {

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

// Each child goes through removeAndDestroy, so its removed hook runs before it is destroyed or
// handed to the frame.
CViewContainer::~CViewContainer() { removeAll(); }

CView* CViewContainer::addView(std::unique_ptr<CView> view) {
    if (!view) return nullptr;
    CView* p = view.get();
    children_.push_back(std::move(view));
    // parent_ is set before attached runs, so the hook already sees its parent; invalid then marks
    // the child's new area for redrawing.
    p->parent_ = this;
    p->attached(this);
    p->invalid();
    return p;
}

std::unique_ptr<CView> CViewContainer::removeView(CView* view) {
    auto find = [&] {
        return std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == view; });
    };
    // A null view or one that is not a direct child leaves everything untouched and no hooks run.
    if (view == nullptr || find() == children_.end()) return nullptr;
    // The capture is cleared before onMouseCancel runs, so a handler that re-enters this container
    // sees no gesture in progress.
    if (mouseChild_ == view) {
        mouseChild_ = nullptr;
        view->onMouseCancel();
    }
    if (CFrame* frame = getFrame()) frame->forgetViews(view);
    // Runs while the view is still in the list and parented, before removed and before parent_ is
    // cleared.
    view->invalid();
    view->removed(this);
    view->parent_ = nullptr;
    // The hooks above may have changed the list: look the view up again.
    auto it = find();
    if (it == children_.end()) return nullptr;
    std::unique_ptr<CView> out = std::move(*it);
    children_.erase(it);
    return out;
}

bool CViewContainer::removeAndDestroy(CView* view) {
    std::unique_ptr<CView> p = removeView(view);
    if (!p) return false;
    // With no frame, p is destroyed here when it goes out of scope.
    if (CFrame* frame = getFrame()) frame->retire(std::move(p));
    return true;
}

void CViewContainer::removeAll() {
    while (!children_.empty()) removeAndDestroy(children_.back().get());
}

CView* CViewContainer::getView(int index) const {
    return index >= 0 && index < getNbViews() ? children_[static_cast<std::size_t>(index)].get() : nullptr;
}

bool CViewContainer::isChild(const CView* view, bool deep) const {
    for (const auto& c : children_) {
        if (c.get() == view) return true;
        if (deep)
            if (CViewContainer* inner = c->asContainer(); inner != nullptr && inner->isChild(view, true)) return true;
    }
    return false;
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    // Walks from the last child, which is drawn on top. With deep, the point moves into the nested
    // container's coordinates: a child at (10,20) receives (15,25) as (5,5). If nothing inside is
    // hit, the container itself is returned.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* c = it->get();
        if (!c->isVisible() || !c->getMouseEnabled() || !c->hitTest(where)) continue;
        if (deep)
            if (CViewContainer* inner = c->asContainer())
                if (CView* d = inner->getViewAt(where - c->getViewSize().getTopLeft(), true)) return d;
        return c;
    }
    return nullptr;
}

void CViewContainer::setBackground(std::shared_ptr<const CBitmap> bitmap) {
    background_ = std::move(bitmap);
    invalid();
}

void CViewContainer::setBackgroundColor(CColor colour) {
    backgroundColour_ = colour;
    invalid();
}

void CViewContainer::drawBackgroundRect(CDrawContext& context, const CRect& r) {
    // The default colour is fully transparent, so nothing is filled until a colour with alpha is
    // set.
    if (backgroundColour_.alpha != 0) context.fillRect(r, backgroundColour_);
    if (background_) context.drawBitmap(*background_, r, r.getTopLeft());
}

void CViewContainer::drawBackgroundChain(CDrawContext& context, const CRect& r) {
    // Recurses to the parent first, so outer backgrounds end up under this one. The walk stops at
    // the frame or at a view with no parent. A container at (50,30) asking for (0,0,10,10) has its
    // parent paint (50,30,60,40), with the origin moved back to the parent's corner.
    if (getParentView() != nullptr && asFrame() == nullptr) {
        CDrawContext::Scope scope(context);
        const CPoint corner = getViewSize().getTopLeft();
        context.translate({-corner.x, -corner.y});
        CRect outer = r;
        getParentView()->drawBackgroundChain(context, outer.offset(corner));
    }
    drawBackgroundRect(context, r);
}

void CViewContainer::drawRect(CDrawContext& context, const CRect& update) {
    // update is in the parent's coordinates, like size_. With size_ (100,50,300,150) and update
    // (0,0,150,80), area becomes (100,50,150,80), which is (0,0,50,30) after the offset.
    CRect area = update;
    area.bound(size_);
    if (area.isEmpty()) return;
    CDrawContext::Scope scope(context);
    context.translate(size_.getTopLeft());
    area.offset(-size_.left, -size_.top);
    drawBackgroundRect(context, area);
    // Painting does not add or remove views: the list stays as it is during the loop.
    for (std::size_t i = 0; i < children_.size(); ++i) paintClipped(context, *children_[i], area);
}

void CViewContainer::paintClipped(CDrawContext& context, CView& view, const CRect& area) {
    if (!view.isVisible()) return;
    CRect r = view.getViewSize();
    r.bound(area);
    if (r.isEmpty()) return;
    // The scope restores the clip after each child, so one child's clip never narrows the next.
    CDrawContext::Scope scope(context);
    context.clipTo(r);
    view.paint(context, r);
}

Event CViewContainer::toLocal(const Event& event) const {
    Event local = event;
    local.x -= size_.left;
    local.y -= size_.top;
    return local;
}

bool CViewContainer::onMouseDown(const Event& event) {
    const Event local = toLocal(event);
    // Another button while a gesture runs belongs to the same gesture.
    if (mouseChild_ != nullptr) return mouseChild_->onMouseDown(local);
    // Only direct children are hit-tested here; a nested container routes the press further in its
    // own onMouseDown.
    CView* child = getViewAt(local.where());
    if (child == nullptr) return false;
    // The handler may have taken the child out (a page switch): then there is nothing to capture.
    if (child->onMouseDown(local) && child->getParentView() == this) {
        mouseChild_ = child;
        return true;
    }
    return false;
}

void CViewContainer::onMouseMoved(const Event& event) {
    const Event local = toLocal(event);
    if (mouseChild_ != nullptr) {
        mouseChild_->onMouseMoved(local);
    } else if (CView* child = getViewAt(local.where())) {  // hovering (inside pop-ups)
        child->onMouseMoved(local);
    }
}

void CViewContainer::onMouseUp(const Event& event) {
    if (mouseChild_ == nullptr) return;
    CView* child = mouseChild_;
    // Cleared before forwarding, so a release handler that starts a new gesture or removes views
    // does not find a stale capture.
    mouseChild_ = nullptr;
    child->onMouseUp(toLocal(event));
}

void CViewContainer::onMouseCancel() {
    if (mouseChild_ == nullptr) return;
    CView* child = mouseChild_;
    mouseChild_ = nullptr;
    child->onMouseCancel();
}

bool CViewContainer::onWheel(const Event& event) {
    const Event local = toLocal(event);
    for (std::size_t n = children_.size(); n-- > 0;) {
        // A wheel handler that returned false may have removed children, so indices past the new
        // end are skipped.
        if (n >= children_.size()) continue;
        CView* c = children_[n].get();
        if (!c->isVisible() || !c->getMouseEnabled() || !c->hitTest(local.where())) continue;
        // Containers always get the wheel so they can route it further; other views get it only
        // when they ask for it.
        if (c->asContainer() != nullptr || c->getWantsWheel()) {
            if (c->onWheel(local)) return true;
        }
    }
    return false;
}

void CViewContainer::attached(CViewContainer* parent) {
    onMouseCancel();  // a press that took this container out of its old place has no release here
    CView::attached(parent);
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->attached(this);
}

void CViewContainer::removed(CViewContainer* parent) {
    onMouseCancel();
    // Children are told before the container itself, the reverse of attached.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->removed(this);
    CView::removed(parent);
}

void CViewContainer::invalidChildArea(const CRect& r) {
    if (!isVisible()) return;
    CRect a = r;
    // r moves into the parent's coordinates and is cut to this container's rectangle. With size_
    // (100,50,300,150), r (-10,0,20,10) becomes (90,50,120,60) and then (100,50,120,60).
    a.offset(size_.getTopLeft()).bound(size_);
    if (!a.isEmpty()) invalidRect(a);
}

}  // namespace gui
