// Drawing without an X server: dirty rectangles, bitmap decoding and exact bitmap copies at 100%
// and 200%, backgrounds under controls, text, and the zoom.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "editor/gui/BackBuffer.h"
#include "editor/gui/CBitmap.h"
#include "editor/gui/CControl.h"
#include "editor/gui/CFrame.h"
#include "tests/common/ImageCompare.h"
#include "tests/gui/GuiTestSupport.h"

using namespace gui;
using guitest::ProbeView;

namespace {

// Encodes a w by h test pattern as PNG (RGBA if alpha, else RGB, 8 bits) and, with with2x, a
// second pattern at twice the size; with2x false leaves png2 empty, so the bitmap gets only its 1x
// image.
std::shared_ptr<CBitmap> patternBitmap(int w, int h, bool alpha, int seed = 0, bool with2x = false) {
    const auto png1 = guitest::encodePng(guitest::pattern(w, h, alpha, seed), w, h,
                                         alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, 8);
    std::vector<std::uint8_t> png2;
    // The 2x image uses seed + 101, so its pattern is not the 1x one scaled up, and a comparison
    // against imageFor(scale) can only pass when the frame drew the image made for its own scale.
    if (with2x)
        png2 = guitest::encodePng(guitest::pattern(2 * w, 2 * h, alpha, seed + 101), 2 * w, 2 * h,
                                  alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, 8);
    return CBitmap::fromPng(png1, png2);
}

// Draws a bitmap's sub-rectangle where it is told.
class BitmapView : public CView {
public:
    // The bitmap is held by shared_ptr so one bitmap can be added to a new frame on each pass of a
    // loop; source_ is the top-left of the sub-rectangle in logical pixels, and the view's own
    // rectangle gives the size copied.
    BitmapView(const CRect& r, std::shared_ptr<CBitmap> b, CPoint source) : CView(r), bitmap_(std::move(b)), source_(source) {}
    void draw(CDrawContext& context) override { context.drawBitmap(*bitmap_, getViewSize(), source_); }

private:
    std::shared_ptr<CBitmap> bitmap_;
    CPoint source_;
};

// Draws its string in one fixed light colour inside its rectangle, with the given alignment and
// font size.
class TextView : public CView {
public:
    TextView(const CRect& r, std::string text, HoriAlign align = HoriAlign::Center, double size = 11)
        : CView(r), text_(std::move(text)), align_(align), size_(size) {}
    void draw(CDrawContext& context) override {
        context.drawString(text_, getViewSize(), size_, CColor{204, 219, 237, 255}, align_);
    }
    void setText(std::string t) {
        text_ = std::move(t);
        invalid();
    }

private:
    std::string text_;
    HoriAlign align_;
    double size_;
};

// The columns in which a rectangle of the image holds anything but black.
std::pair<int, int> inkColumns(cairo_surface_t* s, const PixelRect& r) {
    int first = -1, last = -1;
    for (int x = r.x; x < r.x + r.width; ++x)
        for (int y = r.y; y < r.y + r.height; ++y)
            if (guitest::rgb(s, x, y) != 0) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Counts every non-black pixel of the whole surface; tests use zero to mean nothing was drawn on
// the black frame.
int inkPixels(cairo_surface_t* s) {
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) n += guitest::rgb(s, x, y) != 0;
    return n;
}

}  // namespace

TEST(BackBuffer, DirtyRectanglesMergeWhenTheyOverlapAndStayApartOtherwise) {
    BackBuffer_c buffer(100, 100, 1);
    // Empties the dirty list so the checks below start from nothing.
    buffer.takeDirty();
    buffer.invalidate(CRect(10, 10, 20, 20));
    buffer.invalidate(CRect(50, 50, 60, 60));
    buffer.invalidate(CRect(12, 12, 15, 15));  // inside the first
    EXPECT_EQ(buffer.dirty(), (std::vector<CRect>{CRect(10, 10, 20, 20), CRect(50, 50, 60, 60)}));
    // Overlaps both boxes, so they become their union: left and top 10 from the first, right and
    // bottom 60 from the second.
    buffer.invalidate(CRect(18, 18, 52.5, 51));  // touches both: one box
    EXPECT_EQ(buffer.dirty(), (std::vector<CRect>{CRect(10, 10, 60, 60)}));
    buffer.takeDirty();
    // Left -5 clips to 0, top 95.5 rounds down to 95, right 3.2 rounds up to 4 and bottom 130
    // clips to the buffer's 100.
    buffer.invalidate(CRect(-5, 95.5, 3.2, 130));  // rounded out and clipped
    EXPECT_EQ(buffer.dirty(), (std::vector<CRect>{CRect(0, 95, 4, 100)}));
    buffer.takeDirty();
    // Seventeen separate 2 by 2 boxes at 0, 5, ..., 80 collapse into their bounding box, 0 to 80 +
    // 2 = 82.
    for (int i = 0; i < 17; ++i) buffer.invalidate(CRect::make(i * 5, i * 5, 2, 2));  // too many: one box
    EXPECT_EQ(buffer.dirty(), (std::vector<CRect>{CRect(0, 0, 82, 82)}));
    // Rounds outwards: left 0.5 becomes 0 and bottom 10.25 becomes 11, giving x 0, y 1, width 10,
    // height 10.
    EXPECT_EQ(buffer.toPixels(CRect(0.5, 1, 10, 10.25)), (PixelRect{0, 1, 10, 10}));
}

TEST(Drawing, AChangedViewRepaintsOnlyItsAreaAndAnUnchangedFrameNothing) {
    CFrame frame(CRect(0, 0, 200, 100));
    auto* a = frame.add<ProbeView>(CRect(10, 10, 60, 60), CColor{200, 0, 0, 255});
    auto* b = frame.add<ProbeView>(CRect(100, 10, 150, 60), CColor{0, 200, 0, 255});
    cairo_surface_t* s = frame.render();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    const auto before = guitest::snapshot(s);

    // A render with no dirty area must call no draw and leave every byte of the surface as it was.
    frame.render();  // nothing changed: nothing drawn, nothing touched
    EXPECT_EQ(a->draws + b->draws, 2);
    EXPECT_EQ(guitest::snapshot(s), before);
    const auto paintedBefore = frame.stats().paintedRects;

    a->setColour(CColor{0, 0, 200, 255});
    frame.render();
    EXPECT_EQ(a->draws, 2);
    EXPECT_EQ(b->draws, 1);
    // Only one rectangle is painted for the one changed view.
    EXPECT_EQ(frame.stats().paintedRects, paintedBefore + 1);
    const auto after = guitest::snapshot(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Every pixel outside a's 50 by 50 area must be byte-equal to before; the offset is row times
    // stride plus 4 bytes per pixel.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inA = x >= 10 && x < 60 && y >= 10 && y < 60;
            const std::size_t i = static_cast<std::size_t>(y) * stride + 4 * x;
            if (!inA) {
                ASSERT_EQ(std::memcmp(&after[i], &before[i], 4), 0) << x << "," << y;
            }
        }
    // Colours read back as 0xRRGGBB, so blue 200 is 0x0000c8.
    EXPECT_EQ(guitest::rgb(s, 30, 30), 0x0000c8u);
}

TEST(Drawing, ControlsRedrawOnlyWhenTheirDrawnStateChanges) {
    // A control drawing a strip of 5 frames: values inside one frame draw the same picture.
    struct Strip : CControl {
        using CControl::CControl;
        int draws = 0;
        void draw(CDrawContext& c) override {
            ++draws;
            c.fillRect(getViewSize(), CColor{static_cast<std::uint8_t>(50 * frame()), 0, 0, 255});
        }
        // Maps the value 0 to 1 onto frames 0 to 4: 0.1 gives 0.401, frame 0; 0.3 gives 1.201,
        // frame 1; the 0.001 keeps a product a hair under a whole number from truncating to the
        // frame below.
        int frame() const { return static_cast<int>(4 * getValue() + 0.001); }
        // Returning the frame number means only a value change that moves to another frame marks
        // the control dirty.
        std::uint64_t drawnState() const override { return static_cast<std::uint64_t>(frame()); }
    };
    CFrame frame(CRect(0, 0, 50, 50));
    auto* strip = frame.add<Strip>(CRect(0, 0, 20, 20));
    frame.render();
    strip->setValue(0.1f);  // still frame 0
    EXPECT_FALSE(frame.backBuffer().hasDirty());
    strip->setValue(0.3f);  // frame 1
    EXPECT_TRUE(strip->isDirty());
    frame.render();
    EXPECT_EQ(strip->draws, 2);
    EXPECT_FALSE(strip->isDirty());
    // The same value again: nothing to repaint.
    strip->setValue(0.3f);
    EXPECT_FALSE(frame.backBuffer().hasDirty());
}

struct DecodeCase {
    const char* name;
    int colourType;
    int bitDepth;
    bool alpha;
};

class BitmapDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BitmapDecode, GivesPremultipliedArgbOfEveryColourTypeAndDepth) {
    const DecodeCase c = GetParam();
    const int w = 12, h = 9;
    auto rgba = guitest::pattern(w, h, c.alpha, 3);
    // Each byte, alpha included, keeps only its top three bits, so colours repeat enough to fit a
    // palette.
    if (c.colourType == PNG_COLOR_TYPE_PALETTE)  // a palette of few colours
        for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(rgba[i] & 0xe0);
    // Red is copied into green and blue so a grey encoding loses nothing the expected values rely
    // on.
    if (c.colourType == PNG_COLOR_TYPE_GRAY || c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = rgba[i + 2] = rgba[i];
    const auto png = guitest::encodePng(rgba, w, h, c.colourType, c.bitDepth);
    ASSERT_FALSE(png.empty());
    CBitmap bitmap(png);
    ASSERT_TRUE(bitmap.isValid());
    EXPECT_EQ(bitmap.getSize(), CPoint(w, h));
    int scale = 0;
    cairo_surface_t* image = bitmap.imageFor(1, scale);
    EXPECT_EQ(cairo_image_surface_get_format(image), CAIRO_FORMAT_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // Opaque types expect alpha 255, so each channel comes back unchanged.
            const unsigned a = c.alpha ? p[3] : 255;
            // Premultiplies with rounding: v 255 at alpha 128 gives (32640 + 127) / 255 = 128.
            auto pm = [a](unsigned v) { return (v * a + 127) / 255; };
            const std::uint32_t expected = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
            ASSERT_EQ(guitest::pixel(image, x, y), expected) << c.name << " at " << x << "," << y;
        }
}

// The lambda names each instance by its case, such as rgb16, so a failure shows which colour type
// broke.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, BitmapDecode,
    ::testing::Values(DecodeCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, false}, DecodeCase{"rgba8", PNG_COLOR_TYPE_RGBA, 8, true},
                      DecodeCase{"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
                      DecodeCase{"rgba16", PNG_COLOR_TYPE_RGBA, 16, true},
                      DecodeCase{"grey8", PNG_COLOR_TYPE_GRAY, 8, false},
                      DecodeCase{"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true},
                      DecodeCase{"palette8", PNG_COLOR_TYPE_PALETTE, 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bitmap, CorruptOrMissingBytesGiveAnEmptyBitmapThatDrawsNothing) {
    // Five inputs: empty, the first half of a good file, a file with every seventh byte from 40 on
    // flipped, 300 bytes of arithmetic noise, and the 8-byte signature alone.
    const auto good = guitest::encodePng(guitest::pattern(8, 8, false), 8, 8, PNG_COLOR_TYPE_RGB, 8);
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<std::uint8_t> flipped = good;
    for (std::size_t i = 40; i < flipped.size(); i += 7) flipped[i] ^= 0x5a;
    std::vector<std::uint8_t> noise(300);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::vector<std::uint8_t> header(good.begin(), good.begin() + 8);  // the signature alone
    for (const auto& bytes : {std::vector<std::uint8_t>{}, truncated, flipped, noise, header}) {
        CBitmap bitmap(bytes);
        EXPECT_FALSE(bitmap.isValid());
        EXPECT_EQ(bitmap.getWidth(), 0);
        CFrame frame(CRect(0, 0, 20, 20));
        // A second bitmap from the same bytes, shared with the view, checks that drawing an
        // invalid bitmap leaves the black frame untouched.
        auto shared = std::shared_ptr<CBitmap>(new CBitmap(bytes));
        frame.add<BitmapView>(CRect(0, 0, 20, 20), shared, CPoint());
        cairo_surface_t* s = frame.render();
        EXPECT_EQ(inkPixels(s), 0);
    }
}

TEST(Drawing, ABitmapSubRectangleIsCopiedPixelForPixelAtBothZooms) {
    auto bitmap = patternBitmap(40, 30, false, 0, true);
    const CRect dest = CRect::make(13, 21, 20, 10);
    const CPoint source(5, 7);
    for (int scale : {1, 2}) {
        CFrame frame(CRect(0, 0, 64, 48), scale);
        frame.add<BitmapView>(dest, bitmap, source);
        cairo_surface_t* s = frame.render();
        int imageScale = 0;
        cairo_surface_t* image = bitmap->imageFor(scale, imageScale);
        // At zoom 2 the bitmap must hand out its own 2x image, not the 1x one.
        ASSERT_EQ(imageScale, scale);
        // Positions and sizes are multiplied by the zoom because the comparison is in device
        // pixels.
        EXPECT_TRUE(guitest::sameArea(s, 13 * scale, 21 * scale, image, 5 * scale, 7 * scale, 20 * scale, 10 * scale))
            << "scale " << scale;
        // Nothing beside it.
        EXPECT_EQ(guitest::rgb(s, 13 * scale - 1, 21 * scale), 0u);
        // Column 33 is just right of the destination (13 + 20), on its last row (21 + 10 - 1).
        EXPECT_EQ(guitest::rgb(s, 33 * scale, 31 * scale - 1), 0u);
    }
}

TEST(Drawing, ABitmapWithoutA2xImageIsDoubledWithoutSmoothingAt200Percent) {
    auto bitmap = patternBitmap(16, 16, false);
    CFrame frame(CRect(0, 0, 16, 16), 2);
    frame.add<BitmapView>(CRect(0, 0, 16, 16), bitmap, CPoint());
    cairo_surface_t* s = frame.render();
    int k = 0;
    cairo_surface_t* image = bitmap->imageFor(2, k);
    // Without a 2x image, the 1x image comes back with scale 1, so the frame must scale it itself.
    ASSERT_EQ(k, 1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(guitest::rgb(s, x, y), guitest::rgb(image, x / 2, y / 2)) << x << "," << y;
}

TEST(Drawing, TranslucentBitmapsBlendOverWhatIsBelow) {
    std::vector<std::uint8_t> rgba = {255, 0, 0, 128};  // half-transparent red, 1 x 1
    auto bitmap = CBitmap::fromPng(guitest::encodePng(rgba, 1, 1, PNG_COLOR_TYPE_RGBA, 8));
    CFrame frame(CRect(0, 0, 4, 4));
    frame.setBackgroundColor(CColor{0, 0, 255, 255});
    frame.add<BitmapView>(CRect(1, 1, 2, 2), bitmap, CPoint());
    cairo_surface_t* s = frame.render();
    // Outside the bitmap the blue background stays as it was.
    EXPECT_EQ(guitest::rgb(s, 0, 0), 0x0000ffu);
    const std::uint32_t p = guitest::rgb(s, 1, 1);
    // Red 255 at alpha 128 over blue gives red about 128 and blue about 255 - 128 = 127; the
    // tolerance of 1 allows rounding.
    EXPECT_NEAR(static_cast<int>(p >> 16), 128, 1);
    EXPECT_NEAR(static_cast<int>(p & 0xff), 127, 1);
}

TEST(Drawing, AControlRepaintingThePageBackgroundUnderItLooksLikeThePageAlone) {
    // A translucent page background over the black frame: painting it once more under a control
    // must not darken or lighten anything.
    auto background = patternBitmap(60, 40, true, 9);
    struct Clear : CView {
        using CView::CView;
        // Painting twice: if each call blended over what was there, translucent pixels would grow
        // more opaque, and the two snapshots would differ.
        void draw(CDrawContext& c) override {
            drawParentBackground(c);
            drawParentBackground(c);
        }
    };
    auto render = [&](bool withControl) {
        CFrame frame(CRect(0, 0, 80, 60));
        auto* page = frame.add<CViewContainer>(CRect(10, 10, 70, 50));
        page->setBackground(background);
        if (withControl) page->add<Clear>(CRect(5, 5, 30, 25));
        cairo_surface_t* s = frame.render();
        return guitest::snapshot(s);
    };
    EXPECT_EQ(render(true), render(false));
}

TEST(Drawing, TextRendersTheSameBytesTwiceAndDiffersWhenTheStringDoes) {
    auto render = [](const std::string& text, int scale = 1) {
        CFrame frame(CRect(0, 0, 120, 20), scale);
        frame.add<TextView>(CRect(10, 4, 110, 16), text);
        return guitest::snapshot(frame.render());
    };
    const auto a = render("Osc 1 Pitch 0:48");
    EXPECT_EQ(a, render("Osc 1 Pitch 0:48"));
    EXPECT_NE(a, render("Osc 1 Pitch 0:49"));
    // An all-zero snapshot would mean no text was drawn at all.
    EXPECT_NE(a, std::vector<std::uint8_t>(a.size(), 0));
    // The same string must also render identically at zoom 2.
    EXPECT_EQ(render("Osc 1 Pitch 0:48", 2), render("Osc 1 Pitch 0:48", 2));
}

TEST(Drawing, TextIsAlignedAndClippedToItsRectangle) {
    CFrame frame(CRect(0, 0, 100, 60));
    frame.add<TextView>(CRect(10, 0, 90, 20), "Ab", HoriAlign::Left);
    frame.add<TextView>(CRect(10, 20, 90, 40), "Ab", HoriAlign::Center);
    frame.add<TextView>(CRect(10, 40, 90, 60), "Ab", HoriAlign::Right);
    cairo_surface_t* s = frame.render();
    const auto left = inkColumns(s, {0, 0, 100, 20});
    const auto centre = inkColumns(s, {0, 20, 100, 20});
    const auto right = inkColumns(s, {0, 40, 100, 20});
    // Left-aligned ink starts within 2 pixels of the box edge at 10; right-aligned ink ends
    // between 86 and 89, inside the box that ends before 90.
    EXPECT_GE(left.first, 10);
    EXPECT_LE(left.first, 12);
    EXPECT_LE(right.second, 89);
    EXPECT_GE(right.second, 86);
    // Centred ink has its midpoint within 2 pixels of 50, the middle of 10 to 90.
    EXPECT_NEAR((centre.first + centre.second) / 2.0, 50, 2);

    // A string too long for its box does not leave it.
    CFrame clip(CRect(0, 0, 100, 20));
    clip.add<TextView>(CRect(40, 5, 60, 15), "WWWWWWWWWWWWWW");
    cairo_surface_t* c = clip.render();
    const auto ink = inkColumns(c, {0, 0, 100, 20});
    // Fourteen W at 11 points overflow the 20-pixel box, yet ink covers exactly its columns 40 to
    // 59.
    EXPECT_EQ(ink.first, 40);
    EXPECT_EQ(ink.second, 59);
    for (int x = 0; x < 100; ++x) {
        // Rows 4 and 15 lie just above and just below the box's 5 to 15 span.
        EXPECT_EQ(guitest::rgb(c, x, 4), 0u);
        EXPECT_EQ(guitest::rgb(c, x, 15), 0u);
    }
}

TEST(Drawing, TextMeasuresInLogicalPixelsAndLatin1BytesDoNotBreakLaterDrawing) {
    EXPECT_EQ(CDrawContext::getStringWidth("", 11), 0);
    const double ii = CDrawContext::getStringWidth("ii", 11);
    const double ww = CDrawContext::getStringWidth("WW", 11);
    EXPECT_GT(ii, 0);
    // Wide letters must measure more than three times narrow ones, showing real glyph widths are
    // used.
    EXPECT_GT(ww, 3 * ii);
    EXPECT_NEAR(CDrawContext::getStringWidth("WW", 22), 2 * ww, 1e-6);  // no metric hinting
    // Latin-1 bytes become two-byte UTF-8 sequences, while text already in UTF-8 passes through
    // unchanged.
    EXPECT_EQ(toUtf8("d\xe9j\xe0"), "d\xc3\xa9j\xc3\xa0");
    EXPECT_EQ(toUtf8("d\xc3\xa9j\xc3\xa0"), "d\xc3\xa9j\xc3\xa0");

    // "\xb0" alone is not UTF-8; cairo would refuse it and stop drawing on that context.
    CFrame frame(CRect(0, 0, 60, 40));
    frame.add<TextView>(CRect(0, 0, 60, 20), "12\xb0");
    frame.add<ProbeView>(CRect(0, 20, 60, 40), CColor{0, 200, 0, 255});
    cairo_surface_t* s = frame.render();
    // The green view drawn after the bad string proves the context still draws; the ink check
    // shows the string itself was drawn too.
    EXPECT_EQ(guitest::rgb(s, 30, 30), 0x00c800u);
    EXPECT_GT(inkColumns(s, {0, 0, 60, 20}).second, inkColumns(s, {0, 0, 60, 20}).first);
}

TEST(Drawing, ZoomDoublesTheBufferAndKeepsViewsInLogicalPixels) {
    CFrame frame(CRect(0, 0, 724, 282));
    auto* v = frame.add<ProbeView>(CRect(100, 50, 125, 75), CColor{0, 0, 200, 255});
    cairo_surface_t* s = frame.render();
    EXPECT_EQ(cairo_image_surface_get_width(s), 724);
    // The frame buffer has no alpha channel.
    EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_RGB24);
    ASSERT_TRUE(frame.setZoom(2));
    s = frame.render();
    // Zoom 2 doubles the buffer, 724 by 282 to 1448 by 564, while the view keeps its logical
    // rectangle.
    EXPECT_EQ(cairo_image_surface_get_width(s), 1448);
    EXPECT_EQ(cairo_image_surface_get_height(s), 564);
    EXPECT_EQ(v->getViewSize(), CRect(100, 50, 125, 75));
    EXPECT_EQ(guitest::rgb(s, 200, 100), 0x0000c8u);
    // Logical 100 to 125 covers device columns 200 to 249; 250 and 199 fall outside.
    EXPECT_EQ(guitest::rgb(s, 249, 149), 0x0000c8u);
    EXPECT_EQ(guitest::rgb(s, 250, 150), 0u);
    EXPECT_EQ(guitest::rgb(s, 199, 100), 0u);
    // Events stay logical: a press at a logical point inside the view reaches it.
    frame.dispatch(Event::mouseDown(110.5, 60.25));
    ASSERT_EQ(v->log.size(), 1u);
    EXPECT_EQ(v->log[0].where(), CPoint(110.5, 60.25));
    // Zoom 3 is refused and the zoom stays at 2.
    EXPECT_FALSE(frame.setZoom(3));
    EXPECT_EQ(frame.getZoom(), 2);
}

TEST(Drawing, APanelLooksLikeItsGoldenImageAtBothZooms) {
    auto bitmap = patternBitmap(30, 20, true, 5, true);
    for (int scale : {1, 2}) {
        CFrame frame(CRect(0, 0, 160, 60), scale);
        auto* page = frame.add<CViewContainer>(CRect(0, 0, 160, 60));
        page->setBackgroundColor(CColor{40, 44, 52, 255});
        page->add<BitmapView>(CRect::make(4, 4, 30, 20), bitmap, CPoint());
        page->add<TextView>(CRect(40, 4, 156, 16), "Filter Cutoff 1.234 kHz", HoriAlign::Left, 11);
        page->add<TextView>(CRect(40, 20, 156, 38), "- - -", HoriAlign::Center, 12);
        page->add<TextView>(CRect(4, 40, 156, 56), "Zelka 3.1.2", HoriAlign::Right, 14);
        cairo_surface_t* s = frame.render();
        const std::string golden = std::string(ZELKA_SOURCE_DIR) + "/tests/gui/golden/panel-" +
                                   std::to_string(scale) + "x.png";
        // Any change in bitmap copying, fills or text rendering shows as a mismatch against the
        // stored image for that zoom, explained in r.message.
        const ImageCompareResult r = compareSurfaceToPng(s, golden);
        EXPECT_TRUE(r.match) << r.message;
    }
}

TEST(Drawing, AnOverlayDrawsAboveThePageWhichComesBackWhenItCloses) {
    CFrame frame(CRect(0, 0, 100, 60));
    auto* page = frame.add<ProbeView>(CRect(0, 0, 100, 60), CColor{200, 0, 0, 255});
    cairo_surface_t* s = frame.render();
    // The overlay is handed to the frame by unique_ptr, so the frame owns it.
    frame.openOverlay(std::make_unique<ProbeView>(CRect(10, 10, 30, 30), CColor{0, 0, 200, 255}));
    frame.render();
    EXPECT_EQ(guitest::rgb(s, 20, 20), 0x0000c8u);
    EXPECT_EQ(guitest::rgb(s, 40, 20), 0xc80000u);
    const int draws = page->draws;
    frame.closeOverlay();
    frame.render();
    EXPECT_EQ(guitest::rgb(s, 20, 20), 0xc80000u);
    // Closing the overlay repaints the page exactly once, bringing red back under where the
    // overlay was.
    EXPECT_EQ(page->draws, draws + 1);
}
