// `zelka-host editor PLUGIN --shot FILE.png` on the fixture plug-in: the picture is written at the
// editor's size, shows the editor (not a blank area) and reflects --set (before opening) and --click.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/hosts/GuiSession.h"
#include "tests/plugin/ToolRun.h"
#include "tools/host/RgbImage.h"

namespace {

// One row of the shot table: the options added after --shot, the picture size they must give, and
// an optional pixel that must be the white marker (-1 means no check).
struct ShotCase {
    const char* name;
    const char* options;
    int width;
    int height;
    int markX = -1;  // where the fixture's white click marker must be, if anywhere
    int markY = -1;
};

class EditorToolTest : public ::testing::TestWithParam<ShotCase> {
protected:
    // Every row is skipped when the private X server did not start; the picture's name carries the
    // row's name, so rows never share a file.
    void SetUp() override {
        if (!zelka_gui::xvfbError().empty()) GTEST_SKIP() << zelka_gui::xvfbError();
        shot_ = ::testing::TempDir() + "zelka-editor-" + GetParam().name + ".png";
        // A picture left from an earlier run is removed first, so a stale file cannot pass the
        // checks.
        std::remove(shot_.c_str());
    }
    void TearDown() override { std::remove(shot_.c_str()); }

    std::string shot_;
};

TEST_P(EditorToolTest, ShotShowsTheEditorAtItsSize) {
    const ShotCase& row = GetParam();
    // Both paths are wrapped in single quotes for the command line; the row's options go last, so
    // the plain row adds only a trailing space.
    const ToolRun run = runTool(std::string("editor '") + ZELKA_GUI_FIXTURE_PATH + "' --shot '" + shot_ + "' " + row.options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    RgbImage_c image;
    std::string error;
    ASSERT_TRUE(image.readPng(shot_, error)) << error;
    EXPECT_EQ(image.width(), row.width);
    EXPECT_EQ(image.height(), row.height);
    // Three or more colours rule out a one-colour fill.
    EXPECT_GE(image.distinctColours(), 3) << "a blank or half-drawn editor";
    if (row.markX >= 0) {
        EXPECT_EQ(image.at(row.markX, row.markY), 0xffffffu) << "the click did not land at " << row.markX << "," << row.markY;
    }
}

// The large row sets the fixture's parameter 0 to 1 before opening, which doubles its editor from
// 320 x 180 to 640 x 360.
INSTANTIATE_TEST_SUITE_P(Options, EditorToolTest,
                         ::testing::Values(ShotCase{"plain", "", 320, 180},
                                           ShotCase{"ardour", "--host ardour", 320, 180},
                                           ShotCase{"reaper", "--host reaper", 320, 180},
                                           ShotCase{"large", "--set 0=1", 640, 360},
                                           ShotCase{"click", "--click 100,50", 320, 180, 100, 50}),
                         [](const ::testing::TestParamInfo<ShotCase>& info) { return std::string(info.param.name); });

// cubase is not a known mode: the tool must exit with 1 and list the modes it accepts.
TEST(EditorTool, RefusesAnUnknownHostMode) {
    const ToolRun run = runTool(std::string("editor '") + ZELKA_GUI_FIXTURE_PATH + "' --host cubase --seconds 0");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("ardour|reaper|juce|bitwig|noidle|plain"), std::string::npos) << run.output;
}

}  // namespace
