// A cairo image to draw one skin bitmap on, at 1x or 2x: the drawing always speaks in the pixels of
// the 1x image and the canvas scales it. Text goes through text(), which also remembers where each
// text landed so that the page layout can be checked. Build-time tool: one thread.
#pragma once

#include "SkinFonts.h"

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

namespace skin {

struct Rgb {
    double r, g, b, a = 1.0;
};
// A colour from 8-bit channels.
constexpr Rgb rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
    bool intersects(const Box& o) const {
        return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    bool inside(const Box& o) const {
        return x >= o.x && y >= o.y && right() <= o.right() && bottom() <= o.bottom();
    }
};

enum class Align { Left, Centre, Right };

// Label: panel text that must keep clear of every control. Caption: text drawn on purpose over a
// control's area (the caption of a button the panel paints, the logo on a page switch).
enum class TextRole { Label, Caption };

struct TextStyle {
    Face face = Face::Regular;
    double size = 8.0;      // pixels at 1x
    double tracking = 0.0;  // extra space after each character, whole pixels at 1x
    Rgb colour{1, 1, 1};
};

struct TextMark {
    std::string text;
    Box ink;  // 1x pixels
    TextRole role;
};

class SkinCanvas_c {
public:
    // An image of width x height pixels at 1x, allocated at scale times that size.
    SkinCanvas_c(int width, int height, int scale, bool alpha, const SkinFonts_c& fonts);
    ~SkinCanvas_c();
    SkinCanvas_c(const SkinCanvas_c&) = delete;
    SkinCanvas_c& operator=(const SkinCanvas_c&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int scale() const { return scale_; }

    double textWidth(std::string_view text, const TextStyle& style) const;
    // Draws text with its baseline at y, starting at, centred on or ending at x. Returns its ink box.
    Box text(std::string_view text, double x, double y, Align align, const TextStyle& style,
             TextRole role = TextRole::Label);
    const std::vector<TextMark>& marks() const { return marks_; }

    bool writePng(const std::string& file) const;

private:
    std::vector<cairo_glyph_t> glyphs(std::string_view text, const TextStyle& style, double& advance) const;

    int width_, height_, scale_;
    const SkinFonts_c& fonts_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::vector<TextMark> marks_;
};

}  // namespace skin
