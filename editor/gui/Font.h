// The one font of the GUI: Liberation Sans Regular, built into the plug-in, loaded with FreeType
// once per process and drawn through cairo with fixed options (grey antialiasing, slight hinting,
// no metric hinting), so text looks the same on every machine and in every test.
// Any thread: loading is guarded, drawing uses the caller's own cairo context.
#pragma once

#include <string>
#include <string_view>

#include "editor/gui/CColor.h"
#include "editor/gui/CRect.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_font_options cairo_font_options_t;

namespace gui {

enum class HoriAlign { Left, Center, Right };

class Font_c {
public:
    // The process-wide font, loaded on first use.
    static const Font_c& instance();

    bool isValid() const { return face_ != nullptr; }

    // Draws text (UTF-8; bytes that are not UTF-8 are read as Latin-1) in a rectangle of the
    // cairo context's user space, vertically centred and clipped to the rectangle. size is the
    // em size in user-space units (logical pixels); the device scale makes it sharp at 200%.
    void draw(cairo_t* cr, std::string_view text, const CRect& rect, double size, CColor colour,
              HoriAlign align) const;
    // Advance width of text at a size, in the same units.
    double measure(std::string_view text, double size) const;

    ~Font_c();
    Font_c(const Font_c&) = delete;
    Font_c& operator=(const Font_c&) = delete;

private:
    Font_c();
    void select(cairo_t* cr, double size) const;

    cairo_font_face_t* face_ = nullptr;
    cairo_font_options_t* options_ = nullptr;
    double capHeight_ = 0.72;  // of the em size
};

// Valid UTF-8 as it is; otherwise every byte read as a Latin-1 character.
std::string toUtf8(std::string_view text);

}  // namespace gui
