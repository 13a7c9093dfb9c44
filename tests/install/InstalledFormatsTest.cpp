// The installed copies of the CLAP and LV2 plug-ins, loaded by our own CLAP and LV2 test hosts (the
// VST 2.4 copy is loaded by zelka-host in install-test.sh). install-test.sh runs this program after an
// install, with the environment naming what to load:
//   ZELKA_INSTALLED_CLAP  the installed Zelka.clap
//   ZELKA_INSTALLED_LV2   the folder holding the installed Zelka.lv2
//   ZELKA_INSTALLED_BANK  the "Zelka 3 Banks" folder the installed copy must find
// Each plays a chord on "01 Round Bass" and checks that it sounds and that the program came from that
// bank: the plug-in's state names the program's file inside it. A test whose variable is not set is
// skipped.
#include <gtest/gtest.h>

#include <lilv/lilv.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/clap/ClapTestHost.h"
#include "tests/lv2/Lv2TestHost.h"

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The path of a factory program in the bank the installed copy must use.
std::string programFile(const std::string& name) { return env("ZELKA_INSTALLED_BANK") + "/ZelkaFREE/" + name + ".fxp"; }

bool contains(const std::vector<unsigned char>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

// ---- CLAP

class InstalledClap : public ::testing::Test {
protected:
    void SetUp() override {
        path = env("ZELKA_INSTALLED_CLAP");
        if (path.empty()) GTEST_SKIP() << "ZELKA_INSTALLED_CLAP is not set";
        ASSERT_NE(clap_test::ClapLibrary_c::entry(path), nullptr) << path << ": " << clap_test::ClapLibrary_c::error();
        ASSERT_TRUE(host.create());
        ASSERT_TRUE(host.activate(44100.0, 512));
    }
    void TearDown() override {
        if (!path.empty()) host.destroy();
    }
    std::vector<unsigned char> state() {
        const auto* ext = host.extension<clap::PluginState>(clap::kExtState);
        clap_test::MemoryStream_c stream(4096);
        if (ext == nullptr || !ext->save(host.plugin(), stream.output())) return {};
        return stream.bytes;
    }
    float playChord() {
        clap_test::EventList_c notes;
        for (int key : {48, 55, 60}) notes.add(clap_test::EventList_c::note(clap::kEventNoteOn, 0, key, 0.8));
        std::vector<float> left, right, all;
        const clap_test::EventList_c none;
        for (int block = 0; block < 40; ++block) {
            host.process(512, block == 0 ? notes : none, left, right);
            all.insert(all.end(), left.begin(), left.end());
            all.insert(all.end(), right.begin(), right.end());
        }
        return peak(all);
    }

    std::string path;
    clap_test::ClapTestHost_c host;
};

TEST_F(InstalledClap, PlaysRoundBassFromTheInstalledBank) {
    const auto* presets = host.extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
    ASSERT_NE(presets, nullptr);
    // Loaded by its name: only a bank that has it knows the name.
    ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "01 Round Bass"));
    EXPECT_GT(playChord(), 0.05f);
    EXPECT_TRUE(contains(state(), programFile("01 Round Bass"))) << "the state does not name " << programFile("01 Round Bass");
}

// ---- LV2

class InstalledLv2 : public ::testing::Test {
protected:
    void SetUp() override {
        if (env("ZELKA_INSTALLED_LV2").empty()) GTEST_SKIP() << "ZELKA_INSTALLED_LV2 is not set";
        lv2test::World_c& world = lv2test::World_c::get();
        ASSERT_NE(world.plugin(), nullptr) << "no urn:morvane:zelka in " << env("ZELKA_INSTALLED_LV2");
        // The bundle loaded is the installed one (not another copy on LV2_PATH).
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(world.plugin())), nullptr);
        const std::string loaded = bundle != nullptr ? bundle : "";
        lilv_free(bundle);
        EXPECT_EQ(loaded, env("ZELKA_INSTALLED_LV2") + "/Zelka.lv2/");
    }
};

TEST_F(InstalledLv2, PlaysRoundBassFromTheInstalledBank) {
    lv2test::Instance_c lv2;
    ASSERT_TRUE(lv2.ok());
    lv2.activate();
    const lv2test::Render_c render = lv2.render(lv2test::chord({48, 55, 60}, 100, 15000), 20000, 256);
    EXPECT_GT(render.peak(), 0.05f);
    EXPECT_TRUE(contains(lv2.rawState(), programFile("01 Round Bass"))) << "the state does not name "
                                                                        << programFile("01 Round Bass");
    lv2.deactivate();
}

TEST_F(InstalledLv2, PresetsNameTheProgramsOfTheInstalledBank) {
    lv2test::World_c& world = lv2test::World_c::get();
    const std::vector<std::string> uris = world.presetUris();
    ASSERT_EQ(uris.size(), 56u);
    lv2test::Instance_c lv2;
    ASSERT_TRUE(lv2.ok());
    lv2.activate();
    // Each preset as a host applies it: its state names the program's file in the bank in use,
    // wherever the bundle's presets were written.
    const struct {
        const char* uri;
        const char* program;
    } cases[] = {{"urn:morvane:zelka:preset:17", "17 Warm Pad"}, {"urn:morvane:zelka:preset:01", "01 Round Bass"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(lv2.applyPreset(c.uri)) << c.uri;
        lv2.run(256);
        EXPECT_TRUE(contains(lv2.rawState(), programFile(c.program))) << c.uri << ": the state does not name "
                                                                      << programFile(c.program);
    }
    const lv2test::Render_c render = lv2.render(lv2test::chord({48, 55, 60}, 100, 15000), 20000, 256);
    EXPECT_GT(render.peak(), 0.05f);
    lv2.deactivate();
}

}  // namespace
