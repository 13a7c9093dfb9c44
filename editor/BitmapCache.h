// The skin's bitmaps, decoded once per process and shared by every editor: 601 places indexed by
// the bitmap's number, each holding the 1x and 2x pictures. The first editor to register clears the
// cache, the last one to leave releases every bitmap. Any thread (one process-wide lock).
#pragma once

#include <memory>

namespace gui {
class CBitmap;
}

class BitmapCache_c {
public:
    static constexpr int kPlaces = 601;

    static void registerEditor();
    static void unregisterEditor();
    // The bitmap of a number, decoded on first use; null for numbers of 601 and above and for
    // numbers the skin does not have.
    static std::shared_ptr<const gui::CBitmap> get(int id);
};
