// Every test process gets its own empty settings folder, so no test reads or changes the settings
// of the user running the suite, and no test sees what an earlier run stored.
#include <gtest/gtest.h>

#include "tests/common/TempSettingsFolder.h"

namespace {

class IsolatedSettings : public ::testing::Environment {
public:
    void SetUp() override { folder_ = new TempSettingsFolder(); }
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
