// The LV2 UI under a private X server, through the UI library as hosts load it (Zelka_ui.so,
// lv2ui_descriptor) with instance-access and a parent window: it opens as a child of the parent at
// 100 % and, with a host scale factor of 2, at 200 %, telling the host its size; it shows what the
// ports set; the panel's edits reach the host through write_function inside ui:touch gestures; a
// program change by MIDI moves the host's ports while it is open; after cleanup no window is left.
// Without instance-access or a parent there is no UI (the host shows its own controls).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"
#include "lv2/ui/ui.h"
#include "tests/common/TempSettingsFolder.h"
#include "tests/common/XvfbSession.h"
#include "tests/lv2/Lv2TestHost.h"
#include "tools/host/WindowProbe.h"

namespace {

using lv2test::Instance_c;

constexpr int kWidth = 724;
constexpr int kHeight = 282;

// The host's side of one UI: the UI library, a parent window, and what the UI told the host.
class UiHost_c {
public:
    struct Write_c {
        std::uint32_t port;
        float value;
    };
    struct Touch_c {
        std::uint32_t port;
        bool grabbed;
    };

    UiHost_c() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        parent_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->black_pixel};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, parent_, screen->root, 0, 0, 1600, 700, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(connection_, parent_);
        xcb_flush(connection_);
        const std::string binary = lv2test::World_c::get().bundleDir() + "Zelka_ui.so";
        library_ = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) return;
        auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(std::uint32_t)>(::dlsym(library_, "lv2ui_descriptor"));
        descriptor_ = entry != nullptr ? entry(0) : nullptr;
    }
    ~UiHost_c() {
        close();
        if (connection_ != nullptr) {
            xcb_destroy_window(connection_, parent_);
            xcb_disconnect(connection_);
        }
        if (library_ != nullptr) ::dlclose(library_);
    }

    const LV2UI_Descriptor* descriptor() const { return descriptor_; }
    std::uint32_t parent() const { return parent_; }
    std::uint32_t widget() const { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(widget_)); }
    bool isOpen() const { return handle_ != nullptr; }

    // Instantiates the UI for `instance` with the host's features; scale 0 gives no scale factor.
    bool open(Instance_c& instance, float scale, bool instanceAccess = true, bool parent = true) {
        instance_ = &instance;
        lv2test::World_c& world = lv2test::World_c::get();
        scale_ = scale;
        options_ = {{LV2_OPTIONS_INSTANCE, 0, world.map(LV2_UI__scaleFactor), sizeof(float), world.map(LV2_ATOM__Float), &scale_},
                    {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        if (scale <= 0.0f) options_.erase(options_.begin());
        resize_ = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                       static_cast<UiHost_c*>(h)->sizes.push_back({w, hgt});
                       return 0;
                   }};
        touch_ = {this, [](LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
                      static_cast<UiHost_c*>(h)->touches.push_back({port, grabbed});
                  }};
        features_.clear();
        featureStore_ = {
            {LV2_INSTANCE_ACCESS_URI, instance.handle()},
            {LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent_))},
            {LV2_UI__resize, &resize_},
            {LV2_UI__touch, &touch_},
            {LV2_UI__idleInterface, nullptr},
            {LV2_URID__map, world.mapFeature()},
            {LV2_OPTIONS__options, options_.data()},
        };
        for (const LV2_Feature& f : featureStore_) {
            if (!instanceAccess && std::string(f.URI) == LV2_INSTANCE_ACCESS_URI) continue;
            if (!parent && std::string(f.URI) == LV2_UI__parent) continue;
            features_.push_back(&f);
        }
        features_.push_back(nullptr);
        handle_ = descriptor_->instantiate(descriptor_, "urn:morvane:zelka", lv2test::World_c::get().bundleDir().c_str(),
                                           &UiHost_c::write, this, &widget_, features_.data());
        return handle_ != nullptr;
    }
    void close() {
        if (handle_ != nullptr) descriptor_->cleanup(handle_);
        handle_ = nullptr;
    }
    // The host's UI loop for `ms` milliseconds: idle calls every 20 ms, a block of audio beside each,
    // and the UI's writes taken into the host's ports as hosts do.
    void run(int ms) {
        const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (handle_ != nullptr && idle != nullptr) idle->idle(handle_);
            for (std::size_t i = applied_; i < writes.size(); ++i) instance_->controlAt(writes[i].port) = writes[i].value;
            applied_ = writes.size();
            instance_->run(256);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::vector<Write_c> writes;
    std::vector<Touch_c> touches;
    std::vector<std::pair<int, int>> sizes;

private:
    static void write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                      const void* buffer) {
        auto* self = static_cast<UiHost_c*>(controller);
        if (size == sizeof(float) && protocol == 0) self->writes.push_back({port, *static_cast<const float*>(buffer)});
    }

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t parent_ = 0;
    void* library_ = nullptr;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    LV2UI_Handle handle_ = nullptr;
    LV2UI_Widget widget_ = nullptr;
    Instance_c* instance_ = nullptr;
    float scale_ = 0.0f;
    std::vector<LV2_Options_Option> options_;
    LV2UI_Resize resize_{};
    LV2UI_Touch touch_{};
    std::vector<LV2_Feature> featureStore_;
    std::vector<const LV2_Feature*> features_;
    std::size_t applied_ = 0;
};

class Lv2UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = new XvfbSession(1920, 1080); }  // room for the 200 % panel
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void SetUp() override {
        if (!xvfb_->running()) GTEST_SKIP() << "no X server: " << xvfb_->error();
        ASSERT_TRUE(instance.ok());
        instance.activate();
        host = std::make_unique<UiHost_c>();
        ASSERT_NE(host->descriptor(), nullptr);
    }
    void TearDown() override { host.reset(); }

    static XvfbSession* xvfb_;
    Instance_c instance;
    std::unique_ptr<UiHost_c> host;
    WindowProbe_c probe;
};

XvfbSession* Lv2UiTest::xvfb_ = nullptr;

TEST_F(Lv2UiTest, OpensInsideTheParentAtEachScaleAndLeavesNoWindow) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Instance_c own;  // a fresh instance for each scale: the scale stays with an editor
        own.activate();
        UiHost_c ui;
        ASSERT_TRUE(ui.open(own, scale));
        const std::uint32_t widget = ui.widget();
        ASSERT_NE(widget, 0u);
        ui.run(300);
        EXPECT_EQ(probe.firstChild(ui.parent()), widget) << "our window is the parent's child";
        EXPECT_TRUE(probe.isViewable(widget));
        const int zoom = scale > 1.5f ? 2 : 1;
        const auto geometry = probe.geometry(widget);
        ASSERT_TRUE(geometry.has_value());
        EXPECT_EQ(geometry->width, kWidth * zoom);
        EXPECT_EQ(geometry->height, kHeight * zoom);
        ASSERT_FALSE(ui.sizes.empty()) << "the host hears the size (ui:resize)";
        EXPECT_EQ(ui.sizes.back(), std::make_pair(kWidth * zoom, kHeight * zoom));
        const RgbImage_c shot = probe.capture(widget);
        EXPECT_EQ(shot.width(), kWidth * zoom);
        EXPECT_GT(shot.distinctColours(64), 16) << "the panel is drawn";
        ui.close();
        probe.sync();
        EXPECT_EQ(probe.firstChild(ui.parent()), 0u) << "a window is left after cleanup";
        EXPECT_FALSE(probe.exists(widget));
    }
}

TEST_F(Lv2UiTest, ShowsWhatThePortsSet) {
    ASSERT_TRUE(host->open(instance, 1.0f));
    host->run(400);
    const RgbImage_c before = probe.capture(host->widget());
    host->run(200);
    EXPECT_TRUE(probe.capture(host->widget()).pixels() == before.pixels()) << "nothing changed, nothing drawn differently";
    instance.control("filter_cutoff") = 300.0f;
    instance.control("osc_1_wave_1") = 2.0f;
    host->run(400);
    const RgbImage_c after = probe.capture(host->widget());
    ASSERT_EQ(after.width(), before.width());
    EXPECT_FALSE(after.pixels() == before.pixels()) << "the panel follows the ports";
}

// A drag on the cutoff knob (221, 24; 25 x 25) as a user's hand does it.
TEST_F(Lv2UiTest, EditsReachTheHostInsideTouchGestures) {
    ASSERT_TRUE(probe.hasXTest());
    ASSERT_TRUE(host->open(instance, 1.0f));
    host->run(400);
    const std::uint32_t cutoffPort = instance.portIndex("filter_cutoff");
    host->writes.clear();
    probe.move(host->widget(), 233, 36);
    probe.press();
    for (int step = 1; step <= 6; ++step) {
        probe.move(host->widget(), 233, 36 - 5 * step);
        host->run(40);
    }
    probe.release();
    host->run(300);
    std::vector<float> cutoffWrites;
    for (const auto& w : host->writes)
        if (w.port == cutoffPort) cutoffWrites.push_back(w.value);
    ASSERT_FALSE(cutoffWrites.empty()) << "write_function for the cutoff port";
    for (float v : cutoffWrites) {
        EXPECT_GE(v, 40.0f);
        EXPECT_LE(v, 20000.0f);
    }
    ASSERT_GE(host->touches.size(), 2u);
    EXPECT_EQ(host->touches.front().port, cutoffPort);
    EXPECT_TRUE(host->touches.front().grabbed);
    EXPECT_EQ(host->touches.back().port, cutoffPort);
    EXPECT_FALSE(host->touches.back().grabbed);
    // The host's port holds the last value, and the plug-in's state says the same.
    EXPECT_EQ(instance.control("filter_cutoff"), cutoffWrites.back());
    Instance_c other;
    ASSERT_TRUE(other.restoreState(instance.saveState()));
    EXPECT_EQ(other.control("filter_cutoff"), cutoffWrites.back());
}

// While the UI is open, a program chosen by MIDI moves the host's ports to the program's values.
TEST_F(Lv2UiTest, AProgramChangeByMidiMovesTheHostsPortsWhileOpen) {
    ASSERT_TRUE(host->open(instance, 1.0f));
    host->run(300);
    instance.addMidi(0, {0xC0, 8});  // "09 Saw Lead"
    host->run(800);
    Instance_c reference;
    ASSERT_TRUE(reference.applyPreset("urn:morvane:zelka:preset:09"));
    int differing = 0;
    for (const std::string& symbol : reference.controlSymbols()) {
        EXPECT_EQ(instance.control(symbol), reference.control(symbol)) << symbol;
        differing += reference.control(symbol) != Instance_c().control(symbol) ? 1 : 0;
    }
    EXPECT_GT(differing, 5) << "the program differs from the default one";
}

// The zoom chosen on the back page: the host is asked for the new size (ui:resize), our window takes it.
TEST_F(Lv2UiTest, TheZoomSwitchAsksTheHostForTheNewSize) {
    TempSettingsFolder settings;  // the zoom chosen here is kept in a folder of this test's own
    ASSERT_TRUE(host->open(instance, 1.0f));
    host->run(300);
    host->sizes.clear();
    probe.click(host->widget(), 150, 262);  // the logo: the back page
    host->run(200);
    probe.click(host->widget(), 330 + 52, 259 + 6);  // "200%"
    host->run(400);
    ASSERT_FALSE(host->sizes.empty());
    EXPECT_EQ(host->sizes.back(), std::make_pair(2 * kWidth, 2 * kHeight));
    EXPECT_EQ(probe.geometry(host->widget())->width, 2 * kWidth);
    host->close();
}

TEST_F(Lv2UiTest, WithoutInstanceAccessOrParentThereIsNoUi) {
    EXPECT_FALSE(host->open(instance, 1.0f, /*instanceAccess*/ false, true));
    EXPECT_FALSE(host->open(instance, 1.0f, true, /*parent*/ false));
    EXPECT_EQ(probe.firstChild(host->parent()), 0u);
}

}  // namespace
