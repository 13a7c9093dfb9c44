// A picture as 0xRRGGBB pixels, row by row: what a screenshot of an editor gives. Writes and reads
// 8-bit RGB PNG files (libpng) and answers the questions tests ask of a screenshot. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RgbImage_c {
public:
    RgbImage_c() = default;
    RgbImage_c(int width, int height, std::uint32_t fill = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    std::uint32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    void set(int x, int y, std::uint32_t rgb) { pixels_[static_cast<std::size_t>(y) * width_ + x] = rgb; }
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

    // Number of different colours (at most `limit` are counted): 1 for a blank window.
    int distinctColours(int limit = 1 << 20) const;

    bool writePng(const std::string& path, std::string& error) const;
    bool readPng(const std::string& path, std::string& error);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};
