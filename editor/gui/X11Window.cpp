/*
 * Embeds a child window in a host's X window through xcb and carries the editor's back buffer and
 * input across it. open() connects, picks a visual that PixelFormat can pack, and creates the
 * window, a colormap, a GC and, when wanted and possible, a shared-memory segment. upload() packs
 * rows either into that segment or into PutImage requests cut into bands under the server's
 * request limit. poll() drains events, and translate() turns them into Event values in logical
 * pixels while keeping the grab, focus and destroyed flags in step. Those flags drive
 * updateKeySelection(), and close() undoes open() so the object can be opened again.
 */
#include "editor/gui/X11Window.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "editor/gui/VirtualKey.h"

namespace gui {

namespace {

// Key events are not in here: they are selected only while we want keys (updateKeySelection).
constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
// Added to kEventMask by updateKeySelection only while keys are wanted or the focus is ours.
constexpr std::uint32_t kKeyEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
// The flag bit in the second word of _XEMBED_INFO.
constexpr std::uint32_t kXEmbedMapped = 1;

// The frees of xcb replies, in one place.
template <class T>
struct Reply {
    // Owns a malloc'd xcb reply; std::free ignores null, so a failed request needs no special
    // case.
    T* p;
    explicit Reply(T* r) : p(r) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// A visual of 0 means that no usable visual was found, and format then holds only defaults.
struct VisualChoice {
    xcb_visualid_t visual = 0;
    PixelFormat format;
};

// Our window's visual on a screen: a TrueColor visual whose layout PixelFormat can pack, the deepest
// first (24 bits before 16), then the back buffer's own layout (uploads are a copy), then the
// screen's default visual. Depth-32 (ARGB) visuals are left alone. None (0) on an 8-bit screen.
VisualChoice chooseVisual(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    VisualChoice best;
    int bestScore = -1;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        PixelFormat format;
        format.depth = d.data->depth;
        // Stays 0 when the setup lists no pixmap format for this depth, and usable() then refuses
        // every visual of it.
        format.bitsPerPixel = 0;
        // If several formats list this depth, the last one wins.
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            if (f.data->depth != d.data->depth) continue;
            format.bitsPerPixel = f.data->bits_per_pixel;
            format.scanlinePad = f.data->scanline_pad;
        }
        format.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
            format.redMask = v.data->red_mask;
            format.greenMask = v.data->green_mask;
            format.blueMask = v.data->blue_mask;
            if (!format.usable()) continue;
            const bool ownLayout = format.bitsPerPixel == 32 && format.redMask == 0xff0000 &&
                                   format.greenMask == 0x00ff00 && format.blueMask == 0x0000ff;
            // depth * 4 outweighs both bonuses, so any depth-24 visual (at least 96) beats any
            // depth-16 one (at most 67). At the same depth, the back buffer's own layout (+2)
            // beats the root visual (+1): a 24-bit own-layout non-root visual scores 98, and a
            // 24-bit root visual with red and blue swapped scores 97.
            const int score =
                format.depth * 4 + (ownLayout ? 2 : 0) + (v.data->visual_id == screen->root_visual ? 1 : 0);
            if (score > bestScore) {
                bestScore = score;
                best.visual = v.data->visual_id;
                best.format = format;
            }
        }
    }
    return best;
}

// Mod1 is read as Alt; other modifier and button bits are dropped.
std::uint32_t buttonWord(std::uint16_t state) {
    std::uint32_t w = 0;
    if (state & XCB_KEY_BUT_MASK_SHIFT) w |= kShift;
    if (state & XCB_KEY_BUT_MASK_CONTROL) w |= kControl;
    if (state & XCB_KEY_BUT_MASK_MOD_1) w |= kAlt;
    if (state & XCB_KEY_BUT_MASK_BUTTON_1) w |= kLButton;
    if (state & XCB_KEY_BUT_MASK_BUTTON_2) w |= kMButton;
    if (state & XCB_KEY_BUT_MASK_BUTTON_3) w |= kRButton;
    return w;
}

// Only buttons 1 to 3 map to a button bit; 0 makes translate drop the event.
std::uint32_t buttonOf(std::uint8_t detail) {
    switch (detail) {
        case 1: return kLButton;
        case 2: return kMButton;
        case 3: return kRButton;
        default: return 0;
    }
}

// Keypad keysyms, used to apply Num Lock in keysymFor.
bool isKeypad(std::uint32_t keysym) { return keysym >= 0xff80 && keysym <= 0xffbd; }

// Each edge is divided by scale on its own, then roundOut is applied; scale must not be zero.
CRect logicalRect(int x, int y, int w, int h, int scale) {
    CRect r = CRect::make(x, y, w, h);
    r.left /= scale;
    r.top /= scale;
    r.right /= scale;
    r.bottom /= scale;
    return r.roundOut();
}

}  // namespace

// close() returns at once when nothing is open.
X11Window_c::~X11Window_c() { close(); }

bool X11Window_c::open(std::uint32_t parent, int width, int height, const Options& options) {
    // Reopening first releases any earlier connection and window.
    close();
    int screenNumber = 0;
    // A null display name makes xcb use the DISPLAY environment variable.
    conn_ = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even on failure, which must still be disconnected.
    if (xcb_connection_has_error(conn_)) {
        xcb_disconnect(conn_);
        conn_ = nullptr;
        return false;
    }
    destroyed_ = false;
    parent_ = parent;
    wantShm_ = options.useShm;
    const xcb_setup_t* setup = xcb_get_setup(conn_);

    // The parent's root names the screen; a parent that does not exist ends the open here.
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, parent), nullptr));
    // Stays null when the geometry request fails or no root matches, and then choice.visual is 0
    // below.
    const xcb_screen_t* screen = nullptr;
    if (geometry) {
        for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
            if (s.data->root == geometry->root) screen = s.data;
    }
    const VisualChoice choice = screen != nullptr ? chooseVisual(setup, screen) : VisualChoice{};
    // No screen, or an 8-bit one: close() drops the connection before returning false.
    if (choice.visual == 0) {
        close();
        return false;
    }
    const xcb_visualid_t visual = choice.visual;
    format_ = choice.format;

    // Our own visual, colormap and border pixel: a 32-bit parent cannot make the create fail.
    colormap_ = xcb_generate_id(conn_);
    xcb_create_colormap(conn_, XCB_COLORMAP_ALLOC_NONE, colormap_, screen->root, visual);
    window_ = xcb_generate_id(conn_);
    // X windows cannot have a zero size, so 1 is the least.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    // Values go in the bit order of the value mask: back pixmap, border pixel, event mask,
    // colormap. With no background pixmap, the server does not paint over the window before we
    // upload.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, kEventMask, colormap_};
    const xcb_void_cookie_t created = xcb_create_window_checked(
        conn_, static_cast<std::uint8_t>(format_.depth), window_, parent, 0, 0, static_cast<std::uint16_t>(width_),
        static_cast<std::uint16_t>(height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
        XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    // window_ is zeroed so close() does not destroy a window that was never created.
    if (xcb_generic_error_t* error = xcb_request_check(conn_, created)) {
        std::free(error);
        window_ = 0;
        close();
        return false;
    }

    // _XEMBED_INFO = {version 0, mapped}: hosts that honour XEmbed show us; we map ourselves anyway.
    const char name[] = "_XEMBED_INFO";
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, sizeof name - 1, name), nullptr));
    if (atom) {
        const std::uint32_t info[] = {0, kXEmbedMapped};
        // Format 32 and two items; the atom serves as both the property name and its type.
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom->atom, atom->atom, 32, 2, info);
    }

    gc_ = xcb_generate_id(conn_);
    const std::uint32_t noExposures = 0;
    // With graphics exposures off, the server sends no GraphicsExpose or NoExpose events for
    // requests made with this GC.
    xcb_create_gc(conn_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    // The limit comes in 4-byte units; 64 bytes are held back for the request header. Example:
    // 65535 units give 262140 - 64 = 262076 bytes.
    maxRequestBytes_ = static_cast<std::size_t>(xcb_get_maximum_request_length(conn_)) * 4 - 64;
    // The option can only lower the cap, never raise it.
    if (options.maxRequestBytes > 0) maxRequestBytes_ = std::min(maxRequestBytes_, options.maxRequestBytes);
    // Fetched before mapping, so the first key press already finds a keymap.
    fetchKeyboardMap();
    setUpShm(width_, height_);

    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
    return true;
}

void X11Window_c::close() {
    if (conn_ == nullptr) return;
    // A destroyed window or a broken connection would make the grab and focus requests fail, and
    // giveBackFocus waits on a reply.
    if (!destroyed_ && !xcb_connection_has_error(conn_)) {
        ungrabPointer();
        giveBackFocus();
    }
    grabbed_ = false;
    focused_ = hasXFocus_ = wantsKeys_ = keysSelected_ = false;
    // Before the disconnect, as the server-side detach needs the connection.
    releaseShm();
    if (gc_ != 0) xcb_free_gc(conn_, gc_);
    // A window the host destroyed with its parent is not touched again.
    if (window_ != 0 && !destroyed_) xcb_destroy_window(conn_, window_);
    if (colormap_ != 0) xcb_free_colormap(conn_, colormap_);
    xcb_flush(conn_);
    xcb_disconnect(conn_);
    conn_ = nullptr;
    // Zeroed ids let a later open() start clean.
    window_ = parent_ = colormap_ = gc_ = 0;
    scratch_.clear();
    scratch_.shrink_to_fit();
    keysyms_.clear();
    // Marked stale so a reopen or keysymFor fetches it again.
    keyboardMapStale_ = true;
}

void X11Window_c::setUpShm(int width, int height) {
    releaseShm();
    if (!wantShm_) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_shm_id);
    // Without the MIT-SHM extension, upload() falls back to PutImage.
    if (ext == nullptr || !ext->present) return;
    // Sized like an image of width x height; 400 pixels at 32 bits with a pad of 32 make 1600
    // bytes a row.
    const std::size_t size = format_.rowBytes(width) * static_cast<std::size_t>(height);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return;
    void* data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return;
    }
    const std::uint32_t seg = xcb_generate_id(conn_);
    // The final 1 attaches the segment read-only on the server side; checked, so a failure shows
    // here rather than in a later put.
    xcb_generic_error_t* error = xcb_request_check(conn_, xcb_shm_attach_checked(conn_, seg, static_cast<std::uint32_t>(id), 1));
    // The segment goes away as soon as both sides have detached.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {  // a remote server, or one that may not read our memory
        std::free(error);
        shmdt(data);
        return;
    }
    // Set only after a successful attach; a nonzero shmSeg_ is what makes upload() use the
    // segment.
    shmSeg_ = seg;
    shmData_ = static_cast<std::uint8_t*>(data);
    shmSize_ = size;
}

void X11Window_c::releaseShm() {
    // Detached on the server only while a connection exists; the local mapping is dropped
    // regardless.
    if (shmSeg_ != 0 && conn_ != nullptr) xcb_shm_detach(conn_, shmSeg_);
    if (shmData_ != nullptr) shmdt(shmData_);
    shmSeg_ = 0;
    shmData_ = nullptr;
    shmSize_ = 0;
}

void X11Window_c::resize(int width, int height) {
    if (!isAlive()) return;
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_)};
    xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    // The segment only grows, and only when shared memory is already in use; a smaller window
    // keeps the larger segment.
    if (shmSeg_ != 0 && format_.rowBytes(width_) * static_cast<std::size_t>(height_) > shmSize_) setUpShm(width_, height_);
    xcb_flush(conn_);
}

// -1 without a connection, for callers that wait on the descriptor.
int X11Window_c::connectionFd() const { return conn_ != nullptr ? xcb_get_file_descriptor(conn_) : -1; }

// Walks up through QueryTree until a window's parent is the root, and returns that window. Each
// level is a round trip; at most 32 levels are tried, and 0 comes back on a failed query or a
// deeper tree.
std::uint32_t X11Window_c::topLevelWindow() {
    if (!isAlive()) return 0;
    std::uint32_t window = window_;
    for (int depth = 0; depth < 32; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, window), nullptr);
        if (tree == nullptr) return 0;
        const std::uint32_t parent = tree->parent;
        const std::uint32_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
    return 0;
}

void X11Window_c::flush() {
    if (conn_ != nullptr) xcb_flush(conn_);
}

// Cuts r into requests of at most maxBytes of packed pixels. Example: a cap of 262076 bytes and
// 800 pixels at 32 bits give 3200 bytes a row, so 81 rows a band; 600 rows then make 7 bands of 81
// and one of 33.
std::vector<PixelRect> X11Window_c::uploadBands(const PixelRect& r, std::size_t maxBytes, const PixelFormat& format) {
    std::vector<PixelRect> bands;
    if (r.width <= 0 || r.height <= 0) return bands;
    const std::size_t rowBytes = format.rowBytes(r.width);
    if (rowBytes <= maxBytes) {
        const int rows = static_cast<int>(std::min<std::size_t>(maxBytes / rowBytes, static_cast<std::size_t>(r.height)));
        for (int y = 0; y < r.height; y += rows) bands.push_back({r.x, r.y + y, r.width, std::min(rows, r.height - y)});
    } else {
        // Whole 4-byte units, so that the padded piece stays under the cap.
        const int piece = static_cast<int>(std::max<std::size_t>(1, (maxBytes & ~std::size_t{3}) / format.bytesPerPixel()));
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; x += piece) bands.push_back({r.x + x, r.y + y, std::min(piece, r.width - x), 1});
    }
    return bands;
}

// Returns the number of image requests sent: 0 when nothing lies inside, 1 through shared memory,
// otherwise one per band.
int X11Window_c::upload(const BackBuffer_c& buffer, const PixelRect& rect) {
    if (!isAlive()) return 0;
    // Buffer size in device pixels: logical size times scale.
    const int bufferWidth = buffer.width() * buffer.scale();
    const int bufferHeight = buffer.height() * buffer.scale();
    // Only what lies inside both the buffer and the window.
    const int x0 = std::max(0, rect.x);
    const int y0 = std::max(0, rect.y);
    const int x1 = std::min({rect.x + rect.width, bufferWidth, width_});
    const int y1 = std::min({rect.y + rect.height, bufferHeight, height_});
    if (x1 <= x0 || y1 <= y0) return 0;
    const PixelRect r{x0, y0, x1 - x0, y1 - y0};
    const std::uint8_t* data = buffer.data();
    const int stride = buffer.stride();
    const int bytesPerPixel = format_.bytesPerPixel();
    const auto depth = static_cast<std::uint8_t>(format_.depth);
    // The segment's image has the buffer's width, so rows are laid out at that stride, not at the
    // rectangle's.
    const std::size_t shmStride = format_.rowBytes(bufferWidth);
    // After the buffer grows past the segment, uploads fall back to PutImage until resize() makes
    // a larger segment.
    if (shmSeg_ != 0 && shmStride * static_cast<std::size_t>(bufferHeight) <= shmSize_) {
        // The segment holds an image of the buffer's size; only the rectangle is brought up to date.
        for (int y = r.y; y < r.y + r.height; ++y)
            format_.packRow(data + static_cast<std::ptrdiff_t>(y) * stride + r.x * 4,
                            shmData_ + static_cast<std::ptrdiff_t>(y * shmStride) + r.x * bytesPerPixel, r.width);
        // The whole image is described, but only r is copied, to the same position in the window;
        // send_event 0 asks for no completion event.
        xcb_shm_put_image(conn_, window_, gc_, static_cast<std::uint16_t>(bufferWidth),
                          static_cast<std::uint16_t>(bufferHeight), static_cast<std::uint16_t>(r.x),
                          static_cast<std::uint16_t>(r.y), static_cast<std::uint16_t>(r.width),
                          static_cast<std::uint16_t>(r.height), static_cast<std::int16_t>(r.x),
                          static_cast<std::int16_t>(r.y), depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shmSeg_, 0);
        return 1;
    }
    int requests = 0;
    for (const PixelRect& band : uploadBands(r, maxRequestBytes_, format_)) {
        const std::size_t rowBytes = format_.rowBytes(band.width);
        // The scratch buffer only grows between calls; close() gives its memory back.
        scratch_.resize(std::max(scratch_.size(), rowBytes * band.height));
        for (int y = 0; y < band.height; ++y)
            format_.packRow(data + static_cast<std::ptrdiff_t>(band.y + y) * stride + band.x * 4,
                            scratch_.data() + rowBytes * y, band.width);
        // Left pad 0, as ZPixmap images need none.
        xcb_put_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(band.width),
                      static_cast<std::uint16_t>(band.height), static_cast<std::int16_t>(band.x),
                      static_cast<std::int16_t>(band.y), 0, depth, static_cast<std::uint32_t>(rowBytes * band.height),
                      scratch_.data());
        ++requests;
    }
    return requests;
}

bool X11Window_c::grabPointer() {
    if (!isAlive()) return false;
    if (grabbed_) return true;
    const std::uint16_t mask =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    // A round trip; the grab fails when another client already holds the pointer.
    Reply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
        conn_,
        xcb_grab_pointer(conn_, 0, window_, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                         XCB_CURRENT_TIME),
        nullptr));
    grabbed_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    return grabbed_;
}

void X11Window_c::ungrabPointer() {
    if (!grabbed_) return;
    // Cleared even when the window has gone, so the flag never outlives the window.
    grabbed_ = false;
    if (!isAlive()) return;
    xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
    xcb_flush(conn_);
}

bool X11Window_c::takeFocus() {
    if (!isAlive()) return false;
    if (focused_) return true;
    Reply<xcb_get_input_focus_reply_t> current(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    // Remembered so giveBackFocus can return the focus there.
    previousFocus_ = current ? current->focus : XCB_NONE;
    // Keys are selected before the focus moves, so none pressed in between goes past us.
    focused_ = true;
    updateKeySelection();
    xcb_generic_error_t* error = xcb_request_check(
        conn_, xcb_set_input_focus_checked(conn_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME));
    if (error != nullptr) {  // not viewable yet
        std::free(error);
        // Undoes the flag and the key selection made above, so keys are not selected for a focus
        // we never got.
        focused_ = false;
        updateKeySelection();
        return false;
    }
    return true;
}

void X11Window_c::giveBackFocus() {
    if (!focused_) return;
    focused_ = false;
    if (!isAlive()) return;
    // Back to the window that had it; to our parent when that was nobody, the pointer's window,
    // ourselves, or a window that has gone since.
    const std::uint32_t previous = previousFocus_;
    bool done = false;
    // None, PointerRoot and our own window are not real places to return to, so the parent is used
    // for them.
    if (previous != XCB_NONE && previous != XCB_INPUT_FOCUS_POINTER_ROOT && previous != window_) {
        xcb_generic_error_t* error = xcb_request_check(
            conn_, xcb_set_input_focus_checked(conn_, XCB_INPUT_FOCUS_PARENT, previous, XCB_CURRENT_TIME));
        // Checked to learn whether the previous window still exists; if not, the parent gets the
        // focus.
        done = error == nullptr;
        std::free(error);
    }
    if (!done) xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, parent_, XCB_CURRENT_TIME);
    // The focus has left us now (the FocusOut that says so comes later).
    hasXFocus_ = false;
    updateKeySelection();
    xcb_flush(conn_);
}

void X11Window_c::setWantsKeys(bool wants) {
    wantsKeys_ = wants;
    updateKeySelection();
}

void X11Window_c::updateKeySelection() {
    if (!isAlive()) return;
    // The flags are combined, so a focus from the server keeps keys coming even after
    // setWantsKeys(false).
    const bool select = wantsKeys_ || focused_ || hasXFocus_;
    // Only a change is sent, since each one costs a round trip.
    if (select == keysSelected_) return;
    keysSelected_ = select;
    // The new mask replaces the whole event mask, so kEventMask is always included.
    const std::uint32_t mask = kEventMask | (select ? kKeyEvents : 0u);
    // Checked, so the server has it before we go on (rare: pop-ups and focus changes); an error
    // means the window went with its parent, which the next poll reports.
    std::free(
        xcb_request_check(conn_, xcb_change_window_attributes_checked(conn_, window_, XCB_CW_EVENT_MASK, &mask)));
}

void X11Window_c::fetchKeyboardMap() {
    // Cleared first, so a failed request leaves an empty map and keysymFor returns 0 until the
    // next MappingNotify.
    keyboardMapStale_ = false;
    keysyms_.clear();
    keysymsPerKeycode_ = 0;
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    minKeycode_ = setup->min_keycode;
    // min_keycode is at least 8 and max_keycode at most 255, so count is at most 248 and fits the
    // uint8_t.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.p);
    const int n = xcb_get_keyboard_mapping_keysyms_length(map.p);
    keysyms_.assign(syms, syms + n);
    keysymsPerKeycode_ = map->keysyms_per_keycode;
}

std::uint32_t X11Window_c::keysymFor(std::uint8_t keycode, std::uint16_t state) {
    if (keyboardMapStale_) fetchKeyboardMap();
    if (keysymsPerKeycode_ < 1 || keycode < minKeycode_) return 0;
    // The table holds keysymsPerKeycode_ entries per keycode, starting at minKeycode_; the first
    // two are the unshifted and shifted keysyms.
    const std::size_t index = static_cast<std::size_t>(keycode - minKeycode_) * keysymsPerKeycode_;
    if (index >= keysyms_.size()) return 0;
    const std::uint32_t lower = keysyms_[index];
    std::uint32_t upper = keysymsPerKeycode_ > 1 && index + 1 < keysyms_.size() ? keysyms_[index + 1] : 0;
    // A lone letter stands for its lower- and upper-case pair.
    if (upper == 0) upper = (lower >= 'a' && lower <= 'z') ? lower - 32 : lower;
    const bool shift = state & XCB_KEY_BUT_MASK_SHIFT;
    // Mod2 is read as Num Lock, and Shift then picks the other keysym: a key whose pair is KP_Left
    // and KP_4 gives KP_4 with Num Lock alone and KP_Left with Shift too.
    if ((state & XCB_KEY_BUT_MASK_MOD_2) && isKeypad(upper)) return shift ? lower : upper;  // Num Lock
    bool shifted = shift;
    // Caps Lock flips the choice only for letters: 'a' with Lock and no Shift gives 'A', and with
    // both it gives 'a'.
    if ((state & XCB_KEY_BUT_MASK_LOCK) && lower >= 'a' && lower <= 'z') shifted = !shifted;
    return shifted ? upper : lower;
}

void X11Window_c::poll(std::vector<Event>& out, int scale) {
    if (conn_ == nullptr) return;
    // Takes only events already queued and never blocks.
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
        translate(event, out, scale);
        std::free(event);
    }
    // A server that went away looks like a window that went away.
    if (!destroyed_ && xcb_connection_has_error(conn_)) {
        destroyed_ = true;
        grabbed_ = focused_ = hasXFocus_ = keysSelected_ = false;
        Event gone;
        gone.type = EventType::Destroy;
        out.push_back(gone);
    }
}

void X11Window_c::translate(const void* raw, std::vector<Event>& out, int scale) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(raw);
    // The high bit of the response type marks an event sent with SendEvent.
    const bool synthetic = generic->response_type & 0x80;  // sent by another client
    Event e;
    e.synthetic = synthetic;
    switch (generic->response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto* b = static_cast<const xcb_button_press_event_t*>(raw);
            const bool press = (generic->response_type & 0x7f) == XCB_BUTTON_PRESS;
            // Device pixels divided by scale give logical coordinates.
            e.x = double(b->event_x) / scale;
            e.y = double(b->event_y) / scale;
            e.time = b->time;
            const std::uint32_t modifiers = buttonWord(b->state) & kModifierMask;
            // Buttons 4 and 5 are the vertical wheel; only the press counts, so one notch is one
            // event, and 4 (up) gives +1.
            if (b->detail == 4 || b->detail == 5) {  // the wheel: one press per notch
                if (!press) return;
                e.type = EventType::Wheel;
                e.wheel = b->detail == 4 ? 1.0 : -1.0;
                e.buttons = modifiers;
            } else {
                const std::uint32_t button = buttonOf(b->detail);
                if (button == 0) return;  // horizontal wheel, back and forward buttons
                e.type = press ? EventType::MouseDown : EventType::MouseUp;
                e.buttons = button | modifiers;
            }
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto* m = static_cast<const xcb_motion_notify_event_t*>(raw);
            e.type = EventType::MouseMove;
            e.x = double(m->event_x) / scale;
            e.y = double(m->event_y) / scale;
            e.time = m->time;
            // Button bits are kept, so drags are seen through the moves.
            e.buttons = buttonWord(m->state);
            // Only the latest position of a run of motion counts.
            if (!out.empty() && out.back().type == EventType::MouseMove) {
                out.back() = e;
                return;
            }
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto* k = static_cast<const xcb_key_press_event_t*>(raw);
            const std::uint32_t keysym = keysymFor(k->detail, k->state);
            // Keysyms that keysymToKey does not name produce no event.
            if (!keysymToKey(keysym, e.virtualKey, e.character)) return;
            e.type = (generic->response_type & 0x7f) == XCB_KEY_PRESS ? EventType::KeyDown : EventType::KeyUp;
            e.buttons = buttonWord(k->state) & kModifierMask;
            e.time = k->time;
            break;
        }
        case XCB_EXPOSE: {
            const auto* x = static_cast<const xcb_expose_event_t*>(raw);
            // Events that concern other windows are dropped.
            if (x->window != window_) return;
            e.type = EventType::Expose;
            e.area = logicalRect(x->x, x->y, x->width, x->height, scale);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* c = static_cast<const xcb_configure_notify_event_t*>(raw);
            if (c->window != window_) return;
            e.type = EventType::Configure;
            // The position is the one the server reports in the configure event, not our window's
            // origin.
            e.area = logicalRect(c->x, c->y, c->width, c->height, scale);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* d = static_cast<const xcb_destroy_notify_event_t*>(raw);
            if (d->window != window_) return;
            destroyed_ = true;
            // After this, close() neither destroys the window nor asks for focus or grab changes.
            grabbed_ = focused_ = hasXFocus_ = keysSelected_ = false;
            e.type = EventType::Destroy;
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto* f = static_cast<const xcb_focus_in_event_t*>(raw);
            // Grab and ungrab focus changes, and focus reaching us only through the pointer, are
            // ignored.
            if (f->event != window_ || f->mode != XCB_NOTIFY_MODE_NORMAL || f->detail == XCB_NOTIFY_DETAIL_POINTER)
                return;
            // The focus on our window itself (not on an ancestor with the pointer in us): keys are
            // ours while it stays, whoever gave it (a host may focus its plug-in on a click).
            const bool in = (generic->response_type & 0x7f) == XCB_FOCUS_IN;
            if (!in) focused_ = false;  // someone else took it: nothing to give back
            hasXFocus_ = in;
            updateKeySelection();
            e.type = in ? EventType::FocusIn : EventType::FocusOut;
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            const auto* m = static_cast<const xcb_mapping_notify_event_t*>(raw);
            // Refetched lazily by keysymFor at the next key.
            if (m->request == XCB_MAPPING_KEYBOARD) keyboardMapStale_ = true;
            return;
        }
        default:
            return;  // errors (response type 0) and everything we did not ask for
    }
    out.push_back(e);
}

// Whether the DISPLAY screen has a visual that open() could use, cached per display name under a
// mutex. No DISPLAY answers true.
bool displayCanShowEditor() {
    static std::mutex lock;
    static std::string asked;  // the display name of the cached answer
    static bool cached = false;
    static bool answer = true;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == 0) return true;
    const std::lock_guard<std::mutex> guard(lock);
    if (cached && asked == name) return answer;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(name, &screenNumber);
    answer = true;  // a server that cannot be reached: open finds out
    if (xcb_connection_has_error(c) == 0) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        auto it = xcb_setup_roots_iterator(setup);
        // Moves to the screen that the display name picks.
        for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
        answer = it.rem > 0 && chooseVisual(setup, it.data).visual != 0;
    }
    // Disconnected on both paths, as xcb requires even for a failed connect.
    xcb_disconnect(c);
    asked = name;
    cached = true;
    return answer;
}

}  // namespace gui
