// Helpers of the GUI layer tests: PNG bytes made on the spot, pixel reads, and views that record
// what happens to them.
#pragma once

#include <cairo.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor/gui/CControl.h"
#include "editor/gui/CFrame.h"

namespace guitest {

// PNG bytes of an image given as 8-bit RGBA rows (width * height * 4), written with libpng in any
// colour type and bit depth (16-bit samples repeat the byte; palette images need <= 256 colours).
std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& rgba, int width, int height, int colourType,
                                    int bitDepth);

// A test picture: every pixel different, so any shift shows. Alpha from alphaOf(x, y).
std::vector<std::uint8_t> pattern(int width, int height, bool withAlpha, int seed = 0);

// The pixel at (x, y) of an image surface as stored (native 32-bit word).
inline std::uint32_t pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    std::uint32_t p;
    std::memcpy(&p, cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s) + 4 * x, 4);
    return p;
}
inline std::uint32_t rgb(cairo_surface_t* s, int x, int y) { return pixel(s, x, y) & 0xffffff; }

// Are the w x h pixels at (ax, ay) of a and (bx, by) of b equal (colour only)?
bool sameArea(cairo_surface_t* a, int ax, int ay, cairo_surface_t* b, int bx, int by, int w, int h);

// A copy of an image surface's pixels.
std::vector<std::uint8_t> snapshot(cairo_surface_t* s);

// A view that fills itself with a colour and counts its paints and mouse events.
class ProbeView : public gui::CView {
public:
    ProbeView(const gui::CRect& r, gui::CColor colour = {200, 40, 40, 255}, bool takesMouse = true)
        : CView(r), colour_(colour), takesMouse_(takesMouse) {}

    void draw(gui::CDrawContext& context) override {
        ++draws;
        context.fillRect(getViewSize(), colour_);
    }
    bool onMouseDown(const gui::Event& e) override {
        log.push_back(e);
        return takesMouse_;
    }
    void onMouseMoved(const gui::Event& e) override { log.push_back(e); }
    void onMouseUp(const gui::Event& e) override { log.push_back(e); }
    void onMouseCancel() override { ++cancels; }
    bool onWheel(const gui::Event& e) override {
        log.push_back(e);
        return true;
    }
    bool onKeyDown(const gui::Event& e) override {
        log.push_back(e);
        return true;
    }
    void onTimer() override { ++timerCalls; }
    void setColour(gui::CColor c) {
        colour_ = c;
        invalid();
    }

    std::vector<gui::Event> log;
    int draws = 0;
    int cancels = 0;
    int timerCalls = 0;

private:
    gui::CColor colour_;
    bool takesMouse_;
};

}  // namespace guitest
