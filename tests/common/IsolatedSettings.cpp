// Every test process gets its own empty settings folder, so no test reads or changes the settings
// of the user running the suite, and no test sees what an earlier run stored. It also arms the
// audio-thread guard: any file, settings or dialog work, or a host call other than GetTime and
// ProcessEvents, on the audio thread aborts the test program with a line that names it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TempSettingsFolder.h"

namespace {

class IsolatedSettings : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("ZELKA_AUDIO_GUARD", "abort", 1);
        folder_ = new TempSettingsFolder();
    }
    void TearDown() override {
        delete folder_;
        folder_ = nullptr;
    }

private:
    TempSettingsFolder* folder_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const isolatedSettings =
    ::testing::AddGlobalTestEnvironment(new IsolatedSettings);

}  // namespace
