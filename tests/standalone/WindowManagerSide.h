// Test helper: what a window manager does with a program's top-level windows, on an X connection of
// its own ($DISPLAY): finds them by title, reads their properties, and asks them to close
// (WM_DELETE_WINDOW), as the user's click on the close button does.
#pragma once

#include <xcb/xcb.h>

#include <string>

class WindowManagerSide {
public:
    WindowManagerSide();
    ~WindowManagerSide();
    WindowManagerSide(const WindowManagerSide&) = delete;
    WindowManagerSide& operator=(const WindowManagerSide&) = delete;

    std::string property(xcb_window_t window, xcb_atom_t name);
    // The top-level window with this title; 0 when there is none within 20 s.
    xcb_window_t find(const std::string& title);
    // Whether a top-level window with this title exists now.
    bool exists(const std::string& title);
    // Waits (at most 20 s) until no top-level window has this title; true when none has.
    bool gone(const std::string& title);
    xcb_atom_t atom(const char* name);
    bool offersDelete(xcb_window_t window);
    void close(xcb_window_t window);

private:
    xcb_window_t search(const std::string& title);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};
