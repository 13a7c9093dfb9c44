/*
 * Wraps a few xcb request/reply pairs as static helpers on a connection the caller owns, with no
 * state of their own. Each reply is allocated by xcb and freed here with std::free once the needed
 * field is copied out. A null reply (server error or broken connection) becomes 0.
 */
#include "tools/host/XcbCalls.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

std::uint32_t XcbCalls_c::internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

std::uint32_t XcbCalls_c::firstChild(xcb_connection_t* connection, std::uint32_t window) {
    if (connection == nullptr || window == 0) return 0;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (reply == nullptr) return 0;
    std::uint32_t child = 0;
    // The children come in stacking order from bottom to top, so this is the lowest child.
    if (xcb_query_tree_children_length(reply) > 0) child = xcb_query_tree_children(reply)[0];
    std::free(reply);
    return child;
}

void XcbCalls_c::rootOf(xcb_connection_t* connection, int screenNumber, std::uint32_t& root, std::uint32_t& visual) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stops at the last screen when screenNumber is too large: with 2 screens and screenNumber 3,
    // rem goes 2 then 1 and the second screen is used.
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
    root = screens.data->root;
    visual = screens.data->root_visual;
}

void XcbCalls_c::sendKey(xcb_connection_t* connection, std::uint32_t root, std::uint32_t window, std::uint8_t keycode,
                         std::uint16_t state, bool press) {
    xcb_key_press_event_t key{};
    key.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    key.detail = keycode;
    key.time = XCB_CURRENT_TIME;
    key.root = root;
    key.event = window;
    key.child = XCB_NONE;
    key.state = state;
    key.same_screen = 1;
    // xcb_send_event reads a full 32-byte event, so the smaller struct is copied into a zeroed
    // 32-byte buffer.
    char buffer[32] = {};
    static_assert(sizeof(key) <= sizeof(buffer), "an X event is 32 bytes");
    std::memcpy(buffer, &key, sizeof(key));
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, buffer);
}

void XcbCalls_c::roundTrip(xcb_connection_t* connection) {
    // The server answers GetInputFocus only after every earlier request, so waiting on its reply
    // is the round trip; the reply itself is dropped.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
