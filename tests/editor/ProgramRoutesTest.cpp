// Every road by which a program or bank change reaches the synth leaves the panel exactly as a fresh
// open of the editor on that program draws it, and the host hears about the changes it did not make.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/ZelkaEditor.h"
#include "editor/gui/CFrame.h"
#include "editor/gui/CPopupMenuView.h"
#include "engine/SynGloIns.h"
#include "framework/ParaSet.h"
#include "shell/Zelka.h"
#include "tests/common/VstSynth.h"
#include "tests/common/TempSettingsFolder.h"

namespace {

namespace fs = std::filesystem;

// The tags of the program line and the preset arrows on the page. centre() looks them up through
// controlOf.
constexpr int kProgramLine = 73;
constexpr int kPrevious = 93;
constexpr int kNext = 94;

// What the synth asked of the host: display refreshes, the threads they came on, and the value of
// every parameter as the host knows it (from its own reads and the values reported as automated).
struct HostLog {
    // The host callback can be called off the test thread. This lock guards every field below, and
    // threads records where each call came from.
    std::mutex mutex;
    int displayUpdates = 0;
    std::vector<std::thread::id> threads;
    // The array is indexed by parameter. The callback stores only indices 0..127, so writes stay
    // inside it.
    float values[128] = {};
};
HostLog gHost;

// This is the host side the plugin calls into. It answers the version query with 2400, records
// display updates, threads and automated values, and returns 0 for every other opcode.
vst::intptr routesHost(vst::AEffect*, vst::int32 opcode, vst::int32 index, vst::intptr, void*, float opt) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (opcode == vst::audioMasterUpdateDisplay || opcode == vst::audioMasterAutomate) {
        std::lock_guard<std::mutex> guard(gHost.mutex);
        gHost.threads.push_back(std::this_thread::get_id());
        if (opcode == vst::audioMasterUpdateDisplay) ++gHost.displayUpdates;
        if (opcode == vst::audioMasterAutomate && index >= 0 && index < 128) gHost.values[index] = opt;
    }
    return 0;
}

// A bank root with two banks: the first 20 factory programs, and three more.
class TempBanks {
public:
    TempBanks() {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. The
        // returned pointer is copied into root_ before pattern goes out of scope.
        char pattern[] = "/tmp/zelka-banks-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const fs::path factory = ZELKA_FACTORY_BANK;
        std::vector<fs::path> programs;
        for (const auto& e : fs::directory_iterator(factory)) programs.push_back(e.path());
        // directory_iterator order is unspecified. Sorting makes the copied programs the same on
        // every run.
        std::sort(programs.begin(), programs.end());
        fs::create_directories(first());
        fs::create_directories(root_ / "2 Second");
        for (std::size_t i = 0; i < programs.size(); ++i) {
            // Sorted programs 0..19 go to the first bank and 30..32 to the second. The rest are
            // skipped.
            if (i < 20) fs::copy_file(programs[i], first() / programs[i].filename());
            else if (i >= 30 && i < 33) fs::copy_file(programs[i], root_ / "2 Second" / programs[i].filename());
        }
    }
    ~TempBanks() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if removal fails.
        fs::remove_all(root_, ec);
    }
    fs::path first() const { return root_ / "1 Factory"; }

private:
    fs::path root_;
};

class ProgramRoutesTest : public ::testing::Test {
public:
    // The plugin is opened, given a sample rate and switched on before the preset list points at
    // the first bank. One idle then lets that settle before the editor is fetched.
    void SetUp() override {
        vst::AEffect* e = effect();
        e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
        zelka.presetList().openPresetFolder(banks.first().string(), false);
        e->dispatcher(e, vst::effIdle, 0, 0, nullptr, 0.0f);
        editor = dynamic_cast<ZelkaEditor_c*>(zelka.getEditor());
        ASSERT_NE(editor, nullptr);
    }
    // Closing here leaves the editor shut for the next test.
    void TearDown() override { editor->close(); }

    vst::AEffect* effect() { return plugin.getAeffect(); }
    void open() {
        ASSERT_TRUE(editor->openOffscreen());
        frame = editor->frame();
        // The frame's timers read the test's now, so held buttons repeat only as now advances.
        frame->setClock([this] { return now; });
        idle();
    }
    void idle() {
        // Three passes of host idle plus editor idle let a refresh queued in one pass be drawn in
        // a later one.
        for (int i = 0; i < 3; ++i) {
            effect()->dispatcher(effect(), vst::effEditIdle, 0, 0, nullptr, 0.0f);
            editor->idle();
        }
    }
    gui::CPoint centre(int tag) {
        gui::CControl* c = editor->controlOf(tag);
        // localToFrame moves the control's top-left into frame coordinates, so the centre can be
        // dispatched to the frame.
        const gui::CRect r(c->localToFrame(c->getViewSize().getTopLeft()), c->getViewSize().getSize());
        return {r.left + r.getWidth() / 2, r.top + r.getHeight() / 2};
    }
    void press(gui::CPoint p) { frame->dispatch(gui::Event::mouseDown(p.x, p.y, gui::kLButton, static_cast<std::uint32_t>(now))); }
    void release(gui::CPoint p) { frame->dispatch(gui::Event::mouseUp(p.x, p.y, gui::kLButton, static_cast<std::uint32_t>(now))); }
    void click(gui::CPoint p) {
        press(p);
        release(p);
        // Advancing the clock keeps successive clicks 500 ms apart on the frame's clock.
        now += 500;
    }
    // MIDI through the host's audio calls: the events, then one block.
    void midi(std::vector<std::vector<std::uint8_t>> messages) {
        std::vector<vst::VstMidiEvent> events(messages.size());
        std::vector<vst::VstEvent*> pointers;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            events[i].type = vst::kVstMidiType;
            events[i].byteSize = sizeof(vst::VstMidiEvent);
            // Only the message's own bytes are copied. The vector value-initialises each event, so
            // the other bytes and fields stay zero.
            std::memcpy(events[i].midiData, messages[i].data(), messages[i].size());
            pointers.push_back(reinterpret_cast<vst::VstEvent*>(&events[i]));
        }
        // The buffer is sized as the VstEvents header plus one pointer per event, which covers the
        // header's trailing pointer array.
        std::vector<unsigned char> list(sizeof(vst::VstEvents) + pointers.size() * sizeof(vst::VstEvent*));
        auto* events_ = reinterpret_cast<vst::VstEvents*>(list.data());
        events_->numEvents = static_cast<vst::int32>(pointers.size());
        std::memcpy(events_->events, pointers.data(), pointers.size() * sizeof(vst::VstEvent*));
        effect()->dispatcher(effect(), vst::effProcessEvents, 0, 0, events_, 0.0f);
        float left[256], right[256];
        float* outs[2] = {left, right};
        // One 256-frame block lets the synth act on the events it was just sent.
        effect()->processReplacing(effect(), nullptr, outs, 256);
    }
    // The shown panel, pixel by pixel.
    std::vector<unsigned char> picture(cairo_surface_t* surface) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Stride times height spans every row including its padding, so two pictures of the same
        // size compare byte for byte.
        return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(surface) *
                                                            cairo_image_surface_get_height(surface));
    }
    // The file the current sound came from.
    std::string loadedPreset() {
        std::string path;
        // If there is no parameter set, the path stays empty and the returned file name is empty.
        if (ParaSet_c* set = zelka.getSynGloIns().getParameterSet())
            set->getStringObject(0, SynGloIns_c::kPresetLoadPath, path);
        return fs::path(path).filename().string();
    }
    int displayUpdates() {
        std::lock_guard<std::mutex> guard(gHost.mutex);
        return gHost.displayUpdates;
    }

    TempSettingsFolder settings;
    TempBanks banks;
    VstSynth<Zelka_c> plugin{&routesHost};
    Zelka_c& zelka = plugin.synth();
    ZelkaEditor_c* editor = nullptr;
    gui::CFrame* frame = nullptr;
    std::int64_t now = 100000;
};

struct Route {
    const char* name;
    int startProgram;  // chosen (quietly) before the editor opens
    std::function<void(ProgramRoutesTest&)> act;
};

TEST_F(ProgramRoutesTest, EveryRoadOfAProgramChangeRedrawsThePanelAsAFreshOpenDraws) {
    const std::vector<Route> routes = {
        {"the program line", 0,
         [](ProgramRoutesTest& t) {
             // The first click opens the program popup as the frame's overlay. The second clicks
             // the centre of the entry rect the popup reports for (0, 16).
             t.click(t.centre(kProgramLine));
             auto* popup = dynamic_cast<gui::CPopupMenuView*>(t.frame->getOverlay());
             ASSERT_NE(popup, nullptr);
             const gui::CRect r = popup->getEntryRect(0, 16);
             t.click({r.left + r.getWidth() / 2, r.top + r.getHeight() / 2});
         }},
        {"the next arrow", 0, [](ProgramRoutesTest& t) { t.click(t.centre(kNext)); }},
        {"the previous arrow", 6, [](ProgramRoutesTest& t) { t.click(t.centre(kPrevious)); }},
        {"the next arrow held", 0,
         [](ProgramRoutesTest& t) {
             // The next arrow is held for 800 ms on the frame's clock, with the editor idled every
             // 100 ms, so its repeats fire before the release.
             t.press(t.centre(kNext));
             for (int i = 0; i < 8; ++i) {
                 t.now += 100;
                 t.editor->idle();
             }
             t.release(t.centre(kNext));
         }},
        {"the right arrow key", 0,
         [](ProgramRoutesTest& t) {
             // The right arrow key code goes in the value argument of the key-down call.
             t.effect()->dispatcher(t.effect(), vst::effEditKeyDown, 0, vst::kVstKeyRight, nullptr, 0.0f);
         }},
        {"the host's program menu", 0,
         [](ProgramRoutesTest& t) { t.effect()->dispatcher(t.effect(), vst::effSetProgram, 0, 16, nullptr, 0.0f); }},
        {"a MIDI program change", 0, [](ProgramRoutesTest& t) { t.midi({{0xC0, 12}}); }},
        {"a MIDI bank select", 0, [](ProgramRoutesTest& t) { t.midi({{0xB0, 32, 1}}); }},
        {"the preset step controllers", 0,
         [](ProgramRoutesTest& t) { t.midi({{0xB0, 99, 8}, {0xB0, 98, 1}, {0xB0, 6, 127}}); }},
    };
    // Each route starts from the same state. The editor is closed, the first bank reopened and the
    // start program selected before the editor opens, so only the route's own change shows.
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        editor->close();
        zelka.presetList().openPresetFolder(banks.first().string(), false);
        zelka.presetList().selectPreset(0, route.startProgram);
        const std::string before = loadedPreset();
        open();
        const int updatesBefore = displayUpdates();
        {
            // What a host's generic controls show before: every value read.
            std::lock_guard<std::mutex> guard(gHost.mutex);
            // Reading every value first seeds the host's view, so later it can only match if
            // automation calls reported each change.
            for (int e = 0; e < 68; ++e) gHost.values[e] = effect()->getParameter(effect(), e);
        }

        route.act(*this);
        // Idling lets the change reach the panel and the host before anything is checked.
        idle();
        EXPECT_NE(loadedPreset(), before) << "the program did not change";
        // This is the panel as the running editor draws it. It is compared with renderAll after a
        // reopen below.
        const std::vector<unsigned char> shown = picture(frame->render());
        // The host hears of it (its own program menu too: the program loads after the host's call, so
        // what it read right after that call was the old sound). Its controls, and what it stores in its
        // project, follow the new program.
        EXPECT_GT(displayUpdates(), updatesBefore) << "the host was not told";
        {
            std::lock_guard<std::mutex> guard(gHost.mutex);
            // Each value the host holds must equal a fresh read, so every parameter the program
            // changed must have been reported as automated.
            for (int e = 0; e < 67; ++e)
                EXPECT_EQ(gHost.values[e], effect()->getParameter(effect(), e)) << "parameter " << e;
        }

        editor->close();
        open();
        const std::vector<unsigned char> fresh = picture(frame->renderAll());
        ASSERT_EQ(shown.size(), fresh.size());
        std::size_t differing = 0;
        // This counts differing bytes; any difference means the running panel missed a redraw.
        for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != fresh[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "bytes that differ from a fresh open on " << loadedPreset();
        if (differing != 0) {
            const std::string name = std::string("routes-") + route.name;
            // On a mismatch, a full render of the fresh panel is written as a PNG named after the
            // route, in the working directory.
            cairo_surface_write_to_png(frame->renderAll(), (name + "-fresh.png").c_str());
        }
    }
    // Every refresh reached the host on this, the host's thread.
    std::lock_guard<std::mutex> guard(gHost.mutex);
    // Every callback recorded across all routes must have come on the test's own thread.
    for (const std::thread::id id : gHost.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
