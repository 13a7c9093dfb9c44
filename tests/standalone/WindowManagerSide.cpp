/*
 * Does a window manager's part for the tests over one XCB connection to the display named in
 * DISPLAY. It finds top-level windows by exact title, reads their properties, and asks them to
 * close the way a window manager does. find and gone poll every 20 ms for up to 20 seconds.
 */
#include "tests/standalone/WindowManagerSide.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

WindowManagerSide::WindowManagerSide() {
    connection_ = xcb_connect(nullptr, nullptr);
    // On a connection error, root_ is left unset.
    if (xcb_connection_has_error(connection_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

WindowManagerSide::~WindowManagerSide() { xcb_disconnect(connection_); }

std::string WindowManagerSide::property(xcb_window_t window, xcb_atom_t name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string value;
    if (reply != nullptr)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

xcb_window_t WindowManagerSide::search(const std::string& title) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    xcb_window_t found = 0;
    if (tree != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // Only the root's direct children are checked, and the first one whose WM_NAME matches the
        // title exactly is returned.
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i)
            if (property(children[i], XCB_ATOM_WM_NAME) == title) found = children[i];
        std::free(tree);
    }
    return found;
}

xcb_window_t WindowManagerSide::find(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const xcb_window_t found = search(title)) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

bool WindowManagerSide::exists(const std::string& title) { return search(title) != 0; }

bool WindowManagerSide::gone(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (search(title) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

xcb_atom_t WindowManagerSide::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return a;
}

bool WindowManagerSide::offersDelete(xcb_window_t window) {
    const std::string protocols = property(window, atom("WM_PROTOCOLS"));
    const xcb_atom_t wanted = atom("WM_DELETE_WINDOW");
    // WM_PROTOCOLS holds 32-bit atoms, and XCB hands them over in this client's byte order.
    for (std::size_t at = 0; at + 4 <= protocols.size(); at += 4) {
        xcb_atom_t a = 0;
        std::memcpy(&a, protocols.data() + at, 4);
        if (a == wanted) return true;
    }
    return false;
}

void WindowManagerSide::close(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The event mask is NO_EVENT, so the message goes to the window's owner. The flush sends it
    // immediately.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}
