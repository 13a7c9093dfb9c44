#include "SkinCanvas.h"

#include <algorithm>
#include <cmath>

namespace skin {

SkinCanvas_c::SkinCanvas_c(int width, int height, int scale, bool alpha, const SkinFonts_c& fonts)
    : width_(width), height_(height), scale_(scale), fonts_(fonts) {
    surface_ = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                          width * scale, height * scale);
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale, scale);
    // Grey antialiasing and light hinting, and unhinted advances so that the 2x image lays text
    // out exactly like the 1x one.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
}

SkinCanvas_c::~SkinCanvas_c() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::vector<cairo_glyph_t> SkinCanvas_c::glyphs(std::string_view text, const TextStyle& style,
                                                 double& advance) const {
    cairo_set_font_face(cr_, fonts_.face(style.face));
    cairo_set_font_size(cr_, style.size);
    // Text is laid out with the hinted advances of the 1x image at every scale, so that the 2x
    // image places every glyph exactly where the 1x image does.
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, style.size, style.size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cr_, options);
    cairo_scaled_font_t* font = cairo_scaled_font_create(fonts_.face(style.face), &size, &identity, options);
    cairo_font_options_destroy(options);
    cairo_glyph_t* raw = nullptr;
    int count = 0;
    std::vector<cairo_glyph_t> out;
    advance = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.data(), static_cast<int>(text.size()), &raw, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
        out.assign(raw, raw + count);
        cairo_glyph_free(raw);
        for (int i = 0; i < count; ++i) out[i].x += style.tracking * i;
        if (count > 0) {
            cairo_text_extents_t last;
            cairo_scaled_font_glyph_extents(font, &out.back(), 1, &last);
            advance = out.back().x + last.x_advance;
        }
    }
    cairo_scaled_font_destroy(font);
    return out;
}

double SkinCanvas_c::textWidth(std::string_view text, const TextStyle& style) const {
    double advance = 0;
    glyphs(text, style, advance);
    return advance;
}

Box SkinCanvas_c::text(std::string_view text, double x, double y, Align align, const TextStyle& style,
                       TextRole role) {
    double advance = 0;
    std::vector<cairo_glyph_t> run = glyphs(text, style, advance);
    double x0 = align == Align::Left ? x : align == Align::Centre ? x - advance / 2 : x - advance;
    // Start and baseline on whole pixels of the 1x image, so every glyph lands on one at any scale.
    x0 = std::round(x0);
    y = std::round(y);
    for (cairo_glyph_t& g : run) {
        g.x += x0;
        g.y += y;
    }
    cairo_set_source_rgba(cr_, style.colour.r, style.colour.g, style.colour.b, style.colour.a);
    cairo_show_glyphs(cr_, run.data(), static_cast<int>(run.size()));
    cairo_text_extents_t ink{};
    cairo_glyph_extents(cr_, run.data(), static_cast<int>(run.size()), &ink);
    // The extents count from the first glyph's origin. Ink boxes are kept in page pixels, whatever
    // transformation the caller has set.
    double ox = run.empty() ? x0 : run[0].x, oy = y;
    double bx = ox + ink.x_bearing, by = oy + ink.y_bearing, bw = ink.width, bh = ink.height;
    double ux[4] = {bx, bx + bw, bx, bx + bw}, uy[4] = {by, by, by + bh, by + bh};
    Box box{1e9, 1e9, 0, 0};
    double r = -1e9, b = -1e9;
    for (int i = 0; i < 4; ++i) {
        double dx = ux[i], dy = uy[i];
        cairo_user_to_device(cr_, &dx, &dy);
        dx /= scale_;
        dy /= scale_;
        box.x = std::min(box.x, dx);
        box.y = std::min(box.y, dy);
        r = std::max(r, dx);
        b = std::max(b, dy);
    }
    box.w = r - box.x;
    box.h = b - box.y;
    marks_.push_back({std::string(text), box, role});
    return box;
}

bool SkinCanvas_c::writePng(const std::string& file) const {
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace skin
