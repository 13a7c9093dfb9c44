// Presets through the host's preset-load: a factory program by its number or its name, an .fxp file of
// the factory bank; what cannot be loaded is refused and the host told why.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/clap/ClapTestHost.h"

namespace {

using clap_test::ClapTestHost_c;
using clap_test::EventList_c;
using clap_test::OutputList_c;

// Each test starts from an active instance, so every preset load here happens while the plug-in is
// active.
class ClapPresets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.create());
        ASSERT_TRUE(host.activate());
        presets = host.extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
        params = host.extension<clap::PluginParams>(clap::kExtParams);
        ASSERT_NE(presets, nullptr);
    }
    void TearDown() override {
        host.destroy();
        EXPECT_TRUE(host.strayCalls().empty()) << host.strayCalls().front();
    }
    // Reads each parameter with its entry index as its id, as the parameter tests require; a slot
    // whose read fails keeps the vector's initial 0.0.
    std::vector<double> values() {
        std::vector<double> v(params->count(host.plugin()));
        for (std::size_t i = 0; i < v.size(); ++i) params->getValue(host.plugin(), static_cast<clap::Id>(i), &v[i]);
        return v;
    }
    // Tells whether any rescan since the last call asked for values, then clears the record so the
    // next call sees only newer rescans.
    bool rescanned() {
        bool any = false;
        for (std::uint32_t flags : host.rescans) any |= (flags & clap::kParamRescanValues) != 0;
        host.rescans.clear();
        return any;
    }

    ClapTestHost_c host;
    const clap::PluginPresetLoad* presets = nullptr;
    const clap::PluginParams* params = nullptr;
};

TEST_F(ClapPresets, FactoryProgramsByNumberAndByName) {
    const std::vector<double> first = values();
    // For a factory program the location path is null and the load key alone picks it, here by
    // number.
    ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "8"));
    const std::vector<double> eighth = values();
    EXPECT_NE(eighth, first);
    EXPECT_TRUE(rescanned());
    ASSERT_EQ(host.presetsLoaded.size(), 1u);
    // The recorded load reads "|8": an empty location part, the bar, then the key.
    EXPECT_EQ(host.presetsLoaded[0], "|8");
    // The name keeps the two-digit number in front, as the program is named in the bank.
    ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "01 Round Bass"));
    EXPECT_NE(values(), eighth);
    ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "8"));
    EXPECT_EQ(values(), eighth);
    // Loaded again after an edit: the program as it is stored, not the edit.
    EventList_c edit;
    // Cutoff (id 11) is moved to 333 through flush, so reloading program 8 below shows the load
    // brings back the stored program rather than keeping the edit.
    edit.add(EventList_c::paramValue(0, 11, 333.0));
    OutputList_c out;
    host.flush(edit, out);
    ASSERT_NE(values(), eighth);
    ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "8"));
    EXPECT_EQ(values(), eighth);
    // Seven refused keys: an empty one, numbers the bank does not hold, a number with text after
    // it, and unknown names; each adds one error, so the count below is exactly 7.
    for (const char* bad : {"", "-1", "128", "100", "8x", "No Such Program", "unknown"}) {
        EXPECT_FALSE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, bad)) << bad;
    }
    EXPECT_EQ(host.presetErrors.size(), 7u);
    // A null key is checked after the count, so whether it also reports an error is left open.
    EXPECT_FALSE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, nullptr));
}

TEST_F(ClapPresets, AnFxpFileOfTheFactoryBank) {
    // Starting from program 0 makes sure the file load visibly changes the values.
    ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "0"));
    const std::vector<double> before = values();
    const std::string file = std::string(ZELKA_FACTORY_BANK) + "/17 Warm Pad.fxp";
    // A file location passes the path and a null key.
    ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationFile, file.c_str(), nullptr));
    const std::vector<double> pad = values();
    EXPECT_NE(pad, before);
    EXPECT_TRUE(rescanned());
    // The same sound as the factory program of that name.
    ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "0"));
    // Going back to program 0 first means the equality below comes from the named load, not from
    // what the file left behind.
    ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "17 Warm Pad"));
    EXPECT_EQ(values(), pad);
}

TEST_F(ClapPresets, WhatIsNotAPresetIsRefused) {
    const std::vector<double> before = values();
    const std::string junk = ::testing::TempDir() + "/junk.fxp";
    {
        // The inner scope closes the stream so the text is on disk before the plug-in reads it.
        std::ofstream out(junk, std::ios::binary);
        out << "this is not a preset file at all, not even close to one";
    }
    // A text file named .fxp, a missing file, and the bank directory itself instead of a file.
    for (const std::string& path : {junk, std::string("/nonexistent/file.fxp"), std::string(ZELKA_FACTORY_BANK)}) {
        EXPECT_FALSE(presets->fromLocation(host.plugin(), clap::kPresetLocationFile, path.c_str(), nullptr)) << path;
    }
    EXPECT_FALSE(presets->fromLocation(host.plugin(), clap::kPresetLocationFile, nullptr, nullptr));
    // 7 is not one of the location kinds the plug-in accepts.
    EXPECT_FALSE(presets->fromLocation(host.plugin(), 7, "x", "y"));
    EXPECT_EQ(values(), before);
    // At least the three paths report errors; the null path and the unknown kind may or may not.
    EXPECT_GE(host.presetErrors.size(), 3u);
    EXPECT_TRUE(host.presetsLoaded.empty());
}

}  // namespace
