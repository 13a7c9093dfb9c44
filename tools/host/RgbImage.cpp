/*
 * Holds a picture as one word per pixel, with red in bits 16..23, green in 8..15 and blue in 0..7,
 * and moves it to and from PNG files through libpng. writePng() uses the low-level write API and
 * turns each row of words into three bytes per pixel. readPng() uses the simplified read API with
 * RGB output, then packs the bytes back into words and replaces the whole image.
 */
#include "tools/host/RgbImage.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>

namespace {

struct FileCloser {
    // The file is closed when the File handle leaves scope, on every return path of writePng.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// Negative sizes become 0, giving an empty image; the pixel count is multiplied in size_t, so
// width times height does not overflow int.
RgbImage_c::RgbImage_c(int width, int height, std::uint32_t fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

int RgbImage_c::distinctColours(int limit) const {
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t pixel : pixels_) {
        // The top byte is masked off, so pixels differing only there count as one colour.
        seen.insert(pixel & 0xffffffu);
        // Counting stops once limit colours are seen, so the result is at most limit when limit is
        // at least 1.
        if (static_cast<int>(seen.size()) >= limit) break;
    }
    return static_cast<int>(seen.size());
}

bool RgbImage_c::writePng(const std::string& path, std::string& error) const {
    if (empty()) {
        error = "no picture to write";
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(width_) * 3);
    // libpng jumps back here on an error in any write call below, and this branch returns false;
    // the File handle still closes the file.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t pixel = at(x, y);
            // Red from bits 16..23, green from 8..15, blue from 0..7; the top byte is dropped.
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>(pixel >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(pixel >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(pixel);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // libpng writes through the stdio buffer, so a failed flush is reported as a write error.
    if (std::fflush(file.get()) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool RgbImage_c::readPng(const std::string& path, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = path + ": " + image.message;
        return false;
    }
    // Asking for RGB makes libpng deliver three bytes per pixel whatever the file's colour type.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> data(PNG_IMAGE_SIZE(image));
    // Row stride 0 lets libpng use the packed stride of width times three bytes, which matches the
    // buffer size and the indexing below.
    if (png_image_finish_read(&image, nullptr, data.data(), 0, nullptr) == 0) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *this = RgbImage_c(static_cast<int>(image.width), static_cast<int>(image.height));
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        pixels_[i] = (static_cast<std::uint32_t>(data[i * 3]) << 16) | (static_cast<std::uint32_t>(data[i * 3 + 1]) << 8) |
                     data[i * 3 + 2];
    }
    return true;
}
