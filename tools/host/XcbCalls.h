// The few xcb calls the host's editor window and the window probe both make, each written once.
// Any thread that owns the connection passed in.
#pragma once

#include <cstdint>

struct xcb_connection_t;

class XcbCalls_c {
public:
    static std::uint32_t internAtom(xcb_connection_t* connection, const char* name);  // 0 when it fails
    static std::uint32_t firstChild(xcb_connection_t* connection, std::uint32_t window);  // 0 when none
    // The first screen's (or $DISPLAY's screen's) root window and its visual.
    static void rootOf(xcb_connection_t* connection, int screenNumber, std::uint32_t& root, std::uint32_t& visual);
    // A synthetic KeyPress or KeyRelease sent to `window` only (no propagation), as hosts forward keys:
    // with an empty event mask, as XEmbed embedders do (GtkSocket), so the event goes to the client
    // that made the window whatever events that client selects on it.
    static void sendKey(xcb_connection_t* connection, std::uint32_t root, std::uint32_t window, std::uint8_t keycode,
                        std::uint16_t state, bool press);
    static void roundTrip(xcb_connection_t* connection);  // waits until the server has handled all requests
};
