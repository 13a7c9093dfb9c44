// The standalone program's top-level X11 window (xcb), in which the editor opens its panel as a child:
// a title, a class for window managers, a fixed size that follows the editor's zoom, and
// WM_DELETE_WINDOW, so that closing the window from the window manager reaches the main loop. Keys go
// to the panel while the pointer is over it; the keys the window gets while the pointer is elsewhere
// are handed on as a host hands keys to a plug-in's editor (VST key codes).
//
// Threads: main thread only (its own X connection; the editor has another).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    // A key the window got: a character and / or a VST virtual key, with VST modifier bits.
    struct Key_c {
        bool down = true;
        int character = 0;
        int virtualKey = 0;
        int modifiers = 0;
    };
    // Handles every event that came (never waits); the keys are added to keys.
    enum class Event { kNone, kCloseRequested, kConnectionLost };
    Event poll(std::vector<Key_c>& keys);

private:
    void setSizeHints(int width, int height);
    std::uint32_t atom(const char* name);
    void fetchKeyboardMap();
    std::uint32_t keysymFor(std::uint8_t keycode, std::uint16_t state) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t window_ = 0;
    std::uint32_t wmProtocols_ = 0;
    std::uint32_t wmDeleteWindow_ = 0;
    // The server's keyboard map (keysyms per keycode from minKeycode_ on).
    std::vector<std::uint32_t> keysyms_;
    int keysymsPerKeycode_ = 0;
    int minKeycode_ = 0;
};
