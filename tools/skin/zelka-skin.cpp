// zelka-skin: draws every bitmap of the editor's skin at 1x and 2x into PNG files, at build time.
//
//   zelka-skin --regular LiberationSans-Regular.ttf --bold LiberationSans-Bold.ttf --out DIR
//              [--preview DIR]
//
// writes DIR/<id>.png and DIR/<id>@2x.png for every bitmap, and with --preview the pictures
// edit.png, edit@2x.png, back.png and back@2x.png of the pages as the editor shows them.
#include "SkinFonts.h"
#include "SkinPreview.h"
#include "SkinTable.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
int usage() {
    std::fprintf(stderr, "usage: zelka-skin --regular FONT --bold FONT --out DIR [--preview DIR]\n");
    return 2;
}

bool write(const skin::SkinCanvas_c& c, const std::filesystem::path& file) {
    if (c.writePng(file.string())) return true;
    std::fprintf(stderr, "zelka-skin: cannot write %s\n", file.c_str());
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    std::string regular, bold, out, preview;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key == "--regular") regular = argv[i + 1];
        else if (key == "--bold") bold = argv[i + 1];
        else if (key == "--out") out = argv[i + 1];
        else if (key == "--preview") preview = argv[i + 1];
        else return usage();
    }
    if (argc % 2 == 0 || regular.empty() || bold.empty() || (out.empty() && preview.empty())) return usage();
    skin::SkinFonts_c fonts(regular, bold);
    if (!fonts.ok()) {
        std::fprintf(stderr, "zelka-skin: %s\n", fonts.error().c_str());
        return 1;
    }
    std::error_code ec;
    if (!out.empty()) {
        std::filesystem::create_directories(out, ec);
        for (const skin::SkinImage& image : skin::skinImages())
            for (int scale : {1, 2}) {
                std::string name = std::to_string(image.id) + (scale == 2 ? "@2x.png" : ".png");
                if (!write(*skin::renderSkinImage(image, scale, fonts), std::filesystem::path(out) / name))
                    return 1;
            }
    }
    if (!preview.empty()) {
        std::filesystem::create_directories(preview, ec);
        for (int scale : {1, 2}) {
            std::string suffix = scale == 2 ? "@2x.png" : ".png";
            if (!write(*skin::renderEditPreview(scale, fonts), std::filesystem::path(preview) / ("edit" + suffix)) ||
                !write(*skin::renderBackPreview(scale, fonts), std::filesystem::path(preview) / ("back" + suffix)))
                return 1;
        }
    }
    return 0;
}
