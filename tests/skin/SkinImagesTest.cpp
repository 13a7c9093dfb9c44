// The skin as the editor gets it: every bitmap at 1x and 2x, decodable, of its table size, with
// states that can be told apart and a 2x set drawn like the 1x one.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "editor/SkinImages.h"

namespace {

struct Png {
    cairo_surface_t* surface = nullptr;
    ~Png() {
        if (surface) cairo_surface_destroy(surface);
    }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    // Channel ch (0 blue, 1 green, 2 red, 3 alpha; premultiplied) of pixel (x, y).
    int at(int x, int y, int ch) const {
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 && ch == 3) return 255;
        return row[4 * x + ch];
    }
};

struct Reader {
    std::span<const unsigned char> bytes;
    std::size_t pos = 0;
    static cairo_status_t read(void* self, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(self);
        if (r->bytes.size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes.data() + r->pos, length);
        r->pos += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

// Decodes skin bitmap id at scale; a null surface when it is missing or broken.
std::unique_ptr<Png> decode(int id, int scale) {
    auto png = std::make_unique<Png>();
    Reader r{skinPng(id, scale)};
    if (r.bytes.empty()) return png;
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(Reader::read, &r);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return png;
    }
    cairo_surface_flush(s);
    png->surface = s;
    return png;
}

// Mean absolute difference per channel of two w x h regions.
double difference(const Png& a, int ax, int ay, const Png& b, int bx, int by, int w, int h) {
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch) sum += std::abs(a.at(ax + x, ay + y, ch) - b.at(bx + x, by + y, ch));
    return sum / (w * h * 4.0);
}

// Pixels of two w x h regions that differ by more than an eighth of the range in some channel.
int differingPixels(const Png& a, int ax, int ay, const Png& b, int bx, int by, int w, int h) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch)
                if (std::abs(a.at(ax + x, ay + y, ch) - b.at(bx + x, by + y, ch)) > 32) {
                    ++n;
                    break;
                }
    return n;
}

struct Bitmap {
    int id, width, height;
    int states;   // stacked states of equal height (1: a single image)
    int columns;  // buttons per row of a radio group (0: not a radio group)
};

// The two pages and the knob strip.
const Bitmap kSingleImages[] = {{1, 724, 282, 1, 0}, {25, 724, 282, 1, 0}, {5, 125, 275, 1, 0}};
// The images of controls with states.
const Bitmap kStateImages[] = {
    {4, 30, 24, 2, 0},  {8, 88, 24, 2, 4},  {10, 30, 48, 4, 0}, {12, 7, 14, 2, 0},  {9, 39, 24, 2, 3},
    {11, 30, 24, 2, 0}, {13, 25, 24, 2, 0}, {20, 9, 18, 2, 0},  {22, 12, 24, 2, 0}, {23, 12, 24, 2, 0},
    {24, 30, 24, 2, 0}, {26, 70, 24, 2, 2},
};

class SkinBitmap : public ::testing::TestWithParam<Bitmap> {};

TEST_P(SkinBitmap, DecodesAtBothScalesWithTheTableSize) {
    const Bitmap& b = GetParam();
    for (int scale : {1, 2}) {
        auto png = decode(b.id, scale);
        ASSERT_NE(png->surface, nullptr) << "bitmap " << b.id << " at " << scale << "x";
        EXPECT_EQ(png->width(), b.width * scale);
        EXPECT_EQ(png->height(), b.height * scale);
    }
}

TEST_P(SkinBitmap, EveryStateLooksDifferent) {
    const Bitmap& b = GetParam();
    auto png = decode(b.id, 1);
    ASSERT_NE(png->surface, nullptr);
    int h = b.height / b.states;
    // A different caption or a lit face: a few clearly different pixels at least.
    const int enough = 5;
    for (int i = 0; i < b.states; ++i)
        for (int j = i + 1; j < b.states; ++j)
            EXPECT_GE(differingPixels(*png, 0, i * h, *png, 0, j * h, b.width, h), enough)
                << "bitmap " << b.id << " states " << i << " and " << j;
    // In a radio group every button differs from its neighbour too (a caption each).
    for (int c = 1; c < b.columns; ++c) {
        int w = b.width / b.columns;
        EXPECT_GE(differingPixels(*png, (c - 1) * w, 0, *png, c * w, 0, w, h), enough) << "bitmap " << b.id;
    }
}

// The 2x image, averaged down by two, shows the 1x image: drawn at double resolution, not drawn
// differently or shifted.
TEST_P(SkinBitmap, TwiceTheSizeShowsTheSamePicture) {
    const Bitmap& b = GetParam();
    auto one = decode(b.id, 1), two = decode(b.id, 2);
    ASSERT_NE(one->surface, nullptr);
    ASSERT_NE(two->surface, nullptr);
    auto meanError = [&](int dx, int dy) {
        double sum = 0;
        int n = 0;
        for (int y = 1; y + 1 < b.height; ++y)
            for (int x = 1; x + 1 < b.width; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    int sx = 2 * (x + dx), sy = 2 * (y + dy);
                    double down = (two->at(sx, sy, ch) + two->at(sx + 1, sy, ch) + two->at(sx, sy + 1, ch) +
                                   two->at(sx + 1, sy + 1, ch)) / 4.0;
                    sum += std::abs(down - one->at(x, y, ch));
                    ++n;
                }
        return sum / n;
    };
    double aligned = meanError(0, 0);
    EXPECT_LT(aligned, 3.0) << "bitmap " << b.id;
    // And clearly closer than the same picture one pixel off.
    EXPECT_LT(aligned * 3, std::min(meanError(1, 0), meanError(0, 1))) << "bitmap " << b.id;
}

std::string idName(const ::testing::TestParamInfo<Bitmap>& info) { return "Id" + std::to_string(info.param.id); }

INSTANTIATE_TEST_SUITE_P(Single, SkinBitmap, ::testing::ValuesIn(kSingleImages), idName);
INSTANTIATE_TEST_SUITE_P(States, SkinBitmap, ::testing::ValuesIn(kStateImages), idName);

TEST(SkinImages, NothingForUnknownIdsOrScales) {
    EXPECT_TRUE(skinPng(2, 1).empty());
    EXPECT_TRUE(skinPng(601, 1).empty());
    EXPECT_TRUE(skinPng(-1, 2).empty());
    EXPECT_TRUE(skinPng(1, 0).empty());
    EXPECT_TRUE(skinPng(1, 3).empty());
}

// The pointer of frame n of the knob strip, found as the centroid of its near-white pixels, in
// degrees clockwise from straight up.
double pointerAngle(const Png& strip, int n, int scale) {
    const int size = 25 * scale, x0 = n / 11 * size, y0 = n % 11 * size;
    double sx = 0, sy = 0;
    int count = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (strip.at(x0 + x, y0 + y, 0) > 215 && strip.at(x0 + x, y0 + y, 1) > 215 &&
                strip.at(x0 + x, y0 + y, 2) > 215) {
                sx += x + 0.5 - size / 2.0;
                sy += y + 0.5 - size / 2.0;
                ++count;
            }
    if (count == 0) return NAN;
    return std::atan2(sx, -sy) * 180.0 / M_PI;
}

// Frame n sits at (n div 11 * 25, n mod 11 * 25) and points at -165 + 330 n / 54 degrees: the
// sweep is symmetric about straight up with the gap at the bottom.
TEST(SkinKnobStrip, FrameNPointsWhereValueNOver54Points) {
    for (int scale : {1, 2}) {
        auto strip = decode(5, scale);
        ASSERT_NE(strip->surface, nullptr);
        for (int n = 0; n < 55; ++n) {
            double expected = -165.0 + 330.0 * n / 54;
            double got = pointerAngle(*strip, n, scale);
            double off = std::remainder(got - expected, 360.0);
            EXPECT_LT(std::abs(off), 6.0) << "frame " << n << " at " << scale << "x: " << got << " degrees";
        }
    }
}

TEST(SkinKnobStrip, MinimumMiddleAndMaximumFramesDiffer) {
    auto strip = decode(5, 1);
    ASSERT_NE(strip->surface, nullptr);
    const int frames[3] = {0, 27, 54};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            int a = frames[i], b = frames[j];
            EXPECT_GT(difference(*strip, a / 11 * 25, a % 11 * 25, *strip, b / 11 * 25, b % 11 * 25, 25, 25), 4.0)
                << "frames " << a << " and " << b;
        }
}

// The knob frames leave their corners clear: the page behind a knob shows there.
TEST(SkinKnobStrip, CornersAreTransparent) {
    auto strip = decode(5, 1);
    ASSERT_NE(strip->surface, nullptr);
    for (int n : {0, 27, 54})
        for (int corner = 0; corner < 4; ++corner) {
            int x = n / 11 * 25 + (corner & 1) * 24, y = n % 11 * 25 + (corner >> 1) * 24;
            EXPECT_EQ(strip->at(x, y, 3), 0) << "frame " << n << " corner " << corner;
        }
}

}  // namespace
