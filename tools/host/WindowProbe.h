// Looks at and pokes the windows of an open editor from outside, on an X connection of its own, as a
// test (or a user) would: whether the plug-in's window is mapped, its geometry, a
// screenshot of an area (xcb_get_image), real input through the XTEST extension (the pointer and the
// keyboard, as a user's hands) and synthetic events (xcb_send_event, as hosts forward them).
//
//   WindowProbe_c probe;
//   const std::uint32_t child = probe.firstChild(editor.parentWindow());
//   RgbImage_c shot = probe.capture(editor.parentWindow());
//   probe.click(child, 150, 262);               // a left click at a position in the window
//
// Positions are logical: pixel = logical x scale, for editors drawn at a zoom. One thread at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "tools/host/RgbImage.h"

struct xcb_connection_t;

struct WindowGeometry_c {
    int x = 0;  // relative to the window's parent
    int y = 0;
    int width = 0;
    int height = 0;
};

class WindowProbe_c {
public:
    WindowProbe_c();  // connects to $DISPLAY
    ~WindowProbe_c();
    WindowProbe_c(const WindowProbe_c&) = delete;
    WindowProbe_c& operator=(const WindowProbe_c&) = delete;

    bool connected() const { return connection_ != nullptr; }
    bool hasXTest() const { return hasXTest_; }

    // The window tree.
    std::uint32_t firstChild(std::uint32_t window);  // 0 when there is none
    bool exists(std::uint32_t window);
    bool isMapped(std::uint32_t window);    // mapped by someone (it may still be hidden by an unmapped ancestor)
    bool isViewable(std::uint32_t window);  // mapped, and every ancestor too
    std::optional<WindowGeometry_c> geometry(std::uint32_t window);

    // What the window shows, from its top-left corner; width/height < 0 take the window's size.
    // Empty when the window is not viewable.
    RgbImage_c capture(std::uint32_t window, int width = -1, int height = -1);

    // Real input (XTEST): the pointer moves to a position in `window`, buttons and keys go where the
    // server sends them. False when the server has no XTEST or the window is gone.
    bool move(std::uint32_t window, double x, double y, double scale = 1.0);
    bool press(int button = 1);
    bool release(int button = 1);
    bool click(std::uint32_t window, double x, double y, double scale = 1.0, int button = 1);
    bool key(std::uint8_t keycode);  // press and release
    void focus(std::uint32_t window);
    // Whether this client can grab the pointer now (nobody else holds a grab); the grab is let go.
    bool canGrabPointer(std::uint32_t window);
    // Moves a window (a host's top-level, so that two editors do not cover each other).
    void moveWindow(std::uint32_t window, int x, int y);

    // A synthetic click (xcb_send_event), flagged as sent by a client, as hosts forward events.
    void syntheticClick(std::uint32_t window, int x, int y, int button = 1);

    std::uint8_t keycodeFor(std::uint32_t keysym);  // 0 when no key carries it
    void sync();  // waits until the server has handled everything sent so far

private:
    bool fakeInput(std::uint8_t type, std::uint8_t detail, std::uint32_t root, int x, int y);
    void sendEvent(std::uint32_t window, std::uint32_t mask, const void* event);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    bool hasXTest_ = false;
};
