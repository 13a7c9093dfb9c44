/*
 * Compares a cairo image surface with a reference PNG pixel by pixel, after turning cairo's
 * premultiplied pixels into straight RGBA. compareSurfaceToPng either rewrites the reference when
 * ZELKA_UPDATE_GOLDEN is exactly "1", or loads the reference and checks that the sizes match. It
 * then fills an RGB24 diff surface while counting pixels whose largest channel difference exceeds
 * the tolerance. On failure it writes the actual and diff PNGs to paths built by outPath.
 * comparePngs loads the actual image from a file and sets the failure folder to that file's folder
 * before delegating.
 */
#include "tests/common/ImageCompare.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// Only the exact text "1" enables updating; "true" or "yes" do not.
bool updateRequested() {
    const char* v = std::getenv("ZELKA_UPDATE_GOLDEN");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// One pixel as straight (not premultiplied) RGBA bytes.
struct Rgba {
    // Plain ints from 0 to 255, so channel differences can be taken without unsigned wraparound.
    int r, g, b, a;
};

Rgba pixelAt(cairo_surface_t* s, int x, int y) {
    // Cairo keeps each pixel as a native-endian 32-bit word with alpha in the top byte, so copying
    // it into a uint32 lets shifts pick the channels regardless of byte order.
    const std::uint8_t* row = cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
    std::uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    // In RGB24 the top byte is unused, so alpha is taken as 255 rather than read.
    const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    const int a = opaque ? 255 : static_cast<int>(p >> 24);
    int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (a != 0 && a != 255) {  // undo the premultiplication
        // Rounds to nearest, e.g. a=128 and stored r=64 give (16320 + 64) / 128 = 128; alpha 0
        // leaves the channels as stored (zero in premultiplied data).
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
    }
    return {r, g, b, a};
}

std::string stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Names the file after the reference's stem, e.g. golden/knob.png with "-diff.png" gives
// knob-diff.png; a failure to create the folder is ignored and shows up only as an unwritten file.
std::string outPath(const ImageCompareOptions& o, const std::string& reference, const char* suffix) {
    const std::filesystem::path dir = o.failureDir.empty() ? std::filesystem::current_path() : std::filesystem::path(o.failureDir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / (stem(reference) + suffix)).string();
}

// pixelAt reads four bytes per pixel, so only these two 32-bit formats are accepted; a PNG that
// cairo could not load fails here through its error status.
bool usable(cairo_surface_t* s) {
    if (s == nullptr || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t f = cairo_image_surface_get_format(s);
    return f == CAIRO_FORMAT_ARGB32 || f == CAIRO_FORMAT_RGB24;
}

}  // namespace

ImageCompareResult compareSurfaceToPng(cairo_surface_t* actual, const std::string& referencePng,
                                       const ImageCompareOptions& options) {
    ImageCompareResult result;
    if (!usable(actual)) {
        result.message = "the actual image is not an ARGB32 or RGB24 image surface";
        return result;
    }
    // Pending drawing must reach the surface memory before pixelAt reads it directly.
    cairo_surface_flush(actual);
    if (updateRequested()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(referencePng).parent_path(), ec);
        result.updated = cairo_surface_write_to_png(actual, referencePng.c_str()) == CAIRO_STATUS_SUCCESS;
        // A successful rewrite counts as a match; a failed write is a mismatch with a message.
        result.match = result.updated;
        result.message = result.updated ? "reference updated: " + referencePng : "cannot write " + referencePng;
        return result;
    }
    cairo_surface_t* reference = cairo_image_surface_create_from_png(referencePng.c_str());
    // Called for every failure after the reference is known, so the actual image is always saved
    // for inspection; its write status is not checked.
    auto fail = [&](const std::string& why) {
        result.actualPath = outPath(options, referencePng, "-actual.png");
        cairo_surface_write_to_png(actual, result.actualPath.c_str());
        result.message = why + "; actual image: " + result.actualPath +
                         " (ZELKA_UPDATE_GOLDEN=1 rewrites the reference)";
    };
    if (!usable(reference)) {
        cairo_surface_destroy(reference);
        fail("reference " + referencePng + " missing or unreadable");
        return result;
    }
    const int w = cairo_image_surface_get_width(actual);
    const int h = cairo_image_surface_get_height(actual);
    const int rw = cairo_image_surface_get_width(reference);
    const int rh = cairo_image_surface_get_height(reference);
    if (w != rw || h != rh) {
        std::ostringstream why;
        why << "size " << w << "x" << h << " differs from the reference's " << rw << "x" << rh;
        fail(why.str());
        cairo_surface_destroy(reference);
        return result;
    }
    // Differing pixels are written red; matching ones become a faded grey from the reference.
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    std::uint8_t* diffData = cairo_image_surface_get_data(diff);
    const int diffStride = cairo_image_surface_get_stride(diff);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba p = pixelAt(actual, x, y);
            const Rgba q = pixelAt(reference, x, y);
            // A pixel's difference is its largest channel difference, so one channel off by 3 with
            // a tolerance of 2 makes the pixel differ.
            const int delta = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
            result.maxChannelDelta = std::max(result.maxChannelDelta, delta);
            std::uint32_t out;
            if (delta > options.channelTolerance) {
                ++result.differingPixels;
                out = 0xffff0000;
            } else {
                // Grey runs from 160 (black reference) to 160 + 765/12 = 223 (white), keeping the
                // reference faintly visible behind the red.
                const std::uint32_t grey = static_cast<std::uint32_t>(160 + (q.r + q.g + q.b) / 12);
                out = 0xff000000 | (grey << 16) | (grey << 8) | grey;
            }
            std::memcpy(diffData + static_cast<std::ptrdiff_t>(y) * diffStride + 4 * x, &out, 4);
        }
    }
    // Cairo must be told about direct writes to the pixel data before it encodes the surface.
    cairo_surface_mark_dirty(diff);
    // E.g. at 640x480 = 307200 pixels and the default 0.001, up to 307 differing pixels pass and
    // 308 fail.
    const double fraction = double(result.differingPixels) / (double(w) * h);
    result.match = fraction <= options.maxDifferingFraction;
    if (!result.match) {
        std::ostringstream why;
        why << result.differingPixels << " of " << (long(w) * h) << " pixels differ from " << referencePng
            << " by more than " << options.channelTolerance << " (largest difference " << result.maxChannelDelta << ")";
        fail(why.str());
        // The diff image is written only for pixel mismatches, not for a missing reference or a
        // size mismatch.
        result.diffPath = outPath(options, referencePng, "-diff.png");
        cairo_surface_write_to_png(diff, result.diffPath.c_str());
        result.message += "; diff image: " + result.diffPath;
    }
    cairo_surface_destroy(diff);
    cairo_surface_destroy(reference);
    return result;
}

ImageCompareResult comparePngs(const std::string& actualPng, const std::string& referencePng,
                               const ImageCompareOptions& options) {
    cairo_surface_t* actual = cairo_image_surface_create_from_png(actualPng.c_str());
    ImageCompareOptions o = options;
    // Failures of a file comparison land next to the actual file.
    if (o.failureDir.empty()) o.failureDir = std::filesystem::path(actualPng).parent_path().string();
    ImageCompareResult result;
    // An unreadable actual file is reported without writing any image.
    if (!usable(actual))
        result.message = "actual image " + actualPng + " missing or unreadable";
    else
        result = compareSurfaceToPng(actual, referencePng, o);
    cairo_surface_destroy(actual);
    return result;
}
