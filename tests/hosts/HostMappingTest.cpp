// Who maps the plug-in's window: an editor that leaves it to the host is shown by REAPER (on
// CreateNotify) and by a JUCE host (after QueryTree, only when _XEMBED_INFO says mapped), and stays
// invisible in Ardour, Bitwig and a host that maps nothing. The fixture plays that editor.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/hosts/GuiSession.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/WindowProbe.h"

namespace {

using namespace std::chrono_literals;

struct MappingCase {
    HostMode mode;
    bool xembedMapped;  // the flag in the plug-in's _XEMBED_INFO
    bool shown;         // the host maps the plug-in's window
};

class HostMappingTest : public ::testing::TestWithParam<MappingCase> {
protected:
    void SetUp() override {
        if (!zelka_gui::xvfbError().empty()) GTEST_SKIP() << zelka_gui::xvfbError();
    }
};

TEST_P(HostMappingTest, MapsAWindowLeftToItOnlyWhereThatHostDoes) {
    const MappingCase row = GetParam();
    zelka_gui::StartedPlugin_c started(ZELKA_GUI_FIXTURE_PATH);
    ASSERT_TRUE(started.loaded()) << started.error();
    started.plugin().dispatch(vst::effVendorSpecific, kFixtureConfigIndex,
                              kFixtureLeavesMapping | (row.xembedMapped ? 0 : kFixtureXembedUnmapped));
    EditorWindow_c editor(started.plugin(), HostBehaviour_c::forMode(row.mode));
    ASSERT_TRUE(editor.open()) << editor.error();
    WindowProbe_c probe;
    std::uint32_t child = 0;
    const auto mapped = [&] {
        child = probe.firstChild(editor.parentWindow());
        return child != 0 && probe.isMapped(child);
    };
    if (row.shown) {
        EXPECT_TRUE(editor.runUntil(mapped, 3s));
    } else {
        // Long enough for several idles of every host; the window must still be unmapped.
        EXPECT_FALSE(editor.runUntil(mapped, 300ms));
        EXPECT_NE(child, 0u) << "the plug-in made no window at all";
    }
    editor.close();
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostMappingTest,
                         ::testing::Values(MappingCase{HostMode::Plain, true, false},
                                           MappingCase{HostMode::Ardour, true, false},
                                           MappingCase{HostMode::Bitwig, true, false},
                                           MappingCase{HostMode::Reaper, true, true},
                                           MappingCase{HostMode::Juce, true, true},
                                           MappingCase{HostMode::Juce, false, false}),
                         [](const ::testing::TestParamInfo<MappingCase>& info) {
                             return std::string(HostBehaviour_c::name(info.param.mode)) +
                                    (info.param.xembedMapped ? "" : "XembedUnmapped");
                         });

}  // namespace
