// The two typefaces of the skin, Liberation Sans Regular and Bold, loaded with FreeType from the
// font files and handed to cairo. Build-time tool: one thread.
#pragma once

#include <cairo.h>

#include <string>

namespace skin {

enum class Face { Regular, Bold };

class SkinFonts_c {
public:
    SkinFonts_c(const std::string& regularFile, const std::string& boldFile);
    ~SkinFonts_c();
    SkinFonts_c(const SkinFonts_c&) = delete;
    SkinFonts_c& operator=(const SkinFonts_c&) = delete;

    // False when a font file could not be loaded; error() then says which.
    bool ok() const { return faces_[0] && faces_[1]; }
    const std::string& error() const { return error_; }
    cairo_font_face_t* face(Face f) const { return faces_[f == Face::Bold ? 1 : 0]; }

private:
    cairo_font_face_t* load(const std::string& file);

    cairo_font_face_t* faces_[2] = {nullptr, nullptr};
    std::string error_;
};

}  // namespace skin
