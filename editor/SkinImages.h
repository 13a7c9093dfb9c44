// The skin's bitmaps, built into the binary as PNG files. Any thread.
#pragma once

#include <span>

// The PNG bytes of skin bitmap `id` drawn at `scale` (1 or 2); empty when there is none.
std::span<const unsigned char> skinPng(int id, int scale);
