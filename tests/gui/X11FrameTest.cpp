// The frame in a real X server (a private Xvfb per test process, started on first use): the child
// window a host sees, pixels on screen equal to the back buffer, expose, a parent destroyed before
// close, open/close cycles without leaks, the fallback pump, keys and clicks from other clients,
// pointer grab and keyboard focus, and real keys that stay with the host unless a pop-up is open.
#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "editor/gui/CFrame.h"
#include "editor/gui/VirtualKey.h"
#include "tests/common/XvfbSession.h"
#include "tests/gui/GuiTestSupport.h"

using namespace gui;
using guitest::ProbeView;

namespace {

std::unique_ptr<XvfbSession> server;

class XServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { server.reset(); }
};
[[maybe_unused]] ::testing::Environment* const xEnvironment =
    ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

int openFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

// System V shared-memory segments this process created that still exist.
int ownShmSegments() {
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long key, id, perms, size, cpid;
        if (fields >> key >> id >> perms >> size >> cpid && cpid == ::getpid()) ++n;
    }
    return n;
}

bool waitUntil(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct FrameLog : CFrameListener {
    std::vector<Event> keys;
    int destroyed = 0;
    bool onKeyDown(CFrame&, const Event& e) override {
        keys.push_back(e);
        return true;
    }
    void onWindowDestroyed(CFrame&) override { ++destroyed; }
};

// A host: its own connection and a mapped top-level window to be our parent.
class XFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server) server = std::make_unique<XvfbSession>(1600, 1200);
        ASSERT_TRUE(server->running()) << server->error();
        conn_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn_), 0);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        parent_ = newParent();
    }
    void TearDown() override {
        if (conn_ != nullptr) xcb_disconnect(conn_);
    }

    xcb_window_t newParent() {
        const xcb_window_t w = xcb_generate_id(conn_);
        const std::uint32_t values[] = {screen_->black_pixel};
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen_->root, 0, 0, 1500, 600, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(conn_, w);
        sync();
        return w;
    }
    void sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }
    void* parentHandle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent_)); }

    std::vector<xcb_window_t> children(xcb_window_t w) {
        std::vector<xcb_window_t> out;
        if (auto* r = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr)) {
            const xcb_window_t* c = xcb_query_tree_children(r);
            out.assign(c, c + xcb_query_tree_children_length(r));
            std::free(r);
        }
        return out;
    }
    bool viewable(xcb_window_t w) {
        auto* a = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
        const bool v = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return v;
    }
    // The window's pixels equal the back buffer's (colour bits).
    bool showsBackBuffer(CFrame& frame, std::string* why = nullptr) {
        auto lock = frame.lockUi();
        const BackBuffer_c& b = frame.backBuffer();
        const int w = b.width() * b.scale(), h = b.height() * b.scale();
        auto* img = xcb_get_image_reply(
            conn_,
            xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, frame.getWindowId(), 0, 0, static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(h), ~0u),
            nullptr);
        if (img == nullptr) {
            if (why) *why = "no image";
            return false;
        }
        const auto* px = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(img));
        const std::uint8_t* data = b.data();
        bool same = xcb_get_image_data_length(img) == w * h * 4;
        for (int y = 0; same && y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t p;
                std::memcpy(&p, data + static_cast<std::ptrdiff_t>(y) * b.stride() + 4 * x, 4);
                if ((p & 0xffffff) != (px[y * w + x] & 0xffffff)) {
                    if (why) *why = "first difference at " + std::to_string(x) + "," + std::to_string(y);
                    same = false;
                    break;
                }
            }
        std::free(img);
        return same;
    }
    // Idle like a host every 10 ms until the window shows the back buffer.
    bool idleUntilShown(CFrame& frame) {
        return waitUntil([&] {
            frame.idle();
            return showsBackBuffer(frame);
        });
    }
    xcb_keycode_t keycodeOf(xcb_keysym_t sym) {
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        auto* map = xcb_get_keyboard_mapping_reply(
            conn_,
            xcb_get_keyboard_mapping(conn_, setup->min_keycode,
                                     static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        xcb_keycode_t code = 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int i = 0; code == 0 && i < xcb_get_keyboard_mapping_keysyms_length(map); ++i)
            if (syms[i] == sym) code = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
        std::free(map);
        return code;
    }
    void sendSynthetic(xcb_window_t to, std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y,
                       std::uint16_t state = 0) {
        xcb_button_press_event_t e{};  // the key events share this layout
        e.response_type = type;
        e.detail = detail;
        e.root = screen_->root;
        e.event = to;
        e.event_x = x;
        e.event_y = y;
        e.state = state;
        e.same_screen = 1;
        xcb_send_event(conn_, 0, to, 0, reinterpret_cast<const char*>(&e));
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t parent_ = 0;
};

std::unique_ptr<CFrame> panel(int scale = 1) {
    auto frame = std::make_unique<CFrame>(CRect(0, 0, 724, 282), scale);
    frame->setFallbackPump(false);
    auto* page = frame->add<CViewContainer>(CRect(0, 0, 724, 282));
    page->setBackgroundColor(CColor{30, 36, 48, 255});
    page->add<ProbeView>(CRect(221, 24, 246, 49), CColor{200, 40, 40, 255});
    page->add<ProbeView>(CRect(600, 200, 700, 270), CColor{40, 200, 90, 255});
    return frame;
}

}  // namespace

TEST_F(XFrameTest, OpensOneMappedChildOfTheRightSizeWithXEmbedInfoMapped) {
    for (int scale : {1, 2}) {
        auto frame = panel(scale);
        ASSERT_TRUE(frame->open(parentHandle()));
        const xcb_window_t w = frame->getWindowId();
        EXPECT_EQ(children(parent_), std::vector<xcb_window_t>{w});
        EXPECT_TRUE(waitUntil([&] { return viewable(w); }));
        auto* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->width, 724 * scale);
        EXPECT_EQ(g->height, 282 * scale);
        EXPECT_EQ(g->depth, 24);
        std::free(g);
        auto* atom = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 1, 12, "_XEMBED_INFO"), nullptr);
        ASSERT_NE(atom, nullptr);
        auto* prop =
            xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
        ASSERT_NE(prop, nullptr);
        ASSERT_EQ(xcb_get_property_value_length(prop), 8);
        const auto* info = static_cast<const std::uint32_t*>(xcb_get_property_value(prop));
        EXPECT_EQ(info[0], 0u);
        EXPECT_EQ(info[1], 1u);  // XEMBED_MAPPED
        std::free(prop);
        std::free(atom);
        frame->close();
        // Our window's destruction came over our own connection: the host sees it shortly.
        EXPECT_TRUE(waitUntil([&] { return children(parent_).empty(); }));
    }
}

struct UploadCase {
    const char* name;
    bool shm;
    std::size_t maxRequest;
    int scale;
};

class XUploadTest : public XFrameTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(XUploadTest, AfterIdleTheWindowShowsTheBackBufferAndOnlyDirtyAreasTravel) {
    const UploadCase c = GetParam();
    auto frame = panel(c.scale);
    X11Window_c::Options options;
    options.useShm = c.shm;
    options.maxRequestBytes = c.maxRequest;
    ASSERT_TRUE(frame->open(parentHandle(), options));
    EXPECT_EQ(frame->usesShm(), c.shm);
    std::string why;
    EXPECT_TRUE(idleUntilShown(*frame)) << (showsBackBuffer(*frame, &why), why);

    const FrameStats before = frame->stats();
    auto* knob = static_cast<ProbeView*>(static_cast<CViewContainer*>(frame->getView(0))->getView(0));
    knob->setColour(CColor{10, 20, 250, 255});
    frame->idle();
    EXPECT_TRUE(idleUntilShown(*frame)) << (showsBackBuffer(*frame, &why), why);
    // Only the knob's 25 x 25 area was painted and went up.
    EXPECT_EQ(frame->stats().paintedPixels - before.paintedPixels, 25u * 25u * c.scale * c.scale);
    if (!c.shm && c.maxRequest > 0) {  // split into requests under the cap
        EXPECT_GE(frame->stats().uploads - before.uploads, (25u * 25u * 4u * c.scale * c.scale) / c.maxRequest);
    }
    frame->close();
}

INSTANTIATE_TEST_SUITE_P(Uploads, XUploadTest,
                         ::testing::Values(UploadCase{"shm", true, 0, 1}, UploadCase{"putimage", false, 0, 1},
                                           UploadCase{"putimage_small_requests", false, 1000, 1},
                                           UploadCase{"shm_zoomed", true, 0, 2},
                                           UploadCase{"putimage_zoomed_small", false, 4096, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XFrameTest, ChangingTheZoomWhileOpenResizesTheWindowAndRedrawsIt) {
    auto frame = panel();
    ASSERT_TRUE(frame->open(parentHandle()));
    ASSERT_TRUE(idleUntilShown(*frame));
    auto size = [&] {
        auto* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, frame->getWindowId()), nullptr);
        const std::pair<int, int> wh{g ? g->width : 0, g ? g->height : 0};
        std::free(g);
        return wh;
    };
    for (int scale : {2, 1, 2}) {
        ASSERT_TRUE(frame->setZoom(scale));
        EXPECT_TRUE(waitUntil([&] { return size() == std::pair<int, int>{724 * scale, 282 * scale}; })) << scale;
        EXPECT_TRUE(idleUntilShown(*frame)) << scale;
    }
    frame->close();
}

TEST_F(XFrameTest, ExposeIsServedFromTheBackBufferWithoutRepaintingViews) {
    auto frame = panel();
    ASSERT_TRUE(frame->open(parentHandle()));
    ASSERT_TRUE(idleUntilShown(*frame));
    auto* page = static_cast<CViewContainer*>(frame->getView(0));
    auto* knob = static_cast<ProbeView*>(page->getView(0));
    const int draws = knob->draws;
    const auto painted = frame->stats().paintedRects;

    // Another client scribbles over our window, then the server asks us to show it again.
    const xcb_gcontext_t gc = xcb_generate_id(conn_);
    const std::uint32_t green = 0x00ff00;
    xcb_create_gc(conn_, gc, frame->getWindowId(), XCB_GC_FOREGROUND, &green);
    const xcb_rectangle_t all{0, 0, 724, 282};
    xcb_poly_fill_rectangle(conn_, frame->getWindowId(), gc, 1, &all);
    sync();
    EXPECT_FALSE(showsBackBuffer(*frame));
    xcb_clear_area(conn_, 1, frame->getWindowId(), 0, 0, 0, 0);
    xcb_free_gc(conn_, gc);
    sync();
    EXPECT_TRUE(idleUntilShown(*frame));
    EXPECT_EQ(knob->draws, draws);
    EXPECT_EQ(frame->stats().paintedRects, painted);
    frame->close();
}

TEST_F(XFrameTest, AParentDestroyedBeforeCloseIsSurvived) {
    const int fds = openFds();
    for (bool idleBetween : {true, false}) {
        auto frame = panel();
        FrameLog log;
        frame->setFrameListener(&log);
        ASSERT_TRUE(frame->open(parentHandle()));
        ASSERT_TRUE(idleUntilShown(*frame));
        frame->openOverlay(std::make_unique<ProbeView>(CRect(10, 10, 100, 100)));  // holds a grab
        xcb_destroy_window(conn_, parent_);
        sync();
        if (idleBetween) {
            EXPECT_TRUE(waitUntil([&] {
                frame->idle();
                return !frame->isWindowAlive();
            }));
            EXPECT_EQ(log.destroyed, 1);
            EXPECT_FALSE(frame->isPointerGrabbed());
            frame->idle();
        }
        frame->close();  // must not touch the dead window
        EXPECT_FALSE(frame->isOpen());
        frame.reset();
        parent_ = newParent();
    }
    EXPECT_EQ(openFds(), fds);
    // The server is still fine with us.
    EXPECT_EQ(xcb_connection_has_error(conn_), 0);
}

TEST_F(XFrameTest, AHundredOpenCloseCyclesLeakNoDescriptorsSegmentsOrMemory) {
    auto frame = panel();
    auto cycle = [&] {
        ASSERT_TRUE(frame->open(parentHandle()));
        frame->idle();
        frame->close();
    };
    for (int i = 0; i < 3; ++i) cycle();  // caches of xcb, cairo and the font fill once
    const int fds = openFds();
    const std::size_t heap = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i) cycle();
    EXPECT_EQ(openFds(), fds);
    // Shared memory: every segment is gone once the server has handled the last detach.
    EXPECT_TRUE(waitUntil([] { return ownShmSegments() == 0; }));
    const long grown = static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heap);
    EXPECT_LT(grown, 64 * 1024) << "heap grew by " << grown << " bytes";
    std::printf("heap growth over 100 cycles: %ld bytes\n", grown);
    EXPECT_TRUE(waitUntil([&] { return children(parent_).empty(); }));
}

TEST_F(XFrameTest, IdleBeforeOpenAfterCloseAndOpenTwiceAreHarmless) {
    const int fds = openFds();
    auto frame = panel();
    frame->idle();
    ASSERT_TRUE(frame->open(parentHandle()));
    ASSERT_TRUE(frame->open(parentHandle()));  // no close in between: the first window goes
    EXPECT_TRUE(waitUntil([&] { return children(parent_) == std::vector<xcb_window_t>{frame->getWindowId()}; }));
    EXPECT_TRUE(idleUntilShown(*frame));
    frame->close();
    frame->idle();
    frame->close();
    EXPECT_EQ(openFds(), fds);
    // A parent that does not exist: open says no and leaves nothing behind.
    EXPECT_FALSE(frame->open(reinterpret_cast<void*>(std::uintptr_t{0x7fffff})));
    EXPECT_FALSE(frame->isOpen());
    EXPECT_EQ(openFds(), fds);
}

TEST_F(XFrameTest, AHostThatNeverIdlesGetsItsWindowDrawnByTheFallbackPump) {
    auto frame = panel();
    frame->setFallbackPump(true, 300, 20);
    ASSERT_TRUE(frame->open(parentHandle()));
    auto* page = static_cast<CViewContainer*>(frame->getView(0));
    {
        auto lock = frame->lockUi();  // the pump may already run
        static_cast<ProbeView*>(page->getView(0))->setColour(CColor{255, 255, 0, 255});
    }
    std::string why;
    EXPECT_TRUE(waitUntil([&] { return frame->isFallbackPumpActive() && showsBackBuffer(*frame); }))
        << (showsBackBuffer(*frame, &why), why);
    {
        auto lock = frame->lockUi();
        EXPECT_EQ(guitest::rgb(frame->backBuffer().surface(), 230, 30), 0xffff00u);
    }
    // The host starts to idle: the pump steps back.
    frame->idle();
    EXPECT_FALSE(frame->isFallbackPumpActive());
    frame->close();  // stops and joins the pump
    EXPECT_FALSE(frame->isFallbackPumpActive());
}

TEST_F(XFrameTest, AHostThatIdlesKeepsThePumpWaiting) {
    auto frame = panel();
    frame->setFallbackPump(true, 300, 20);
    ASSERT_TRUE(frame->open(parentHandle()));
    for (int i = 0; i < 25; ++i) {  // a second at 40 ms
        frame->idle();
        EXPECT_FALSE(frame->isFallbackPumpActive());
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    frame->close();
}

TEST_F(XFrameTest, KeysAndClicksSentByOtherClientsArriveInLogicalCoordinates) {
    auto frame = panel(2);
    FrameLog log;
    frame->setFrameListener(&log);
    ASSERT_TRUE(frame->open(parentHandle()));
    ASSERT_TRUE(idleUntilShown(*frame));
    const xcb_window_t w = frame->getWindowId();
    const xcb_keycode_t a = keycodeOf('a');
    const xcb_keycode_t left = keycodeOf(0xff51);
    ASSERT_NE(a, 0);
    ASSERT_NE(left, 0);
    sendSynthetic(w, XCB_KEY_PRESS, a, 0, 0, XCB_MOD_MASK_SHIFT);
    sendSynthetic(w, XCB_KEY_PRESS, left, 0, 0, XCB_MOD_MASK_CONTROL);
    auto* knob = static_cast<ProbeView*>(static_cast<CViewContainer*>(frame->getView(0))->getView(0));
    // The knob is at 221, 24 (logical): press at device pixel 460, 60 = logical 230, 30.
    sendSynthetic(w, XCB_BUTTON_PRESS, 1, 460, 60, XCB_MOD_MASK_1);
    sendSynthetic(w, XCB_MOTION_NOTIFY, 0, 470, 70, XCB_BUTTON_MASK_1);
    sendSynthetic(w, XCB_MOTION_NOTIFY, 0, 481, 81, XCB_BUTTON_MASK_1);
    sendSynthetic(w, XCB_BUTTON_RELEASE, 1, 481, 81, XCB_BUTTON_MASK_1);
    sync();  // all sent before the frame looks
    EXPECT_TRUE(waitUntil([&] {
        frame->idle();
        return log.keys.size() == 2 && !knob->log.empty() && knob->log.back().type == EventType::MouseUp;
    }));
    ASSERT_EQ(log.keys.size(), 2u);
    EXPECT_EQ(log.keys[0].character, 'A');
    EXPECT_EQ(log.keys[0].modifiers(), kShift);
    EXPECT_TRUE(log.keys[0].synthetic);
    EXPECT_EQ(log.keys[1].virtualKey, kVKeyLeft);
    EXPECT_EQ(log.keys[1].modifiers(), kControl);
    // Press, moves, release; moves that arrive in one pass count once, with the last position.
    ASSERT_GE(knob->log.size(), 3u);
    EXPECT_LE(knob->log.size(), 4u);
    EXPECT_EQ(knob->log[0].type, EventType::MouseDown);
    EXPECT_EQ(knob->log[0].where(), CPoint(230, 30));
    EXPECT_EQ(knob->log[0].buttons, kLButton | kAlt);
    const Event& lastMove = knob->log[knob->log.size() - 2];
    EXPECT_EQ(lastMove.type, EventType::MouseMove);
    EXPECT_EQ(lastMove.where(), CPoint(240.5, 40.5));
    EXPECT_EQ(lastMove.buttons, kLButton);
    frame->close();
}

TEST_F(XFrameTest, AnOverlayGrabsThePointerAndTheFocusAndGivesBothBack) {
    auto frame = panel();
    ASSERT_TRUE(frame->open(parentHandle()));
    ASSERT_TRUE(waitUntil([&] {
        frame->idle();
        return viewable(frame->getWindowId());
    }));
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, parent_, XCB_CURRENT_TIME);
    sync();
    auto focus = [&] {
        auto* r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        const xcb_window_t f = r->focus;
        std::free(r);
        return f;
    };
    auto othersCanGrab = [&] {
        auto* r = xcb_grab_pointer_reply(conn_,
                                         xcb_grab_pointer(conn_, 0, parent_, XCB_EVENT_MASK_BUTTON_PRESS,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                          XCB_CURRENT_TIME),
                                         nullptr);
        const bool ok = r != nullptr && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        if (ok) xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
        sync();
        return ok;
    };
    ASSERT_TRUE(othersCanGrab());
    frame->openOverlay(std::make_unique<ProbeView>(CRect(100, 50, 200, 150)));
    EXPECT_TRUE(frame->isPointerGrabbed());
    EXPECT_TRUE(frame->hasKeyboardFocus());
    EXPECT_EQ(focus(), frame->getWindowId());
    EXPECT_FALSE(othersCanGrab());
    frame->closeOverlay();
    EXPECT_FALSE(frame->isPointerGrabbed());
    EXPECT_FALSE(frame->hasKeyboardFocus());
    EXPECT_EQ(focus(), parent_);
    EXPECT_TRUE(othersCanGrab());
    // Closing the frame with a pop-up open gives both back too.
    frame->openOverlay(std::make_unique<ProbeView>(CRect(100, 50, 200, 150)));
    EXPECT_EQ(focus(), frame->getWindowId());
    frame->close();
    EXPECT_EQ(focus(), parent_);
    EXPECT_TRUE(othersCanGrab());
}

// A host whose top-level window takes keys (its shortcuts: the space bar starts the transport), our
// panel in it, the pointer over the panel and the focus on the host's window, as a window manager
// gives it: a real key press (XTEST) goes on to the host, not to us. While a pop-up is open the keys
// are ours (its keyboard navigation), and once it closes the host's again. A host that puts the
// focus on our window itself gives us its keys until it takes the focus back.
TEST_F(XFrameTest, RealKeysOverThePanelGoToTheHostExceptWhileAPopUpIsOpen) {
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(conn_, &xcb_test_id);
    ASSERT_TRUE(xtest != nullptr && xtest->present);
    const std::uint32_t keys = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_change_window_attributes(conn_, parent_, XCB_CW_EVENT_MASK, &keys);
    auto frame = panel();
    FrameLog log;
    frame->setFrameListener(&log);
    ASSERT_TRUE(frame->open(parentHandle()));
    ASSERT_TRUE(idleUntilShown(*frame));
    const xcb_window_t w = frame->getWindowId();
    ASSERT_TRUE(waitUntil([&] { return viewable(w); }));
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, parent_, XCB_CURRENT_TIME);
    xcb_warp_pointer(conn_, XCB_NONE, w, 0, 0, 0, 0, 300, 100);
    sync();
    const xcb_keycode_t space = keycodeOf(0x20);
    ASSERT_NE(space, 0);

    // Each press lands somewhere once: the host's window, the pop-up or the frame's listener. A
    // press is followed until it has landed (the server hands XTEST input on in its own time).
    int hostKeys = 0;
    int menuKeys = 0;
    ProbeView* menu = nullptr;
    auto landed = [&] { return hostKeys + menuKeys + static_cast<int>(log.keys.size()); };
    auto press = [&] {
        const int before = landed();
        xcb_test_fake_input(conn_, XCB_KEY_PRESS, space, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn_, XCB_KEY_RELEASE, space, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        return waitUntil([&] {
            frame->idle();
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
                if ((e->response_type & 0x7f) == XCB_KEY_PRESS &&
                    reinterpret_cast<xcb_key_press_event_t*>(e)->event == parent_)
                    ++hostKeys;
                std::free(e);
            }
            if (menu != nullptr) menuKeys = static_cast<int>(menu->log.size());
            return landed() > before;
        });
    };

    EXPECT_FALSE(frame->windowTakesKeys());
    ASSERT_TRUE(press()) << "the key press went nowhere";
    EXPECT_EQ(hostKeys, 1) << "the panel took a key the host should have had";

    // A pop-up: the keys are its own, and the host gets none of them.
    menu = static_cast<ProbeView*>(frame->openOverlay(std::make_unique<ProbeView>(CRect(100, 50, 200, 150))));
    EXPECT_TRUE(frame->windowTakesKeys());
    ASSERT_TRUE(press());
    ASSERT_EQ(menu->log.size(), 1u);
    EXPECT_EQ(menu->log[0].type, EventType::KeyDown);
    EXPECT_EQ(menu->log[0].virtualKey, kVKeySpace);
    EXPECT_FALSE(menu->log[0].synthetic);
    EXPECT_EQ(hostKeys, 1);

    // Closed: the host's again.
    frame->closeOverlay();
    menu = nullptr;
    EXPECT_FALSE(frame->windowTakesKeys());
    ASSERT_TRUE(press());
    EXPECT_EQ(hostKeys, 2);
    EXPECT_TRUE(log.keys.empty());

    // The host focuses our window: its keys are ours until it takes the focus back.
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    sync();
    EXPECT_TRUE(waitUntil([&] {
        frame->idle();
        return frame->windowTakesKeys();
    }));
    ASSERT_TRUE(press());
    EXPECT_EQ(log.keys.size(), 1u);
    EXPECT_EQ(hostKeys, 2);
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, parent_, XCB_CURRENT_TIME);
    sync();
    EXPECT_TRUE(waitUntil([&] {
        frame->idle();
        return !frame->windowTakesKeys();
    }));
    ASSERT_TRUE(press());
    EXPECT_EQ(hostKeys, 3);
    EXPECT_EQ(log.keys.size(), 1u);
    frame->close();
}
