// Every bitmap of the skin: its id, its size at 1x, whether it keeps an alpha channel, and the
// function that draws it. Build-time tool: one thread.
#pragma once

#include "SkinCanvas.h"
#include "SkinFonts.h"

#include <memory>
#include <span>

namespace skin {

struct SkinImage {
    int id;
    int width, height;  // 1x; the 2x image doubles both
    bool alpha;
    void (*draw)(SkinCanvas_c&);
};

std::span<const SkinImage> skinImages();
// The image of id, or null.
const SkinImage* findSkinImage(int id);
// Draws image at scale (1 or 2).
std::unique_ptr<SkinCanvas_c> renderSkinImage(const SkinImage& image, int scale, const SkinFonts_c& fonts);

}  // namespace skin
