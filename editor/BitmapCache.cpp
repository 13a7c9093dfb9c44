#include "editor/BitmapCache.h"

#include <mutex>

#include "editor/SkinImages.h"
#include "editor/gui/CBitmap.h"

namespace {

std::mutex cacheMutex;
int editors = 0;                                                     // guarded by cacheMutex
std::shared_ptr<const gui::CBitmap> places[BitmapCache_c::kPlaces];  // guarded by cacheMutex

void clearPlaces() {
    for (auto& place : places) place.reset();
}

}  // namespace

void BitmapCache_c::registerEditor() {
    std::lock_guard<std::mutex> guard(cacheMutex);
    if (editors++ == 0) clearPlaces();
}

void BitmapCache_c::unregisterEditor() {
    std::lock_guard<std::mutex> guard(cacheMutex);
    if (editors > 0 && --editors == 0) clearPlaces();
}

std::shared_ptr<const gui::CBitmap> BitmapCache_c::get(int id) {
    if (id < 0 || id >= kPlaces) return nullptr;
    std::lock_guard<std::mutex> guard(cacheMutex);
    if (!places[id]) {
        // The skin's bytes are built into the library: each scale is decoded when first drawn.
        auto bitmap = gui::CBitmap::fromStaticPng(skinPng(id, 1), skinPng(id, 2));
        if (bitmap && bitmap->isValid()) places[id] = std::move(bitmap);
    }
    return places[id];
}
