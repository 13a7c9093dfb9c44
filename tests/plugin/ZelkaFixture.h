// Loads the built plug-in through our host, as a host application would.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

// Lets test failures name the load result.
inline std::ostream& operator<<(std::ostream& out, LoadStatus status) { return out << loadStatusText(status); }

namespace zelka_test {

// The anti-denormal pattern every output block starts from: even frames -1e-7, odd frames +1e-7.
inline float patternAt(int frame) { return (frame % 2 == 0) ? -1e-7f : 1e-7f; }

// Index of the first frame in [from, to) that differs from the pattern, or -1.
inline int firstNonPattern(const float* samples, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (samples[i] != patternAt(i)) return i;
    }
    return -1;
}

inline float peak(const float* samples, int frames) {
    float p = 0.0f;
    for (int i = 0; i < frames; ++i) p = std::fmax(p, std::fabs(samples[i]));
    return p;
}

// One host with one instance of the plug-in. Configure host() before calling load().
class ZelkaInstance_c {
public:
    ZelkaInstance_c() : plugin_(std::make_unique<LoadedPlugin_c>(host_)) {}

    VstHost_c& host() { return host_; }
    LoadedPlugin_c& plugin() { return *plugin_; }
    vst::AEffect* effect() { return plugin_->effect(); }

    LoadStatus load() { return plugin_->load(ZELKA_PLUGIN_PATH); }

    // effOpen, sample rate (when rate > 0), block size, resume; buffers for maxFrames.
    void start(float rate = 44100.0f, int maxFrames = 512) {
        plugin_->open();
        if (rate > 0.0f) plugin_->setSampleRate(rate);
        plugin_->setBlockSize(maxFrames);
        plugin_->resume();
        plugin_->prepareAudio(maxFrames);
    }

private:
    VstHost_c host_;
    std::unique_ptr<LoadedPlugin_c> plugin_;
};

// Fixture with one instance; tests that need the plug-in loaded call loadOrFail() first.
class ZelkaTest : public ::testing::Test {
protected:
    ZelkaInstance_c zelka;

    // Loads the plug-in; false (with a failure recorded) when that does not work.
    bool loadOrFail() {
        const LoadStatus status = zelka.load();
        EXPECT_EQ(status, LoadStatus::Ok) << zelka.plugin().error();
        return status == LoadStatus::Ok;
    }
};

}  // namespace zelka_test
