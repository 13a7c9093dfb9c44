/*
 * Opens an Xlib display and installs, once per process, an error handler that only counts errors
 * in an atomic.
 */
#include "tools/host/XlibDisplay.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> gErrors{0};

int countError(Display*, XErrorEvent*) {
    ++gErrors;
    return 0;
}

}  // namespace

bool XlibDisplay_c::open() {
    // Reopening first closes any display already held.
    close();
    static std::once_flag handlerSet;
    // XSetErrorHandler is process-wide, so it is set once for every instance.
    std::call_once(handlerSet, [] { XSetErrorHandler(&countError); });
    display_ = XOpenDisplay(nullptr);
    return display_ != nullptr;
}

void XlibDisplay_c::close() {
    if (display_ == nullptr) return;
    XCloseDisplay(display_);
    display_ = nullptr;
}

void XlibDisplay_c::drain() {
    if (display_ == nullptr) return;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
}

int XlibDisplay_c::errors() { return gErrors.load(); }
