/*
 * Inspects and drives X11 windows over its own xcb connection. Geometry, map state and pixel
 * captures come from server queries, while pointer and key input is faked through the XTest
 * extension or sent to a window as synthetic events. The constructor opens the connection and
 * finds the root window; when that fails connection_ stays null and most methods return false,
 * empty or nothing. Input and configuration calls end with sync(), which calls
 * XcbCalls_c::roundTrip and then discards queued events. Replies are held in Reply and freed when
 * it goes out of scope.
 */
#include "tools/host/WindowProbe.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/host/XcbCalls.h"

namespace {

// Owns one xcb reply, which xcb allocates with malloc, and frees it with std::free. A null reply
// is allowed and tests false; copying is deleted so that no reply is freed twice.
template <typename T>
struct Reply {
    T* reply;
    explicit Reply(T* r) : reply(r) {}
    ~Reply() { std::free(reply); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

}  // namespace

WindowProbe_c::WindowProbe_c() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    std::uint32_t visual = 0;
    XcbCalls_c::rootOf(connection_, screenNumber, root_, visual);
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xcb_test_id);
    // Without XTest, fakeInput() and every input method built on it return false.
    hasXTest_ = xtest != nullptr && xtest->present != 0;
}

WindowProbe_c::~WindowProbe_c() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

void WindowProbe_c::sync() {
    if (connection_ == nullptr) return;
    XcbCalls_c::roundTrip(connection_);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
}

std::uint32_t WindowProbe_c::firstChild(std::uint32_t window) { return XcbCalls_c::firstChild(connection_, window); }

bool WindowProbe_c::exists(std::uint32_t window) { return geometry(window).has_value(); }

bool WindowProbe_c::isMapped(std::uint32_t window) {
    if (connection_ == nullptr || window == 0) return false;
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // This holds for any mapped state, including a window that is mapped but not viewable because
    // its parent is unmapped; isViewable() asks for the stricter state.
    return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

bool WindowProbe_c::isViewable(std::uint32_t window) {
    if (connection_ == nullptr || window == 0) return false;
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<WindowGeometry_c> WindowProbe_c::geometry(std::uint32_t window) {
    if (connection_ == nullptr || window == 0) return std::nullopt;
    Reply<xcb_get_geometry_reply_t> reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!reply) return std::nullopt;
    return WindowGeometry_c{reply->x, reply->y, reply->width, reply->height};
}

RgbImage_c WindowProbe_c::capture(std::uint32_t window, int width, int height) {
    const std::optional<WindowGeometry_c> size = geometry(window);
    if (!size) return {};
    // A negative width or height asks for the whole window, and any size is then clamped to the
    // window's.
    if (width < 0) width = size->width;
    if (height < 0) height = size->height;
    width = std::min(width, size->width);
    height = std::min(height, size->height);
    if (width <= 0 || height <= 0) return {};
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    if (!reply) return {};
    // The bits per pixel of the image's depth, from the server's pixmap formats.
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    // The last pixmap format that matches the reply's depth wins. Without a match, bitsPerPixel
    // stays 0 and the capture is refused below.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == reply->depth) {
            bitsPerPixel = f.data->bits_per_pixel;
            scanlinePad = f.data->scanline_pad;
        }
    }
    if (bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16) return {};
    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const int bytesPerPixel = bitsPerPixel / 8;
    // Rows are padded to scanlinePad bits. Example: 101 pixels at 16 bits are 1616 bits, rounded
    // up to 1632 with a pad of 32, so the stride is 204 bytes.
    const int stride = ((width * bitsPerPixel + scanlinePad - 1) / scanlinePad) * scanlinePad / 8;
    const std::uint8_t* data = xcb_get_image_data(reply.reply);
    // A reply shorter than the rows it should hold gives an empty image instead of reads past its
    // end.
    if (xcb_get_image_data_length(reply.reply) < stride * height) return {};
    // The window's visual: its masks say where red, green and blue lie in a pixel (a 16-bit screen's
    // 5-6-5, for example); 0xRRGGBB when the visual is not found.
    std::uint32_t masks[3] = {0xff0000u, 0x00ff00u, 0x0000ffu};
    for (xcb_screen_iterator_t sc = xcb_setup_roots_iterator(setup); sc.rem > 0; xcb_screen_next(&sc))
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(sc.data); d.rem > 0; xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
                if (v.data->visual_id == reply->visual && v.data->red_mask != 0) {
                    masks[0] = v.data->red_mask;
                    masks[1] = v.data->green_mask;
                    masks[2] = v.data->blue_mask;
                }
    // With the usual 8-8-8 layout, the low 24 bits already are 0xRRGGBB and widening is skipped.
    const bool plain = masks[0] == 0xff0000u && masks[1] == 0x00ff00u && masks[2] == 0x0000ffu;
    // A channel widened to 8 bits by repeating its bits, as X servers do.
    auto widen = [](std::uint32_t value, std::uint32_t mask) {
        // Example: a 5-bit red of 22 (10110) becomes 10110 10110 after two passes; dropping the 2
        // extra bits gives 10110101, which is 181.
        const int bits = std::popcount(mask);
        const std::uint32_t c = (value & mask) >> std::countr_zero(mask);
        std::uint32_t out = 0;
        int filled = 0;
        while (filled < 8) {
            out = (out << bits) | c;
            filled += bits;
        }
        return (out >> (filled - 8)) & 0xffu;
    };
    RgbImage_c image(width, height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * bytesPerPixel;
            std::uint32_t value = 0;
            for (int i = 0; i < bytesPerPixel; ++i)
                value |= std::uint32_t{p[lsbFirst ? i : bytesPerPixel - 1 - i]} << (8 * i);
            image.set(x, y,
                      plain ? value & 0xffffffu
                            : (widen(value, masks[0]) << 16) | (widen(value, masks[1]) << 8) | widen(value, masks[2]));
        }
    }
    return image;
}

bool WindowProbe_c::fakeInput(std::uint8_t type, std::uint8_t detail, std::uint32_t root, int x, int y) {
    if (connection_ == nullptr || !hasXTest_) return false;
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    sync();
    return true;
}

bool WindowProbe_c::move(std::uint32_t window, double x, double y, double scale) {
    if (connection_ == nullptr) return false;
    // Window-local points are scaled and rounded, then translated to root coordinates for XTest;
    // for example, x 10 at scale 1.5 becomes 15 pixels in the window.
    const int px = static_cast<int>(std::lround(x * scale));
    const int py = static_cast<int>(std::lround(y * scale));
    Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, window, root_, static_cast<std::int16_t>(px), static_cast<std::int16_t>(py)),
        nullptr));
    if (!reply) return false;
    return fakeInput(XCB_MOTION_NOTIFY, 0, root_, reply->dst_x, reply->dst_y);
}

// No position is given, so the press lands wherever the pointer already is; move() sets that
// position.
bool WindowProbe_c::press(int button) { return fakeInput(XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button), XCB_NONE, 0, 0); }

bool WindowProbe_c::release(int button) {
    return fakeInput(XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), XCB_NONE, 0, 0);
}

// Stops at the first step that fails, so a failed move sends no button events.
bool WindowProbe_c::click(std::uint32_t window, double x, double y, double scale, int button) {
    return move(window, x, y, scale) && press(button) && release(button);
}

// The release is sent only if the press succeeded.
bool WindowProbe_c::key(std::uint8_t keycode) {
    return fakeInput(XCB_KEY_PRESS, keycode, XCB_NONE, 0, 0) && fakeInput(XCB_KEY_RELEASE, keycode, XCB_NONE, 0, 0);
}

void WindowProbe_c::focus(std::uint32_t window) {
    if (connection_ == nullptr) return;
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
}

// Tries a real grab and releases it at once if it was granted. The grab fails while another client
// holds one, so false means the pointer is taken or there is no connection.
bool WindowProbe_c::canGrabPointer(std::uint32_t window) {
    if (connection_ == nullptr) return false;
    xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(connection_, 0, window, XCB_EVENT_MASK_BUTTON_PRESS,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                        XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(connection_, cookie, nullptr);
    const bool granted = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (granted) xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    sync();
    return granted;
}

void WindowProbe_c::moveWindow(std::uint32_t window, int x, int y) {
    if (connection_ == nullptr) return;
    const std::uint32_t position[2] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    sync();
}

// Always copies 32 bytes, the fixed size of an X event, so event must point to at least that many.
// Propagation is off, so only the named window receives the event.
void WindowProbe_c::sendEvent(std::uint32_t window, std::uint32_t mask, const void* event) {
    char buffer[32] = {};
    std::memcpy(buffer, event, sizeof(buffer));
    xcb_send_event(connection_, 0, window, mask, buffer);
}

// Unlike click(), this sends the press and release straight to the window without moving the
// pointer or using XTest; x and y are window coordinates.
void WindowProbe_c::syntheticClick(std::uint32_t window, int x, int y, int button) {
    if (connection_ == nullptr) return;
    xcb_button_press_event_t click{};
    click.detail = static_cast<std::uint8_t>(button);
    click.time = XCB_CURRENT_TIME;
    click.root = root_;
    click.event = window;
    click.event_x = static_cast<std::int16_t>(x);
    click.event_y = static_cast<std::int16_t>(y);
    click.same_screen = 1;
    click.response_type = XCB_BUTTON_PRESS;
    sendEvent(window, XCB_EVENT_MASK_BUTTON_PRESS, &click);
    click.response_type = XCB_BUTTON_RELEASE;
    // The release carries the pressed button in its state, as a real release does; button 3 gives
    // XCB_BUTTON_MASK_1 shifted left by 2.
    click.state = static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (button - 1));
    sendEvent(window, XCB_EVENT_MASK_BUTTON_RELEASE, &click);
    sync();
}

// Returns the first keycode whose keysym list contains keysym, or 0 when none does or the mapping
// cannot be read.
std::uint8_t WindowProbe_c::keycodeFor(std::uint32_t keysym) {
    if (connection_ == nullptr) return 0;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!reply || reply->keysyms_per_keycode == 0) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.reply);
    for (int i = 0; i < length; ++i) {
        // The keysyms come in groups of keysyms_per_keycode for each keycode; with 4 per keycode
        // and a minimum keycode of 8, index 10 falls in group 2, which is keycode 10.
        if (syms[i] == keysym) return static_cast<std::uint8_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
    }
    return 0;
}
