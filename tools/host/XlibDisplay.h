// A connection to the X server through Xlib, for the one thing a host needs it for: Ardour hands its
// own Display* to effEditOpen (value), and a plug-in may use it. The host drains its event queue on
// its GUI thread; X errors on it are counted, never fatal (a host program sets its own handler).
// GUI thread of the editor that owns it.
#pragma once

#include <cstdint>

struct _XDisplay;

class XlibDisplay_c {
public:
    XlibDisplay_c() = default;
    ~XlibDisplay_c() { close(); }
    XlibDisplay_c(const XlibDisplay_c&) = delete;
    XlibDisplay_c& operator=(const XlibDisplay_c&) = delete;

    bool open();   // XOpenDisplay($DISPLAY); false when there is no server
    void close();  // XCloseDisplay
    void drain();  // reads and drops the pending events, as a host's event loop would
    std::intptr_t value() const { return reinterpret_cast<std::intptr_t>(display_); }  // for effEditOpen

    static int errors();  // X errors seen on any Xlib connection of this process since start

private:
    _XDisplay* display_ = nullptr;
};
