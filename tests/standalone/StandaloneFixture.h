// Test fixture of the standalone program's tests: a private JACK server (the test is skipped when jackd
// cannot start here), a settings folder of the test's own for the program, and helpers to start the
// program and to play and record through the JACK test rig.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/standalone/StateFile.h"
#include "tests/standalone/JackServer.h"
#include "tests/standalone/JackTestRig.h"
#include "tests/standalone/ReferenceSynth.h"
#include "tests/standalone/ZelkaProcess.h"

class StandaloneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<JackServer>();
        if (!server_->running()) GTEST_SKIP() << "no JACK server for this test: " << server_->error();
        char pattern[] = "/tmp/zelka-standalone-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        folder_ = made;
    }
    void TearDown() override {
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }

    // The program's settings folder (XDG_CONFIG_HOME) and its state file there.
    std::string configHome() const { return folder_ + "/config"; }
    std::string stateFile() const { return StateFile_c::pathIn(configHome() + "/Morvane"); }

    // Starts zelka with the arguments, the test's settings folder and no display unless given.
    // program: another path to the program (a link to it); argv0: the name it sees as argv[0].
    std::unique_ptr<ZelkaProcess> startZelka(const std::vector<std::string>& args,
                                             std::map<std::string, std::string> env = {},
                                             const std::string& program = ZELKA_STANDALONE_PATH,
                                             const std::string& argv0 = "") {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        env.emplace("XDG_CONFIG_HOME", configHome());
        env.emplace("DISPLAY", "");
        env.emplace("NSM_URL", "");
        return std::make_unique<ZelkaProcess>(argv, env, argv0);
    }
    // Starts zelka and waits until it runs; fails the test otherwise.
    std::unique_ptr<ZelkaProcess> startRunning(const std::vector<std::string>& args,
                                               std::map<std::string, std::string> env = {}) {
        auto zelka = startZelka(args, std::move(env));
        EXPECT_TRUE(zelka->started());
        EXPECT_TRUE(zelka->waitForOutput("running as JACK client")) << zelka->output();
        return zelka;
    }
    // A new rig, connected to the program's client.
    void openRig(const std::string& client = "Zelka") {
        rig_ = std::make_unique<JackTestRig>();
        std::string error;
        ASSERT_TRUE(rig_->open(error)) << error;
        ASSERT_TRUE(rig_->connect(client, error)) << error;
    }
    JackTestRig& rig() { return *rig_; }

    // Shifts a batch's frames to recording frames.
    static JackTestRig::Batch at(std::uint32_t base, const JackTestRig::Batch& batch) {
        JackTestRig::Batch shifted = batch;
        for (JackTestRig::Event& e : shifted) e.frame += base;
        return shifted;
    }
    // The recording against the plug-in's render of the same events: the same samples.
    void expectSameAsPlugin(const ReferenceStart& start, const JackTestRig::Batch& events, std::uint32_t frames,
                            float tolerance = 1e-6f) {
        ASSERT_TRUE(rig_->gapless()) << "the recorder missed a cycle";
        const ReferenceRender reference = renderReference(start, events, static_cast<int>(rig_->sampleRate()),
                                                          static_cast<int>(rig_->bufferSize()), frames);
        const long sounds = firstSound(reference.left);
        ASSERT_GE(sounds, 0) << "the plug-in played nothing";
        EXPECT_EQ(firstSound(rig_->left()), sounds) << "the first note does not start at its frame";
        const RenderDifference d =
            compareRenders(rig_->left(), rig_->right(), reference.left, reference.right, frames, tolerance);
        EXPECT_EQ(d.firstFrame, -1) << "the audio differs from frame " << d.firstFrame << " on, by up to " << d.largest;
    }

    std::unique_ptr<JackServer> server_;
    std::string folder_;
    std::unique_ptr<JackTestRig> rig_;  // goes before the server
};
