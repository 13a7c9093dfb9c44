/*
 * Keeps a named page container with an optional background and counts, across every page in the
 * process, the views added through addView.
 */
#include "editor/CModulFramePl.h"

#include <atomic>

namespace {

std::atomic<long> addedViews{0};  // any thread reads; UI threads of all editors add

}  // namespace

CModulFramePl::CModulFramePl(const gui::CRect& size, std::shared_ptr<const gui::CBitmap> background, std::string name)
    : gui::CViewContainer(size), name_(std::move(name)) {
    if (background) setBackground(std::move(background));
}

CModulFramePl::~CModulFramePl() = default;

gui::CView* CModulFramePl::addView(std::unique_ptr<gui::CView> view) {
    // A null view is neither added nor counted.
    if (!view) return nullptr;
    // Relaxed ordering keeps the increments atomic; nothing else is passed between threads through
    // the count.
    addedViews.fetch_add(1, std::memory_order_relaxed);
    return gui::CViewContainer::addView(std::move(view));
}

long CModulFramePl::addedViewCount() { return addedViews.load(std::memory_order_relaxed); }
