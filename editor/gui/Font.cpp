/*
 * Loads a single built-in font through FreeType into a cairo font face that lives for the whole
 * process, and uses it to draw and measure text. The face, its cap height and its rendering
 * options are set up once, in the shared instance's constructor. If any step of that setup fails,
 * face_ stays null, and draw and measure then do nothing and return 0. Text is passed through
 * toUtf8 before it reaches cairo, so bytes that are not valid UTF-8 are read as Latin-1.
 */
#include "editor/gui/Font.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

#include "GuiFont.h"

namespace gui {

namespace {

constexpr const char* kFontName = "LiberationSans-Regular.ttf";

// FreeType's library and face live until cairo lets go of the font face.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

cairo_user_data_key_t faceKey;

// Installed as the cairo face's destroy callback, so it runs when cairo drops its last reference
// to the face; it also cleans up after a failed setup.
void releaseFace(void* data) {
    auto* f = static_cast<FreeTypeFace*>(data);
    if (f->face != nullptr) FT_Done_Face(f->face);
    if (f->library != nullptr) FT_Done_FreeType(f->library);
    delete f;
}

bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            more = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            more = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte is at i + more, so it must lie inside the string. A lead byte
        // at the very end fails this check.
        if (i + more >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits. For example, 0xc3 0xa9 gives (0x03 << 6) |
            // 0x29 = 0xe9.
            cp = (cp << 6) | (d & 0x3f);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) ||
            (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
            return false;
        i += more + 1;
    }
    return true;
}

}  // namespace

std::string toUtf8(std::string_view text) {
    // Text that is already valid is copied unchanged. Anything else is read one byte at a time as
    // Latin-1, so byte 0xe9 becomes 0xc3 0xa9; that is at most two bytes for each input byte,
    // hence the reserve.
    if (isUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

const Font_c& Font_c::instance() {
    static const Font_c font;  // initialised once, thread-safe
    return font;
}

Font_c::Font_c() {
    const auto bytes = zelka_gui_font::find(kFontName);
    // With no font bytes, face_ stays null and the font draws and measures nothing.
    if (bytes.empty()) return;
    auto* ft = new FreeTypeFace;
    if (FT_Init_FreeType(&ft->library) != 0 ||
        FT_New_Memory_Face(ft->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ft->face) != 0) {
        releaseFace(ft);
        return;
    }
    // The cap height is read only from version 2 or later of the OS/2 table, and only when it is
    // positive; otherwise capHeight_ keeps its initial value. For example, 1400 units of a
    // 2000-unit em gives 0.7.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft->face, FT_SFNT_OS2));
        os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0 && ft->face->units_per_EM > 0)
        capHeight_ = double(os2->sCapHeight) / ft->face->units_per_EM;
    face_ = cairo_ft_font_face_create_for_ft_face(ft->face, 0);
    // On success cairo owns ft and frees it through releaseFace. On failure the callback is not
    // installed, so ft is released by hand.
    if (cairo_font_face_set_user_data(face_, &faceKey, ft, releaseFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face_);
        face_ = nullptr;
        releaseFace(ft);
        return;
    }
    options_ = cairo_font_options_create();
    cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
}

Font_c::~Font_c() {
    if (options_ != nullptr) cairo_font_options_destroy(options_);
    if (face_ != nullptr) cairo_font_face_destroy(face_);
}

void Font_c::select(cairo_t* cr, double size) const {
    cairo_set_font_face(cr, face_);
    cairo_set_font_size(cr, size);
    cairo_set_font_options(cr, options_);
}

void Font_c::draw(cairo_t* cr, std::string_view text, const CRect& rect, double size, CColor colour,
                  HoriAlign align) const {
    if (face_ == nullptr || text.empty() || rect.isEmpty() || size <= 0) return;
    const std::string utf8 = toUtf8(text);
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_clip(cr);
    select(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, utf8.c_str(), &ext);
    double x = rect.left;
    if (align == HoriAlign::Center)
        x = rect.left + (rect.getWidth() - ext.x_advance) / 2;
    else if (align == HoriAlign::Right)
        x = rect.right - ext.x_advance;
    // Capitals and digits sit in the middle of the rectangle.
    double y = rect.top + (rect.getHeight() + capHeight_ * size) / 2;
    // Whole device pixels for the origin, so a text looks the same wherever it is drawn.
    double dx = x, dy = y;
    // The origin is rounded in device space and then mapped back, so this also holds under
    // scaling. Centred alignment puts x at left + (width − advance) / 2: a width of 100 and an
    // advance of 40 give left + 30.
    cairo_user_to_device(cr, &dx, &dy);
    dx = std::round(dx);
    dy = std::round(dy);
    cairo_device_to_user(cr, &dx, &dy);
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
    cairo_move_to(cr, dx, dy);
    cairo_show_text(cr, utf8.c_str());
    // cairo_restore does not restore the path, so the current point left by show_text is cleared
    // here.
    cairo_new_path(cr);
    cairo_restore(cr);
}

double Font_c::measure(std::string_view text, double size) const {
    if (face_ == nullptr || text.empty() || size <= 0) return 0;
    const std::string utf8 = toUtf8(text);
    cairo_matrix_t fontMatrix;
    cairo_matrix_t identity;
    // A scaled font with an identity device matrix measures without any cairo_t. Metric hinting is
    // off in options_, so the advance does not depend on a device.
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face_, &fontMatrix, &identity, options_);
    cairo_text_extents_t ext;
    cairo_scaled_font_text_extents(font, utf8.c_str(), &ext);
    cairo_scaled_font_destroy(font);
    return ext.x_advance;
}

}  // namespace gui
