// The stage of the control tests: an offscreen frame of the editor's size with one page, the fake
// synth, an Edit per tag, and a frame listener standing in for the editor (begin and end of edit go
// to the synth, each idle pass refreshes the Edits of the entries that changed). The frame's clock
// is the rig's `now`; events carry it as their time.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/CModulFramePl.h"
#include "editor/Edit.h"
#include "editor/SkinImages.h"
#include "editor/gui/CBitmap.h"
#include "editor/gui/CFrame.h"
#include "tests/editor/FakeEditorSynth.h"

class ControlRig : public gui::CFrameListener {
public:
    explicit ControlRig(int scale = 1) : frame(gui::CRect(0, 0, 724, 282), scale) {
        frame.setClock([this] { return now; });
        frame.setFrameListener(this);
        synth.clock = [this] { return now; };
        page = frame.addView(std::make_unique<CModulFramePl>(gui::CRect(0, 0, 724, 282), skin(1), "MainEditFrame"));
    }
    ~ControlRig() override { frame.setFrameListener(nullptr); }

    // The skin bitmap of an id, as the editor loads it (1x and 2x).
    static std::shared_ptr<const gui::CBitmap> skin(int id) { return gui::CBitmap::fromPng(skinPng(id, 1), skinPng(id, 2)); }

    // What the page shows at (x, y) with parts of a bitmap (from each of layers, in order) drawn over
    // it, w x h logical pixels at a scale; the frame is black below the page. The caller destroys it.
    static cairo_surface_t* pageWith(int x, int y, const gui::CBitmap& art, const std::vector<gui::CPoint>& layers,
                                     int w, int h, int scale = 1) {
        int imageScale = 0;
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * scale, h * scale);
        cairo_t* cr = cairo_create(out);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_source_surface(cr, skin(1)->imageFor(scale, imageScale), -x * scale, -y * scale);
        cairo_paint(cr);
        for (const gui::CPoint& a : layers) {
            cairo_set_source_surface(cr, art.imageFor(scale, imageScale), -a.x * scale, -a.y * scale);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(out);
        return out;
    }
    // Does the frame show that at (x, y)?
    bool shows(int x, int y, const gui::CBitmap& art, const std::vector<gui::CPoint>& layers, int w, int h) {
        const int scale = frame.getZoom();
        cairo_surface_t* expected = pageWith(x, y, art, layers, w, h, scale);
        cairo_surface_t* s = frame.render();
        bool same = true;
        for (int py = 0; py < h * scale && same; ++py)
            for (int px = 0; px < w * scale && same; ++px) {
                const unsigned char* a = cairo_image_surface_get_data(s) + (y * scale + py) * cairo_image_surface_get_stride(s) +
                                         4 * (x * scale + px);
                const unsigned char* b = cairo_image_surface_get_data(expected) + py * cairo_image_surface_get_stride(expected) + 4 * px;
                same = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
            }
        cairo_surface_destroy(expected);
        return same;
    }

    // Registers the tag's Edit (entry = tag) and attaches a control of a kind.
    template <class T>
    T* attach(int tag, std::unique_ptr<T> control, int kind = Edit::kOther) {
        edits[static_cast<std::size_t>(tag)].registerEntry(tag, tag, &synth, page);
        return edits[static_cast<std::size_t>(tag)].attach(std::move(control), kind);
    }
    Edit& edit(int tag) { return edits[static_cast<std::size_t>(tag)]; }

    // Mouse and wheel in page (= frame) coordinates, stamped with now.
    bool press(double x, double y, std::uint32_t buttons = gui::kLButton) {
        return frame.dispatch(gui::Event::mouseDown(x, y, buttons, static_cast<std::uint32_t>(now)));
    }
    void move(double x, double y, std::uint32_t buttons = gui::kLButton) {
        frame.dispatch(gui::Event::mouseMove(x, y, buttons, static_cast<std::uint32_t>(now)));
    }
    void release(double x, double y, std::uint32_t buttons = gui::kLButton) {
        frame.dispatch(gui::Event::mouseUp(x, y, buttons, static_cast<std::uint32_t>(now)));
    }
    void wheel(double x, double y, double distance) { frame.dispatch(gui::Event::wheelAt(x, y, distance)); }
    // A click with time to spare before and after, so that two clicks are never a double click.
    void click(double x, double y, std::uint32_t buttons = gui::kLButton) {
        now += 1000;
        press(x, y, buttons);
        release(x, y, buttons);
        idle();
    }
    // One idle pass at the current time.
    void idle() { frame.idle(); }
    // Idle passes every step milliseconds up to the time `until`.
    void idleUntil(std::int64_t until, int step) {
        while (now + step <= until) {
            now += step;
            frame.idle();
        }
    }
    // The log so far, then cleared.
    std::vector<std::string> takeLog() {
        std::vector<std::string> out;
        out.swap(synth.log);
        return out;
    }

    // --- the editor's part ---
    void onIdle(gui::CFrame&) override {
        for (int entry : synth.takeChanged()) edits[static_cast<std::size_t>(entry)].refresh();
    }
    void beginEdit(gui::CFrame&, int tag) override { synth.beginParameterEdit(tag); }
    void endEdit(gui::CFrame&, int tag) override { synth.endParameterEdit(tag); }

    std::int64_t now = 0;
    gui::CFrame frame;
    FakeEditorSynth synth;
    CModulFramePl* page = nullptr;
    std::array<Edit, FakeEditorSynth::kEntries> edits;
};
