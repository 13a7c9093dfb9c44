/*
 * Decodes PNG bytes with libpng into 8-bit RGBA rows, then copies them into premultiplied ARGB32
 * cairo surfaces. The eager constructor decodes both scales at once. The lazy one only reads the
 * sizes from the IHDR chunk and leaves decoding to image(), whose once_flags decode each scale at
 * most once, even when several threads ask together. imageFor returns the image of the wanted
 * scale and falls back to the other one.
 */
#include "editor/gui/CBitmap.h"

#include <cairo.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace gui {

namespace {

// The largest width or height accepted, both by libpng's user limits and by readPngSize.
constexpr png_uint_32 kMaxSide = 16384;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// libpng's read callback. A read past the end calls png_error, and onError then longjmps back to
// the setjmp in decodeRgba.
void readBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // Written as size - pos rather than pos + count so the check cannot overflow; pos never passes
    // size.
    if (count > r->size - r->pos) png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
}

// libpng's error handler must not return, so it jumps back to decodeRgba's setjmp. Warnings are
// ignored.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

std::uint8_t premultiply(unsigned c, unsigned a) {
    const unsigned t = c * a + 128;
    // Worked number: c = 128 and a = 128 give t = 16512, then (16512 + 64) >> 8 = 64, and 128 *
    // 128 / 255 is 64.25.
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);  // c * a / 255, rounded
}

// Decodes into rows of 8-bit RGBA. No local of this function changes between setjmp and the
// libpng calls that may jump back to it (pixels lives in the caller).
bool decodeRgba(const Reader& source, std::vector<std::uint8_t>& pixels, png_uint_32& width,
                png_uint_32& height) {
    // Bytes without the PNG signature are rejected before any libpng struct is made.
    if (source.size < 8 || png_sig_cmp(source.data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // A local copy whose pos advances; the caller's Reader is left untouched.
    Reader reader = source;
    // setjmp returns nonzero when a libpng error jumps back, and both structs are freed on that
    // path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Set before png_read_info so that an oversized image fails while its header is read.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_read_fn(png, &reader, readBytes);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    // Everything becomes 8-bit RGBA: palettes and grey expand, tRNS becomes alpha, 16 bits drop
    // to 8, images without alpha get an opaque one.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // One pass for a plain image, seven for an interlaced one. Every pass reads all rows into the
    // same buffer, and each pass fills in more pixels.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transforms each row must be exactly width * 4 bytes, or the rows read below would
    // overrun.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected layout");
    pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels.data() + static_cast<std::size_t>(y) * width * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

cairo_surface_t* CBitmap::decodePng(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return nullptr;
    std::vector<std::uint8_t> rgba;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    // An image that decodes with a zero side still yields no surface.
    if (!decodeRgba(Reader{bytes.data(), bytes.size(), 0}, rgba, width, height) || width == 0 || height == 0)
        return nullptr;
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // On failure cairo hands back an error surface rather than null, so it must still be
    // destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Flush before writing into the surface's memory directly; mark_dirty afterwards tells cairo
    // the pixels changed.
    cairo_surface_flush(s);
    std::uint8_t* out = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (png_uint_32 y = 0; y < height; ++y) {
        const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(y) * width * 4;
        // Rows are addressed by the surface's stride, which may be more than width * 4.
        auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * stride);
        for (png_uint_32 x = 0; x < width; ++x, src += 4) {
            const unsigned a = src[3];
            // ARGB32 is a native-endian 32-bit word with alpha in the top byte.
            dst[x] = (std::uint32_t(a) << 24) | (std::uint32_t(premultiply(src[0], a)) << 16) |
                     (std::uint32_t(premultiply(src[1], a)) << 8) | premultiply(src[2], a);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

CBitmap::CBitmap(std::span<const std::uint8_t> png1x, std::span<const std::uint8_t> png2x) {
    // call_once on the fresh flags marks both scales as done, so image() never decodes them again.
    std::call_once(decoded1x_, [&] { image1x_ = decodePng(png1x); });
    std::call_once(decoded2x_, [&] { image2x_ = decodePng(png2x); });
    if (image1x_ != nullptr) {
        width_ = cairo_image_surface_get_width(image1x_);
        height_ = cairo_image_surface_get_height(image1x_);
    } else if (image2x_ != nullptr) {
        // With only the 2x image, the logical size is half of it: 100 x 60 pixels give 50 x 30.
        width_ = cairo_image_surface_get_width(image2x_) / 2.0;
        height_ = cairo_image_surface_get_height(image2x_) / 2.0;
    }
}

CBitmap::CBitmap(Lazy, std::span<const std::uint8_t> png1x, std::span<const std::uint8_t> png2x)
    : png1x_(png1x), png2x_(png2x) {
    int w = 0, h = 0;
    // Only the headers are read here; the pixels wait for image().
    if (readPngSize(png1x, w, h)) {
        width_ = w;
        height_ = h;
    } else if (readPngSize(png2x, w, h)) {
        width_ = w / 2.0;
        height_ = h / 2.0;
    }
}

std::shared_ptr<CBitmap> CBitmap::fromPng(std::span<const std::uint8_t> png1x, std::span<const std::uint8_t> png2x) {
    return std::make_shared<CBitmap>(png1x, png2x);
}

std::shared_ptr<CBitmap> CBitmap::fromStaticPng(std::span<const std::uint8_t> png1x,
                                                std::span<const std::uint8_t> png2x) {
    // Built with new because the Lazy constructor is private and make_shared cannot reach it.
    return std::shared_ptr<CBitmap>(new CBitmap(Lazy{}, png1x, png2x));
}

bool CBitmap::readPngSize(std::span<const std::uint8_t> png, int& width, int& height) {
    // The signature, then the IHDR chunk: length, "IHDR", width and height (big-endian).
    if (png.size() < 24 || png_sig_cmp(png.data(), 0, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return false;
    const auto word = [&](std::size_t at) {
        return (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) | (std::uint32_t(png[at + 2]) << 8) |
               std::uint32_t(png[at + 3]);
    };
    const std::uint32_t w = word(16), h = word(20);
    // The same limits as the decoder, so a size that is accepted here is not refused later for its
    // size alone.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

cairo_surface_t* CBitmap::image(int scale) const {
    if (scale >= 2) {
        // A decode that fails still completes the once_flag, so the null result stays and is not
        // retried.
        std::call_once(decoded2x_, [this] { image2x_ = decodePng(png2x_); });
        return image2x_;
    }
    std::call_once(decoded1x_, [this] { image1x_ = decodePng(png1x_); });
    return image1x_;
}

CBitmap::~CBitmap() {
    if (image1x_ != nullptr) cairo_surface_destroy(image1x_);
    if (image2x_ != nullptr) cairo_surface_destroy(image2x_);
}

cairo_surface_t* CBitmap::imageFor(int scale, int& imageScale) const {
    // At scale 2 the 2x image comes first. The 1x image is the next choice, even at scale 2.
    if (scale >= 2 && image(2) != nullptr) {
        imageScale = 2;
        return image2x_;
    }
    if (image(1) != nullptr) {
        imageScale = 1;
        return image1x_;
    }
    // The last fallback is the 2x image at its own scale, which may be null for an empty bitmap.
    imageScale = 2;
    return image(2);
}

}  // namespace gui
