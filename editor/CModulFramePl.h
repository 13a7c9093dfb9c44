// A page of the editor ("MainEditFrame", "MainBackFrame"): a container with a name and the page's
// background bitmap, which counts the views added to pages in a process-wide counter. UI thread
// (the counter may be read from any thread).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "editor/gui/CBitmap.h"
#include "editor/gui/CViewContainer.h"

class CModulFramePl : public gui::CViewContainer {
public:
    CModulFramePl(const gui::CRect& size, std::shared_ptr<const gui::CBitmap> background, std::string name);
    ~CModulFramePl() override;

    const std::string& getName() const { return name_; }

    // Adds a view on top (the page owns it) and counts it.
    gui::CView* addView(std::unique_ptr<gui::CView> view);
    template <class T>
    T* addView(std::unique_ptr<T> view) {
        T* p = view.get();
        addView(std::unique_ptr<gui::CView>(std::move(view)));
        return p;
    }
    template <class T, class... Args>
    T* add(Args&&... args) {
        return addView(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Adds a view to any container, counted when the container is a page.
    template <class T>
    static T* addTo(gui::CViewContainer& container, std::unique_ptr<T> view) {
        T* p = view.get();
        if (auto* page = dynamic_cast<CModulFramePl*>(&container))
            page->addView(std::unique_ptr<gui::CView>(std::move(view)));
        else
            container.addView(std::unique_ptr<gui::CView>(std::move(view)));
        return p;
    }

    // Is the view anywhere inside this page or its nested containers?
    bool containsView(const gui::CView* view) const { return isChild(view, true); }

    // Views added to pages in this process.
    static long addedViewCount();

private:
    std::string name_;
};
