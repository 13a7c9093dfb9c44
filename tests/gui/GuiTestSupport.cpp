#include "tests/gui/GuiTestSupport.h"

#include <csetjmp>

namespace guitest {

namespace {

// libpng calls this for each piece of output; the io pointer is the vector passed to
// png_set_write_fn.
void writeBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// The output stays in memory, so there is nothing to flush.
void flushNothing(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& rgba, int width, int height, int colourType,
                                    int bitDepth) {
    std::vector<std::uint8_t> out;
    // Rows in the target layout first (no C++ objects change after setjmp below).
    int channels = 4;
    // Samples per pixel. A palette image stores one index per pixel, and the default covers RGBA.
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: channels = 1; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        case PNG_COLOR_TYPE_RGB: channels = 3; break;
        case PNG_COLOR_TYPE_PALETTE: channels = 1; break;
        default: channels = 4; break;
    }
    // A 16-bit sample repeats the byte, so 0xAB becomes 0xABAB (0xAB * 257), which is exactly the
    // same level on the 16-bit scale.
    const int bytesPerSample = bitDepth == 16 ? 2 : 1;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        auto& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            std::vector<std::uint8_t> samples;
            if (colourType == PNG_COLOR_TYPE_PALETTE) {
                std::size_t i = 0;
                // Linear search for an entry with the same RGBA. A new colour is appended, so its
                // index equals the old palette size.
                while (i < palette.size() && !(palette[i].red == p[0] && palette[i].green == p[1] &&
                                               palette[i].blue == p[2] && paletteAlpha[i] == p[3]))
                    ++i;
                if (i == palette.size()) {
                    palette.push_back({p[0], p[1], p[2]});
                    paletteAlpha.push_back(p[3]);
                }
                // The index is stored as one byte.
                samples.push_back(static_cast<std::uint8_t>(i));
            } else if (channels <= 2) {
                // Grey images take the red byte; grey-alpha images add the alpha byte.
                samples.push_back(p[0]);  // grey: the red channel
                if (channels == 2) samples.push_back(p[3]);
            } else {
                // RGB takes the first three bytes and RGBA all four.
                samples.assign(p, p + channels);
            }
            for (std::uint8_t s : samples) {
                row.push_back(s);
                if (bytesPerSample == 2) row.push_back(s);
            }
        }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // When libpng hits an error it jumps back here, and the caller gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, writeBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        // tRNS holds one alpha for each palette entry, in the same order as the palette.
        png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    // Each row's length already matches width × channels × bytes per sample from the loop above.
    for (auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> pattern(int width, int height, bool withAlpha, int seed) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 3 + seed);
            p[1] = static_cast<std::uint8_t>(x * 13 + y * 29 + 2 * seed);
            p[2] = static_cast<std::uint8_t>(x * 31 + y * 5 + 3 * seed);
            // Where (x + y) is a multiple of 3 the pixel is opaque; elsewhere alpha is (x * 40 + y
            // * 11) mod 256, for example 40 at (1, 0).
            p[3] = withAlpha ? static_cast<std::uint8_t>((x + y) % 3 == 0 ? 255 : (x * 40 + y * 11) % 256) : 255;
        }
    }
    return rgba;
}

// Compares colour only, through rgb(), and stops at the first pixel that differs.
bool sameArea(cairo_surface_t* a, int ax, int ay, cairo_surface_t* b, int bx, int by, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rgb(a, ax + x, ay + y) != rgb(b, bx + x, by + y)) return false;
    return true;
}

std::vector<std::uint8_t> snapshot(cairo_surface_t* s) {
    // The flush makes any pending cairo drawing visible in the raw data.
    cairo_surface_flush(s);
    const std::uint8_t* d = cairo_image_surface_get_data(s);
    // stride × height bytes, so any padding at the end of each row is copied too.
    return {d, d + static_cast<std::ptrdiff_t>(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s)};
}

}  // namespace guitest
