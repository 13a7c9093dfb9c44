// The panel in a CLAP host's window under a private X server: embedded in the host's parent at 100 %
// and 200 % (the host's scale, given as a factor or as a percentage), driven by the host's timer
// only, hidden, shown and destroyed without leaving a window behind; a knob dragged with a user's hand
// (XTEST) reaches the host as value events inside a gesture; a host that watches descriptors watches
// the panel's X connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/clap/ClapTestHost.h"
#include "tests/common/XvfbSession.h"
#include "tools/host/WindowProbe.h"

namespace {

using clap_test::ClapTestHost_c;
using clap_test::EventList_c;
using clap_test::OutputList_c;

constexpr clap::Id kCutoff = 11;

class ClapGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb = new XvfbSession(1600, 1000, 24); }
    static void TearDownTestSuite() {
        delete xvfb;
        xvfb = nullptr;
    }

    void SetUp() override {
        if (!xvfb->running()) GTEST_SKIP() << xvfb->error();
        connection = xcb_connect(xvfb->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        parent = xcb_generate_id(connection);
        const std::uint32_t values[] = {screen->black_pixel};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 1500, 600, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(connection, parent);
        xcb_flush(connection);
        // The host's window follows the sizes the panel asks for, as hosts do.
        host.onResize = [this](std::uint32_t w, std::uint32_t h) {
            const std::uint32_t size[] = {w, h};
            xcb_configure_window(connection, parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            xcb_flush(connection);
            return true;
        };
        probe = std::make_unique<WindowProbe_c>();
        ASSERT_TRUE(probe->connected());
        ASSERT_TRUE(host.create());
        gui = host.extension<clap::PluginGui>(clap::kExtGui);
        ASSERT_NE(gui, nullptr);
        plugin = host.plugin();
    }
    void TearDown() override {
        if (connection == nullptr) return;
        host.destroy();
        EXPECT_TRUE(host.strayCalls().empty()) << host.strayCalls().front();
        probe.reset();
        xcb_destroy_window(connection, parent);
        xcb_disconnect(connection);
    }

    // The host's timer for a while, as the host's main loop runs it.
    void run(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            host.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    int children() {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr);
        if (tree == nullptr) return -1;
        const int n = xcb_query_tree_children_length(tree);
        std::free(tree);
        return n;
    }
    // The child windows of the host's parent once the server has done what the panel asked of it on
    // its own connection (within a second).
    int childrenSettled(int expected) {
        int n = children();
        for (int i = 0; i < 50 && n != expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            n = children();
        }
        return n;
    }
    bool openAt(double scale) {
        if (!gui->create(plugin, clap::kWindowApiX11, false)) return false;
        if (!gui->setScale(plugin, scale)) return false;
        clap::Window window{};
        window.api = clap::kWindowApiX11;
        window.x11 = parent;
        return gui->setParent(plugin, &window) && gui->show(plugin);
    }
    std::pair<std::uint32_t, std::uint32_t> size() {
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(gui->getSize(plugin, &w, &h));
        return {w, h};
    }
    // The panel's window: mapped, of the size get_size says, and showing a picture.
    void expectPanel(std::uint32_t width, std::uint32_t height) {
        const std::uint32_t child = probe->firstChild(parent);
        ASSERT_NE(child, 0u);
        EXPECT_TRUE(probe->isViewable(child));
        const auto geometry = probe->geometry(child);
        ASSERT_TRUE(geometry.has_value());
        EXPECT_EQ(geometry->width, static_cast<int>(width));
        EXPECT_EQ(geometry->height, static_cast<int>(height));
        const RgbImage_c shot = probe->capture(child);
        EXPECT_GT(shot.distinctColours(), 50) << "the panel is drawn";
        if (const char* folder = std::getenv("ZELKA_CLAP_SHOTS")) {
            std::string error;
            shot.writePng(std::string(folder) + "/clap-panel-" + std::to_string(width) + ".png", error);
        }
    }

    static XvfbSession* xvfb;
    xcb_connection_t* connection = nullptr;
    xcb_window_t parent = 0;
    std::unique_ptr<WindowProbe_c> probe;
    ClapTestHost_c host;
    const clap::PluginGui* gui = nullptr;
    const clap::Plugin* plugin = nullptr;
};

XvfbSession* ClapGui::xvfb = nullptr;

TEST_F(ClapGui, TheApiOnOffer) {
    EXPECT_TRUE(gui->isApiSupported(plugin, "x11", false));
    EXPECT_FALSE(gui->isApiSupported(plugin, "x11", true)) << "embedded only";
    EXPECT_FALSE(gui->isApiSupported(plugin, "wayland", false));
    EXPECT_FALSE(gui->isApiSupported(plugin, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->getPreferredApi(plugin, &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->create(plugin, "wayland", false));
    EXPECT_FALSE(gui->create(plugin, "x11", true));
}

TEST_F(ClapGui, EmbeddedAtOneHundredAndTwoHundredPercent) {
    ASSERT_TRUE(openAt(1.0));
    EXPECT_EQ(size(), std::make_pair(724u, 282u));
    EXPECT_FALSE(gui->canResize(plugin));
    clap::GuiResizeHints hints{};
    ASSERT_TRUE(gui->getResizeHints(plugin, &hints));
    EXPECT_FALSE(hints.canResizeHorizontally || hints.canResizeVertically);
    std::uint32_t w = 1000, h = 1000;
    ASSERT_TRUE(gui->adjustSize(plugin, &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(724u, 282u));
    EXPECT_TRUE(gui->setSize(plugin, 724, 282));
    EXPECT_FALSE(gui->setSize(plugin, 800, 300));
    run(std::chrono::milliseconds(400));
    expectPanel(724, 282);
    EXPECT_TRUE(host.timers.size() == 1 && host.timers[0].period >= 15 && host.timers[0].period <= 50);

    // The host's scale changes to 200 %: the panel asks for its larger window.
    ASSERT_TRUE(gui->setScale(plugin, 2.0));
    EXPECT_EQ(size(), std::make_pair(1448u, 564u));
    run(std::chrono::milliseconds(400));
    ASSERT_FALSE(host.resizeRequests.empty());
    EXPECT_EQ(host.resizeRequests.back(), std::make_pair(1448u, 564u));
    expectPanel(1448, 564);

    // A host that counts in percent: 100 is 100 %.
    ASSERT_TRUE(gui->setScale(plugin, 100.0));
    EXPECT_EQ(size(), std::make_pair(724u, 282u));
    run(std::chrono::milliseconds(300));
    expectPanel(724, 282);
    ASSERT_TRUE(gui->setScale(plugin, 1.75));
    EXPECT_EQ(size(), std::make_pair(1448u, 564u));
    ASSERT_TRUE(gui->setScale(plugin, 1.5));
    EXPECT_EQ(size(), std::make_pair(724u, 282u));
    EXPECT_FALSE(gui->setScale(plugin, 0.0));
    EXPECT_FALSE(gui->setScale(plugin, -1.0));
    gui->destroy(plugin);
    EXPECT_EQ(childrenSettled(0), 0);
}

TEST_F(ClapGui, HideShowAndDestroyLeaveNothingBehind) {
    ASSERT_TRUE(openAt(1.0));
    run(std::chrono::milliseconds(300));
    EXPECT_EQ(childrenSettled(1), 1);
    ASSERT_TRUE(gui->hide(plugin));
    run(std::chrono::milliseconds(100));
    EXPECT_EQ(childrenSettled(0), 0);
    ASSERT_TRUE(gui->show(plugin));
    run(std::chrono::milliseconds(300));
    EXPECT_EQ(childrenSettled(1), 1);
    expectPanel(724, 282);
    gui->destroy(plugin);
    EXPECT_EQ(childrenSettled(0), 0);
    // Again, in the same parent, and the instance destroyed with its panel open.
    ASSERT_TRUE(openAt(1.0));
    run(std::chrono::milliseconds(200));
    EXPECT_EQ(childrenSettled(1), 1);
    host.destroy();
    EXPECT_EQ(childrenSettled(0), 0);
    EXPECT_TRUE(host.timers.empty());
}

// A host that watches descriptors watches the open panel's X connection (and only while it is open);
// on_fd runs the panel's pass at once: what waited on the connection is taken.
TEST_F(ClapGui, TheHostWatchesThePanelsConnectionWhileItIsOpen) {
    ASSERT_TRUE(openAt(1.0));
    ASSERT_EQ(host.fds.size(), 1u);
    const int fd = host.fds[0].fd;
    EXPECT_NE(host.fds[0].flags & clap::kPosixFdRead, 0u);
    const auto* posixFd = host.extension<clap::PluginPosixFdSupport>(clap::kExtPosixFdSupport);
    ASSERT_NE(posixFd, nullptr);
    const auto readable = [&](int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) != 0;
    };
    // The pointer moves over the panel: its events wait on the connection until a pass takes them.
    run(std::chrono::milliseconds(300));
    const std::uint32_t child = probe->firstChild(parent);
    ASSERT_NE(child, 0u);
    if (!probe->hasXTest()) GTEST_SKIP() << "no XTEST";
    probe->move(child, 100, 100);
    probe->move(child, 300, 150);
    ASSERT_TRUE(readable(2000));
    posixFd->onFd(plugin, fd, clap::kPosixFdRead);
    EXPECT_FALSE(readable(50)) << "on_fd took what waited";
    ASSERT_TRUE(gui->hide(plugin));
    EXPECT_TRUE(host.fds.empty());
    ASSERT_TRUE(gui->show(plugin));
    EXPECT_EQ(host.fds.size(), 1u);
    gui->destroy(plugin);
    EXPECT_TRUE(host.fds.empty());
    EXPECT_TRUE(host.strayCalls().empty());
}

TEST_F(ClapGui, AKnobDraggedOnThePanelReachesTheHostInsideAGesture) {
    ASSERT_TRUE(host.activate());
    ASSERT_TRUE(openAt(1.0));
    run(std::chrono::milliseconds(400));
    const std::uint32_t child = probe->firstChild(parent);
    ASSERT_NE(child, 0u);
    if (!probe->hasXTest()) GTEST_SKIP() << "no XTEST";
    const auto* params = host.extension<clap::PluginParams>(clap::kExtParams);
    double before = 0;
    ASSERT_TRUE(params->getValue(plugin, kCutoff, &before));
    const int flushesBefore = host.flushRequests;
    // The cutoff knob (221, 24; 25 x 25) dragged up.
    probe->move(child, 233, 36);
    probe->press();
    for (int step = 1; step <= 6; ++step) {
        probe->move(child, 233, 36 - 5 * step);
        run(std::chrono::milliseconds(60));
    }
    probe->release();
    run(std::chrono::milliseconds(200));
    double after = 0;
    ASSERT_TRUE(params->getValue(plugin, kCutoff, &after));
    EXPECT_GT(after, before);
    EXPECT_GT(host.flushRequests, flushesBefore) << "the host is asked to flush: no audio is running";
    // The host takes the events in a process call.
    OutputList_c out;
    std::vector<float> l, r;
    host.process(256, EventList_c{}, l, r, &out);
    int begins = 0, ends = 0, values = 0;
    double last = -1;
    bool inside = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const clap::EventHeader& e = out.at(i);
        if (e.type == clap::kEventParamGestureBegin && out.as<clap::EventParamGesture>(i).paramId == kCutoff) {
            ++begins;
            inside = true;
        } else if (e.type == clap::kEventParamGestureEnd && out.as<clap::EventParamGesture>(i).paramId == kCutoff) {
            ++ends;
            inside = false;
        } else if (e.type == clap::kEventParamValue && out.as<clap::EventParamValue>(i).paramId == kCutoff) {
            ++values;
            EXPECT_TRUE(inside) << "a value of the drag inside its gesture";
            EXPECT_FALSE(e.flags & clap::kEventDontRecord) << "the user's edit may be recorded";
            last = out.as<clap::EventParamValue>(i).value;
        }
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_GE(values, 1);
    EXPECT_EQ(last, after);
}

}  // namespace
