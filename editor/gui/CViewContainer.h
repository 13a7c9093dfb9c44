// A view that holds views: children in drawing order (later over earlier), a background bitmap
// and colour, hit testing from the top child down, and the routing of mouse events to the child
// that took the press. A container owns its children. UI thread.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "editor/gui/CColor.h"
#include "editor/gui/CView.h"

namespace gui {

class CBitmap;

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size);
    ~CViewContainer() override;

    // Adds a child on top of the others and returns it.
    CView* addView(std::unique_ptr<CView> view);
    template <class T>
    T* addView(std::unique_ptr<T> view) {
        T* p = view.get();
        addView(std::unique_ptr<CView>(std::move(view)));
        return p;
    }
    template <class T, class... Args>
    T* add(Args&&... args) {
        return addView(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Takes a child out without destroying it (the caller gets it); null if it is not a child.
    std::unique_ptr<CView> removeView(CView* view);
    // Takes a child out and destroys it, at the end of the running event or pass when there is one
    // (a view may remove itself from its own mouse handler). False if it is not a child.
    bool removeAndDestroy(CView* view);
    // Destroys every child.
    void removeAll();

    int getNbViews() const { return static_cast<int>(children_.size()); }
    CView* getView(int index) const;
    // Is view a child, or (deep) anywhere inside this container or its nested containers?
    bool isChild(const CView* view, bool deep = false) const;
    // The topmost visible, mouse-enabled child under where (this container's coordinates, those of
    // its children); deep descends into nested containers.
    CView* getViewAt(const CPoint& where, bool deep = false) const;

    void setBackground(std::shared_ptr<const CBitmap> bitmap);
    const std::shared_ptr<const CBitmap>& getBackground() const { return background_; }
    void setBackgroundColor(CColor colour);
    CColor getBackgroundColor() const { return backgroundColour_; }
    // Paints the background colour and bitmap in r (this container's own coordinates, with the
    // context's origin at this container's corner).
    virtual void drawBackgroundRect(CDrawContext& context, const CRect& r);

    void drawRect(CDrawContext& context, const CRect& update) override;
    bool onMouseDown(const Event& event) override;
    void onMouseMoved(const Event& event) override;
    void onMouseUp(const Event& event) override;
    void onMouseCancel() override;
    bool onWheel(const Event& event) override;
    void attached(CViewContainer* parent) override;
    void removed(CViewContainer* parent) override;
    CViewContainer* asContainer() override { return this; }

    // A child's area changed (r in this container's own coordinates).
    virtual void invalidChildArea(const CRect& r);
    // The backgrounds under r (own coordinates) from the frame down to this container.
    void drawBackgroundChain(CDrawContext& context, const CRect& r);
    // The child that holds the mouse (took the press), or null.
    CView* getMouseChild() const { return mouseChild_; }

protected:
    Event toLocal(const Event& event) const;
    // Paints a visible view where it meets area (the context's coordinates), clipped to both.
    static void paintClipped(CDrawContext& context, CView& view, const CRect& area);

private:
    std::vector<std::unique_ptr<CView>> children_;
    std::shared_ptr<const CBitmap> background_;
    CColor backgroundColour_ = kTransparentCColor;
    CView* mouseChild_ = nullptr;
};

}  // namespace gui
