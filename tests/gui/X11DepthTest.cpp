// The frame on screens of other depths, each a private Xvfb: on a 16-bit (5-6-5) screen the panel
// shows in its own colours within the precision of 5-6-5, with and without MIT-SHM, in whole and in
// small requests, at both zooms; a parent with a 32-bit ARGB visual holds our window on 24- and
// 16-bit screens; an 8-bit (PseudoColor) screen is refused cleanly, and the display check says so
// before any window is made.
#include <gtest/gtest.h>

#include <dirent.h>
#include <xcb/xcb.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "editor/gui/CFrame.h"
#include "editor/gui/X11Window.h"
#include "tests/common/XvfbSession.h"
#include "tests/gui/GuiTestSupport.h"

using namespace gui;
using guitest::ProbeView;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int openFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

// One channel of a pixel value, widened to 8 bits the way X servers widen them (bit replication).
int widen(std::uint32_t value, std::uint32_t mask) {
    const int bits = std::popcount(mask);
    std::uint32_t c = (value & mask) >> std::countr_zero(mask);
    std::uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
        out = (out << bits) | c;
        filled += bits;
    }
    return static_cast<int>(out >> (filled - 8));
}

std::unique_ptr<CFrame> panel(int scale) {
    auto frame = std::make_unique<CFrame>(CRect(0, 0, 724, 282), scale);
    frame->setFallbackPump(false);
    auto* page = frame->add<CViewContainer>(CRect(0, 0, 724, 282));
    page->setBackgroundColor(CColor{30, 36, 48, 255});
    page->add<ProbeView>(CRect(221, 24, 246, 49), CColor{200, 40, 40, 255});
    page->add<ProbeView>(CRect(600, 200, 700, 270), CColor{40, 200, 90, 255});
    page->add<ProbeView>(CRect(11, 201, 26, 216), CColor{253, 251, 7, 255});  // low bits that 5-6-5 drops
    return frame;
}

// The private servers of this file: all started before the first test and stopped after the last,
// so that no two share a display name (the editor's display check is remembered per name).
struct Servers {
    std::unique_ptr<XvfbSession> depth8, depth16, depth24;
    XvfbSession* of(int depth) const {
        return depth == 8 ? depth8.get() : depth == 16 ? depth16.get() : depth24.get();
    }
};
Servers* servers = nullptr;

class XDepthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        servers = new Servers;
        servers->depth8 = std::make_unique<XvfbSession>(800, 600, 8);
        servers->depth16 = std::make_unique<XvfbSession>(1600, 1200, 16);
        servers->depth24 = std::make_unique<XvfbSession>(1600, 1200, 24);
    }
    static void TearDownTestSuite() {
        // In reverse order: each one puts back the DISPLAY it found.
        servers->depth24.reset();
        servers->depth16.reset();
        servers->depth8.reset();
        delete servers;
        servers = nullptr;
    }

    // Points DISPLAY at the server of a depth and connects as the host.
    void useScreen(int depth) {
        XvfbSession* server = servers->of(depth);
        ASSERT_TRUE(server != nullptr && server->running()) << (server ? server->error() : "no server");
        ::setenv("DISPLAY", server->display().c_str(), 1);
        if (conn_ != nullptr) xcb_disconnect(conn_);
        conn_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn_), 0);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        ASSERT_EQ(screen_->root_depth, depth);
    }
    void TearDown() override {
        if (conn_ != nullptr) xcb_disconnect(conn_);
    }
    void sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

    // A mapped top-level: the screen's own visual, or a 32-bit ARGB one (0 when the screen has none).
    xcb_window_t newParent(bool argb) {
        xcb_visualid_t visual = screen_->root_visual;
        std::uint8_t depth = screen_->root_depth;
        if (argb) {
            visual = 0;
            for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem && visual == 0; xcb_depth_next(&d)) {
                if (d.data->depth != 32) continue;
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                        visual = v.data->visual_id;
                        break;
                    }
            }
            if (visual == 0) return 0;
            depth = 32;
        }
        const xcb_colormap_t colormap = xcb_generate_id(conn_);
        xcb_create_colormap(conn_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual);
        const xcb_window_t w = xcb_generate_id(conn_);
        const std::uint32_t values[] = {0, 0, colormap};
        xcb_create_window(conn_, depth, w, screen_->root, 0, 0, 1500, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
        xcb_map_window(conn_, w);
        sync();
        return w;
    }

    std::vector<xcb_window_t> children(xcb_window_t w) {
        std::vector<xcb_window_t> out;
        if (auto* r = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr)) {
            const xcb_window_t* c = xcb_query_tree_children(r);
            out.assign(c, c + xcb_query_tree_children_length(r));
            std::free(r);
        }
        return out;
    }

    // The window's pixels, read back through its visual, equal the back buffer's within the
    // precision of the visual's channels.
    bool showsBackBuffer(CFrame& frame, std::string* why = nullptr) {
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
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        int bpp = 0, pad = 32;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == img->depth) {
                bpp = f.data->bits_per_pixel;
                pad = f.data->scanline_pad;
            }
        std::uint32_t masks[3] = {0, 0, 0};
        for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == img->visual) {
                    masks[0] = v.data->red_mask;
                    masks[1] = v.data->green_mask;
                    masks[2] = v.data->blue_mask;
                }
        const bool msb = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        const int stride = (w * bpp + pad - 1) / pad * pad / 8;
        const std::uint8_t* px = xcb_get_image_data(img);
        bool same = masks[0] != 0 && (bpp == 16 || bpp == 32) && xcb_get_image_data_length(img) >= stride * h;
        if (!same && why) *why = "unexpected image layout";
        for (int y = 0; same && y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = px + y * stride + x * (bpp / 8);
                std::uint32_t value = 0;
                for (int i = 0; i < bpp / 8; ++i) value |= std::uint32_t{p[msb ? bpp / 8 - 1 - i : i]} << (8 * i);
                const std::uint32_t want = guitest::rgb(b.surface(), x, y);
                const int wanted[3] = {int(want >> 16) & 0xff, int(want >> 8) & 0xff, int(want) & 0xff};
                for (int c = 0; c < 3; ++c) {
                    const int tolerance = (1 << (8 - std::popcount(masks[c]))) - 1;
                    if (std::abs(widen(value, masks[c]) - wanted[c]) > tolerance) {
                        if (why)
                            *why = "first difference at " + std::to_string(x) + "," + std::to_string(y) + " (channel " +
                                   std::to_string(c) + ": " + std::to_string(widen(value, masks[c])) + " for " +
                                   std::to_string(wanted[c]) + ")";
                        same = false;
                        break;
                    }
                }
                if (!same) break;
            }
        std::free(img);
        return same;
    }
    bool idleUntilShown(CFrame& frame) {
        return waitUntil([&] {
            frame.idle();
            return showsBackBuffer(frame);
        });
    }
    int windowDepth(xcb_window_t w) {
        auto* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        const int depth = g != nullptr ? g->depth : 0;
        std::free(g);
        return depth;
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

struct DepthCase {
    const char* name;
    int depth;         // of the screen
    bool shm;
    std::size_t maxRequest;
    int scale;
    bool argbParent;   // the parent has a 32-bit ARGB visual
};

class XDepthDrawTest : public XDepthTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(XDepthDrawTest, ThePanelShowsInItsColoursAndChangesFollow) {
    const DepthCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(useScreen(c.depth));
    EXPECT_TRUE(displayCanShowEditor());
    const xcb_window_t parent = newParent(c.argbParent);
    if (parent == 0) GTEST_SKIP() << "this screen has no 32-bit visual";
    auto frame = panel(c.scale);
    X11Window_c::Options options;
    options.useShm = c.shm;
    options.maxRequestBytes = c.maxRequest;
    ASSERT_TRUE(frame->open(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)), options));
    EXPECT_EQ(frame->usesShm(), c.shm);
    EXPECT_EQ(windowDepth(frame->getWindowId()), c.depth);
    std::string why;
    EXPECT_TRUE(idleUntilShown(*frame)) << (showsBackBuffer(*frame, &why), why);

    // A 25 x 25 area (an odd width: 16-bit rows are padded) changes colour and goes up alone.
    const FrameStats before = frame->stats();
    auto* knob = static_cast<ProbeView*>(static_cast<CViewContainer*>(frame->getView(0))->getView(0));
    knob->setColour(CColor{10, 130, 250, 255});
    EXPECT_TRUE(idleUntilShown(*frame)) << (showsBackBuffer(*frame, &why), why);
    EXPECT_EQ(frame->stats().paintedPixels - before.paintedPixels, 25u * 25u * c.scale * c.scale);
    frame->close();
    EXPECT_TRUE(waitUntil([&] { return children(parent).empty(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Depths, XDepthDrawTest,
    ::testing::Values(DepthCase{"d16_shm", 16, true, 0, 1, false}, DepthCase{"d16_putimage", 16, false, 0, 1, false},
                      DepthCase{"d16_putimage_small_requests", 16, false, 1000, 1, false},
                      DepthCase{"d16_shm_zoomed", 16, true, 0, 2, false},
                      DepthCase{"d16_putimage_zoomed_small", 16, false, 4096, 2, false},
                      DepthCase{"d16_argb_parent", 16, true, 0, 1, true},
                      DepthCase{"d24_argb_parent", 24, true, 0, 1, true},
                      DepthCase{"d24_argb_parent_putimage", 24, false, 0, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An 8-bit PseudoColor screen (its only TrueColor visual is a 3-3-2 one): the display check says no
// before any window is made, and open refuses without leaving a window or a descriptor behind.
TEST_F(XDepthTest, AnEightBitScreenIsRefusedCleanly) {
    ASSERT_NO_FATAL_FAILURE(useScreen(8));
    EXPECT_FALSE(displayCanShowEditor());
    EXPECT_FALSE(displayCanShowEditor());  // remembered
    const xcb_window_t parent = newParent(false);
    auto frame = panel(1);
    const int fds = openFds();
    EXPECT_FALSE(frame->open(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))));
    EXPECT_FALSE(frame->isOpen());
    frame->idle();
    EXPECT_EQ(openFds(), fds);
    sync();
    EXPECT_TRUE(children(parent).empty());
    // The check follows the display: the 16-bit screen can show the editor; with no display at all
    // there is nothing to refuse (open then finds no server).
    ASSERT_NO_FATAL_FAILURE(useScreen(16));
    EXPECT_TRUE(displayCanShowEditor());
    ::unsetenv("DISPLAY");
    EXPECT_TRUE(displayCanShowEditor());
}

}  // namespace
