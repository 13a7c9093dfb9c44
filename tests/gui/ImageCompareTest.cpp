// The golden-image comparison the editor's picture tests use.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/common/ImageCompare.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary directory, removed in TearDown. The update variable is cleared
// both before and after each test, so update mode cannot carry over into another test.
class ImageCompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs that happen at the same time from sharing one directory.
        dir_ = fs::temp_directory_path() / ("zelka-imagecompare-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::unsetenv("ZELKA_UPDATE_GOLDEN");
    }
    void TearDown() override {
        ::unsetenv("ZELKA_UPDATE_GOLDEN");
        fs::remove_all(dir_);
    }
    // A 100 x 100 grey picture with n pixels brightened by delta.
    cairo_surface_t* picture(int n, int delta) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
        // Flushing before writing raw pixels and calling mark_dirty afterwards keeps cairo in step
        // with the direct changes.
        cairo_surface_flush(s);
        auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
        for (int i = 0; i < 100 * 100; ++i) d[i] = 0x808080;
        // 37 shares no factor with 10000, so the first n indices are all different. For n = 3 they
        // are 0, 37 and 74.
        for (int i = 0; i < n; ++i) d[i * 37 % 10000] = static_cast<std::uint32_t>(0x808080 + delta);
        cairo_surface_mark_dirty(s);
        surfaces_.push_back(s);
        return s;
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    ImageCompareOptions options() const {
        ImageCompareOptions o;
        o.failureDir = (dir_ / "failures").string();
        return o;
    }
    // Every surface a test created is destroyed here, including ones added directly by tests.
    ~ImageCompareTest() override {
        for (auto* s : surfaces_) cairo_surface_destroy(s);
    }

    fs::path dir_;
    std::vector<cairo_surface_t*> surfaces_;
};

}  // namespace

TEST_F(ImageCompareTest, ToleranceAndFractionDecide) {
    ASSERT_EQ(cairo_surface_write_to_png(picture(0, 0), path("ref.png").c_str()), CAIRO_STATUS_SUCCESS);
    struct Case {
        int pixels, delta;
        bool match;
    };
    // 0.1 % of 10000 pixels = 10 pixels may differ by more than 2.
    for (const Case c : {Case{0, 0, true}, Case{500, 2, true}, Case{10, 3, true}, Case{11, 3, false}, Case{1, 200, true}}) {
        const ImageCompareResult r = compareSurfaceToPng(picture(c.pixels, c.delta), path("ref.png"), options());
        EXPECT_EQ(r.match, c.match) << c.pixels << " pixels by " << c.delta << ": " << r.message;
        if (!c.match) {
            // Only pixels beyond the tolerance are counted.
            EXPECT_EQ(r.differingPixels, c.pixels);
            EXPECT_TRUE(fs::exists(r.diffPath)) << r.message;
            EXPECT_TRUE(fs::exists(r.actualPath)) << r.message;
            EXPECT_NE(r.message.find(r.diffPath), std::string::npos);
        }
    }
}

TEST_F(ImageCompareTest, SizeMismatchAndMissingReferenceFail) {
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 50, 100);
    surfaces_.push_back(small);
    cairo_surface_write_to_png(small, path("small.png").c_str());
    ImageCompareResult r = compareSurfaceToPng(picture(0, 0), path("small.png"), options());
    EXPECT_FALSE(r.match);
    // The message names the actual size of the surface.
    EXPECT_NE(r.message.find("100x100"), std::string::npos) << r.message;
    r = compareSurfaceToPng(picture(0, 0), path("absent.png"), options());
    EXPECT_FALSE(r.match);
    EXPECT_NE(r.message.find("missing"), std::string::npos) << r.message;
}

TEST_F(ImageCompareTest, UpdateModeWritesTheReferenceAndFilesCompareToo) {
    ::setenv("ZELKA_UPDATE_GOLDEN", "1", 1);
    // The reference goes into a subdirectory that does not exist yet. In update mode it is written
    // and reported as a match.
    ImageCompareResult r = compareSurfaceToPng(picture(30, 50), path("golden/new.png"), options());
    EXPECT_TRUE(r.match);
    EXPECT_TRUE(r.updated);
    ::unsetenv("ZELKA_UPDATE_GOLDEN");
    cairo_surface_write_to_png(picture(30, 50), path("actual.png").c_str());
    // The freshly written reference compares equal to a file of the same picture.
    EXPECT_TRUE(comparePngs(path("actual.png"), path("golden/new.png")).match);
    cairo_surface_write_to_png(picture(300, 50), path("other.png").c_str());
    r = comparePngs(path("other.png"), path("golden/new.png"));
    EXPECT_FALSE(r.match);
    // comparePngs takes no options, so the diff is written next to the failing file.
    EXPECT_EQ(fs::path(r.diffPath).parent_path(), dir_);  // next to the failing file
}
