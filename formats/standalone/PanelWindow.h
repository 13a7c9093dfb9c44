// The standalone program's top-level X11 window (xcb), in which the editor opens its panel as a child:
// a title, a class for window managers, a fixed size that follows the editor's zoom, and
// WM_DELETE_WINDOW, so that closing the window from the window manager reaches the main loop.
//
// Threads: main thread only (its own X connection; the editor has another).
#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

class PanelWindow_c {
public:
    PanelWindow_c() = default;
    ~PanelWindow_c();  // destroys the window and disconnects
    PanelWindow_c(const PanelWindow_c&) = delete;
    PanelWindow_c& operator=(const PanelWindow_c&) = delete;

    // Connects to the X server ($DISPLAY); false with error set in plain words.
    bool connect(std::string& error);
    bool isConnected() const { return connection_ != nullptr; }
    // Creates and maps the window (its contents size width x height); false with error set.
    bool create(int width, int height, const std::string& title, std::string& error);
    bool exists() const { return window_ != 0; }
    std::uint32_t xid() const { return window_; }
    // Destroys the window (the connection stays).
    void destroy();
    // The window takes a new contents size (the editor's zoom changed).
    void resize(int width, int height);

    // The connection's socket: readable when events came.
    int fd() const;
    // Handles every event that came (never waits).
    enum class Event { kNone, kCloseRequested, kConnectionLost };
    Event poll();

private:
    void setSizeHints(int width, int height);
    std::uint32_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t window_ = 0;
    std::uint32_t wmProtocols_ = 0;
    std::uint32_t wmDeleteWindow_ = 0;
};
