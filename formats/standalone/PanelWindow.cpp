/*
 * Manages one top-level X window over its own xcb connection. connect() opens the display and
 * finds the screen; create() makes and maps the window with its titles, class, delete protocol and
 * fixed size hints; poll() drains the event queue. connect() must succeed before create().
 * create() reads the keyboard map once, so keysymFor() can turn key events into keysyms without
 * further round trips. window_ is 0 whenever no window exists, and destroy(), resize() and the key
 * branch of poll() all check it before touching the window.
 */
#include "formats/standalone/PanelWindow.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "editor/gui/VirtualKey.h"

namespace {

// ICCCM WM_SIZE_HINTS flags.
constexpr std::uint32_t kProgramSize = 1u << 3;
// With both min and max size flagged and set equal to the size (see setSizeHints), the window
// manager is asked to keep the window at exactly that size.
constexpr std::uint32_t kProgramMinSize = 1u << 4;
constexpr std::uint32_t kProgramMaxSize = 1u << 5;

}  // namespace

// The window goes first because destroy() needs the connection, which is freed right after.
PanelWindow_c::~PanelWindow_c() {
    destroy();
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

bool PanelWindow_c::connect(std::string& error) {
    // A second call does nothing, so openPanel() can call it even when run() already connected.
    if (connection_ != nullptr) return true;
    const char* display = std::getenv("DISPLAY");
    // xcb_connect(nullptr) reads DISPLAY itself; the variable is checked here only to give a plain
    // message when it is unset or empty.
    if (display == nullptr || *display == 0) {
        error = "there is no X display for the panel (DISPLAY is not set); run \"zelka --headless\" for no window";
        return false;
    }
    int screenNumber = 0;
    // screenNumber receives the screen named in DISPLAY (":0.1" gives 1), which selects the root
    // below.
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        if (c != nullptr) xcb_disconnect(c);
        error = std::string("cannot open the X display \"") + display +
                "\" for the panel; run \"zelka --headless\" for no window";
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps through the setup's screen list to that index; a screen number past the last screen
    // leaves rem at 0.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(c);
        error = "the X display has no screen for the panel";
        return false;
    }
    // The connection is stored only once everything succeeded, so a failed connect leaves the
    // object unconnected and can be retried.
    connection_ = c;
    root_ = it.data->root;
    // Kept for poll(), which compares client messages against them; each is 0 if interning failed.
    wmProtocols_ = atom("WM_PROTOCOLS");
    wmDeleteWindow_ = atom("WM_DELETE_WINDOW");
    return true;
}

// Interns the name, creating the atom if absent (only_if_exists is 0), and waits for the reply, so
// each call is a round trip. Returns 0 when there is no reply.
std::uint32_t PanelWindow_c::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t value = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return value;
}

bool PanelWindow_c::create(int width, int height, const std::string& title, std::string& error) {
    if (connection_ == nullptr) {
        error = "no X connection";
        return false;
    }
    // An existing window is kept as it is: a second call's size and title are ignored.
    if (window_ != 0) return true;
    xcb_screen_t* screen = nullptr;
    // The screen is found again through the root stored by connect(), to get its visual and black
    // pixel.
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem > 0; xcb_screen_next(&it))
        if (it.data->root == root_) screen = it.data;
    if (screen == nullptr) {
        error = "the X display has no screen for the panel";
        return false;
    }
    // The id is reserved on the client side only; resetting window_ on failure keeps exists()
    // false.
    window_ = xcb_generate_id(connection_);
    const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK;
    // Values follow the mask bits in ascending order: background pixel, then event mask.
    // StructureNotify brings the DestroyNotify that poll() watches for.
    const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                             XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
    // The checked request plus xcb_request_check waits for the server, so a refusal shows up here
    // rather than as a later error event.
    xcb_void_cookie_t made = xcb_create_window_checked(
        connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
    if (xcb_generic_error_t* e = xcb_request_check(connection_, made)) {
        std::free(e);
        window_ = 0;
        error = "the X server refused the panel's window";
        return false;
    }
    // Titles are set as Latin-1 STRING for ICCCM, and also as the EWMH UTF-8 properties when the
    // UTF8_STRING atom exists.
    const std::uint32_t utf8 = atom("UTF8_STRING");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    if (utf8 != 0) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_NAME"), utf8, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_ICON_NAME"), utf8, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
    }
    static const char kClass[] = "zelka\0Zelka";  // instance and class, each ending in a zero byte
    // sizeof counts the literal's own trailing zero, which terminates the second string.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClass, kClass);
    // Listing WM_DELETE_WINDOW in WM_PROTOCOLS makes the window manager send a client message on
    // close; poll() turns that message into kCloseRequested.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, wmProtocols_, XCB_ATOM_ATOM, 32, 1,
                        &wmDeleteWindow_);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    // _NET_WM_PID together with WM_CLIENT_MACHINE ties the window to this process on this host.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    // Zero-filled, with one byte held back, so the name stays terminated even if gethostname
    // truncates it. On failure the property is not set.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING,
                            8, static_cast<std::uint32_t>(std::strlen(host)), host);
    // The hints go in before mapping, so the window manager sees the fixed size when it first
    // manages the window.
    setSizeHints(width, height);
    // keysymFor() relies on this map; it is read before any key event can arrive.
    fetchKeyboardMap();
    xcb_map_window(connection_, window_);
    // The editor's own connection makes its child of this window: the window must exist at the server
    // first (a round trip).
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
}

void PanelWindow_c::setSizeHints(int width, int height) {
    // An ICCCM WM_SIZE_HINTS record of 18 32-bit fields: flags, x, y, width, height, min width and
    // height, max width and height, and further fields left at zero.
    std::uint32_t hints[18] = {};
    hints[0] = kProgramSize | kProgramMinSize | kProgramMaxSize;
    hints[3] = static_cast<std::uint32_t>(width);
    hints[4] = static_cast<std::uint32_t>(height);
    // Min and max both equal the size; for example, 800x600 gives min = max = 800x600, leaving
    // nothing to resize by hand.
    hints[5] = hints[7] = static_cast<std::uint32_t>(width);
    hints[6] = hints[8] = static_cast<std::uint32_t>(height);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

void PanelWindow_c::resize(int width, int height) {
    // Ignored without a window, or for a size of 0 or less, which would wrap in the unsigned
    // casts.
    if (connection_ == nullptr || window_ == 0 || width <= 0 || height <= 0) return;
    // The hints change first, so the new size lies within the min and max the window manager sees.
    setSizeHints(width, height);
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    // xcb buffers requests; the flush sends them now instead of waiting for the next round trip.
    xcb_flush(connection_);
}

void PanelWindow_c::destroy() {
    if (connection_ == nullptr || window_ == 0) return;
    xcb_destroy_window(connection_, window_);
    // Flushed so the request leaves at once, since no later round trip may follow.
    xcb_flush(connection_);
    // With window_ already 0, poll() ignores the DestroyNotify this request causes.
    window_ = 0;
}

void PanelWindow_c::fetchKeyboardMap() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    minKeycode_ = setup->min_keycode;
    // Inclusive keycode range; the usual 8..255 gives 248, which fits the one-byte count of the
    // request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    keysyms_.clear();
    // Cleared first, so a failed reply leaves an empty map and keysymFor() returns 0 for every
    // key.
    keysymsPerKeycode_ = 0;
    if (reply == nullptr) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    // Stored flat: the keysyms of keycode k start at (k - minKeycode_) * keysymsPerKeycode_.
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    keysymsPerKeycode_ = reply->keysyms_per_keycode;
    std::free(reply);
}

// The keysym of a key: the first column, or the second with Shift (Caps Lock swaps them for letters).
std::uint32_t PanelWindow_c::keysymFor(std::uint8_t keycode, std::uint16_t state) const {
    // An empty map, or a keycode below the range, gives keysym 0.
    if (keysymsPerKeycode_ < 1 || keycode < minKeycode_) return 0;
    // For example, keycode 38 with a minimum of 8 and 2 keysyms per keycode gives index 60; column
    // 0 is unshifted, column 1 shifted.
    const std::size_t index = static_cast<std::size_t>(keycode - minKeycode_) * static_cast<std::size_t>(keysymsPerKeycode_);
    if (index >= keysyms_.size()) return 0;
    const std::uint32_t lower = keysyms_[index];
    std::uint32_t upper = keysymsPerKeycode_ > 1 && index + 1 < keysyms_.size() ? keysyms_[index + 1] : 0;
    // A missing or zero second column falls back: a lowercase ASCII letter becomes its capital
    // ('a', 0x61, gives 0x41), and any other keysym stays as it is.
    if (upper == 0) upper = (lower >= 'a' && lower <= 'z') ? lower - 32 : lower;
    bool shifted = (state & XCB_KEY_BUT_MASK_SHIFT) != 0;
    // Lock flips only letters, so Caps Lock with Shift gives 'a', while digits keep Shift's
    // meaning.
    if ((state & XCB_KEY_BUT_MASK_LOCK) != 0 && lower >= 'a' && lower <= 'z') shifted = !shifted;
    return shifted ? upper : lower;
}

// Returns -1 while unconnected; the main loop adds this descriptor only once connected.
int PanelWindow_c::fd() const { return connection_ != nullptr ? xcb_get_file_descriptor(connection_) : -1; }

// Drains xcb's whole queue, including events it read while waiting for replies. A close seen
// anywhere in the batch is returned, but a broken connection, checked after the loop, overrides
// it.
PanelWindow_c::Event PanelWindow_c::poll(std::vector<Key_c>& keys) {
    if (connection_ == nullptr) return Event::kNone;
    Event result = Event::kNone;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent with SendEvent; masking it treats them like events the
        // server generated.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // Only a WM_PROTOCOLS message for this window that carries WM_DELETE_WINDOW counts as
            // a close.
            if (message->window == window_ && message->type == wmProtocols_ && message->format == 32 &&
                message->data.data32[0] == wmDeleteWindow_)
                result = Event::kCloseRequested;
        } else if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && window_ != 0) {
            const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(event);
            Key_c key;
            std::uint32_t character = 0;
            // Key events for another window, or whose keysym gui::keysymToKey does not map, are
            // dropped.
            if (k->event == window_ && gui::keysymToKey(keysymFor(k->detail, k->state), key.virtualKey, character)) {
                key.down = type == XCB_KEY_PRESS;
                key.character = static_cast<int>(character);
                // Shift, Mod1 (taken as Alt) and Control become VST modifier bits; Lock and the
                // other modifiers are not passed on.
                key.modifiers = ((k->state & XCB_KEY_BUT_MASK_SHIFT) ? gui::kVstModifierShift : 0) |
                                ((k->state & XCB_KEY_BUT_MASK_MOD_1) ? gui::kVstModifierAlternate : 0) |
                                ((k->state & XCB_KEY_BUT_MASK_CONTROL) ? gui::kVstModifierControl : 0);
                keys.push_back(key);
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            // Someone else destroyed our window (xkill, a window manager): as if it was closed.
            if (destroyed->window == window_ && window_ != 0) {
                // Cleared first, so a later destroy() does not send a request for an id that is
                // already gone.
                window_ = 0;
                result = Event::kCloseRequested;
            }
        }
        // xcb allocates each event; it is freed here whichever branch ran.
        std::free(event);
    }
    if (xcb_connection_has_error(connection_) != 0) return Event::kConnectionLost;
    return result;
}
