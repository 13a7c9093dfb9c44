#include "SkinFonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace skin {
namespace {
const cairo_user_data_key_t kFaceKey{};

void doneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// One FreeType library for the process: cairo may keep a face in its caches after its last user
// let go of it, and the face must not outlive its library.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}
}  // namespace

SkinFonts_c::SkinFonts_c(const std::string& regularFile, const std::string& boldFile) {
    faces_[0] = load(regularFile);
    if (faces_[0]) faces_[1] = load(boldFile);
}

SkinFonts_c::~SkinFonts_c() {
    for (cairo_font_face_t* f : faces_)
        if (f) cairo_font_face_destroy(f);
}

cairo_font_face_t* SkinFonts_c::load(const std::string& file) {
    if (!library()) {
        error_ = "FreeType could not be initialised";
        return nullptr;
    }
    FT_Face ft = nullptr;
    if (FT_New_Face(library(), file.c_str(), 0, &ft) != 0) {
        error_ = "cannot load the font file " + file;
        return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    if (cairo_font_face_set_user_data(face, &kFaceKey, ft, doneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        FT_Done_Face(ft);
        error_ = "cannot hand the font " + file + " to cairo";
        return nullptr;
    }
    return face;
}

}  // namespace skin
