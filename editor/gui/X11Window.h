// The X11 platform: our window inside the host's parent window, its own xcb connection, the event
// pump that turns X events into gui::Event, uploads from the back buffer, the pointer grab and the
// keyboard focus. xcb only: an X error arrives as an event and is ignored, it never ends the host.
// UI thread: every call runs on the thread that owns the frame.
//
// One connection per open window (not one per process): the window then has a single owner, no
// lock guards the connection, no reference count outlives a frame, and closing a frame releases
// everything it used (the host's other plug-in windows never share our event queue).
//
// Keys. Our window selects key events only while it wants them (a pop-up is open) or holds the
// keyboard focus. At other times a key pressed with the pointer over the panel goes on, as X
// propagates it, to the host's windows above ours (the space bar still starts the host's
// transport). Keys a host forwards as synthetic events with an empty event mask (the way XEmbed
// embedders forward them) reach us either way: they go to the window's owner.
//
// Colours. The window takes a TrueColor visual of 24 bits (the back buffer's own layout, a copy
// per upload) or, on a 16-bit screen, of 15/16 bits (the rows are packed on upload); PixelFormat.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/gui/BackBuffer.h"
#include "editor/gui/Event.h"
#include "editor/gui/PixelFormat.h"

struct xcb_connection_t;

namespace gui {

class X11Window_c {
public:
    struct Options {
        bool useShm = true;               // MIT-SHM uploads when the server offers them
        std::size_t maxRequestBytes = 0;  // cap on one put-image request (0: the server's limit)
    };

    X11Window_c() = default;
    ~X11Window_c();
    X11Window_c(const X11Window_c&) = delete;
    X11Window_c& operator=(const X11Window_c&) = delete;

    // Connects, creates our window (device pixels) as a child of parent, writes _XEMBED_INFO,
    // maps it and flushes. False (and nothing left open) when the server or the parent is missing,
    // or the parent's screen has no visual we can draw on (8-bit screens).
    bool open(std::uint32_t parent, int width, int height, const Options& options);
    // Releases grab and focus, detaches shared memory, destroys the window unless it is already
    // gone, disconnects.
    void close();

    bool isOpen() const { return conn_ != nullptr; }
    bool isAlive() const { return conn_ != nullptr && !destroyed_; }  // open and the window exists
    std::uint32_t window() const { return window_; }
    std::uint32_t parent() const { return parent_; }
    bool usesShm() const { return shmSeg_ != 0; }
    const PixelFormat& pixelFormat() const { return format_; }  // of the open window

    // Appends the pending events (never waits), motion coalesced, positions divided by scale.
    // Keys the keyboard map does not name are dropped; so are X errors.
    void poll(std::vector<Event>& out, int scale);

    // Copies a rectangle of the back buffer (device pixels) into the window; returns the number
    // of requests it took.
    int upload(const BackBuffer_c& buffer, const PixelRect& r);
    void resize(int width, int height);  // device pixels
    void flush();
    // The top-level window we sit in (the host's window a dialog should stay above); 0 when unknown.
    std::uint32_t topLevelWindow();
    // The file descriptor of our X connection (readable when events wait), or -1 while closed: a host
    // that watches it runs a pass as soon as something happens instead of at its next timer tick.
    int connectionFd() const;

    // Pointer grab for pop-ups: every pointer event comes to us until release. Checked.
    bool grabPointer();
    void ungrabPointer();
    // Keyboard focus (revert to parent); giveBackFocus returns it to the window that had it.
    bool takeFocus();
    void giveBackFocus();
    bool hasFocus() const { return focused_; }
    // The frame wants keys (a pop-up is open): our window selects key events until it stops.
    void setWantsKeys(bool wants);
    bool selectsKeys() const { return keysSelected_; }  // key events are selected on our window now

    // Upload bands: whole rows of r, as many per request as fit in maxBytes (rows as the format
    // lays them out, padding included); a row that alone is too long is cut into pieces.
    static std::vector<PixelRect> uploadBands(const PixelRect& r, std::size_t maxBytes,
                                              const PixelFormat& format = {});

private:
    void updateKeySelection();
    void fetchKeyboardMap();
    std::uint32_t keysymFor(std::uint8_t keycode, std::uint16_t state);
    void setUpShm(int width, int height);
    void releaseShm();
    void translate(const void* event, std::vector<Event>& out, int scale);

    xcb_connection_t* conn_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t parent_ = 0;
    std::uint32_t colormap_ = 0;
    std::uint32_t gc_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool destroyed_ = false;
    bool grabbed_ = false;
    bool focused_ = false;       // we took the focus (and give it back)
    bool hasXFocus_ = false;     // the server says the focus is on our window (whoever put it there)
    bool wantsKeys_ = false;     // the frame asked for keys
    bool keysSelected_ = false;  // our window's event mask holds the key events
    std::uint32_t previousFocus_ = 0;
    PixelFormat format_;
    std::size_t maxRequestBytes_ = 0;
    std::vector<std::uint8_t> scratch_;
    // Keyboard map (the core protocol's keycode -> keysym table).
    std::vector<std::uint32_t> keysyms_;
    int keysymsPerKeycode_ = 0;
    int minKeycode_ = 0;
    bool keyboardMapStale_ = true;
    // MIT-SHM
    bool wantShm_ = true;
    std::uint32_t shmSeg_ = 0;
    std::uint8_t* shmData_ = nullptr;
    std::size_t shmSize_ = 0;
};

// Whether the screen of $DISPLAY has a visual our window can draw on; asked once per display name
// in a process, over a short connection of its own. True when there is no display to ask (open
// then says what it finds). Any thread.
bool displayCanShowEditor();

}  // namespace gui
