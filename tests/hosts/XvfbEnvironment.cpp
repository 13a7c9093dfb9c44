// One private X server for the whole test program, started before the first test.
#include <gtest/gtest.h>

#include "tests/common/XvfbSession.h"
#include "tests/hosts/GuiSession.h"

namespace {

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        session_ = std::make_unique<XvfbSession>();
        zelka_gui::xvfbError() = session_->running() ? "" : session_->error();
    }
    void TearDown() override { session_.reset(); }

private:
    std::unique_ptr<XvfbSession> session_;
};

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace
