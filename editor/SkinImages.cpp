/*
 * Finds an embedded skin PNG by a name built as id@scalex, for example "12@2x"; any scale other
 * than 1 or 2 gives an empty span.
 */
#include "editor/SkinImages.h"

#include "SkinPngFiles.h"

#include <cstdio>

std::span<const unsigned char> skinPng(int id, int scale) {
    if (scale != 1 && scale != 2) return {};
    char name[32];
    std::snprintf(name, sizeof name, "%d@%dx", id, scale);
    return zelka_skin_png::find(name);
}
