// Our host library on its own, driven by small fake plug-ins that live in this test binary.
#include <gtest/gtest.h>

#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

vst::AEffect* nullEntry(vst::HostCallback) { return nullptr; }

TEST(HostLib, NullRecordIsReported) {
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    EXPECT_EQ(plugin.attach(&nullEntry), LoadStatus::NullEffect);
    EXPECT_FALSE(plugin.loaded());
}

}  // namespace
