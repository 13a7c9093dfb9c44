// The zelka-host command line: exit codes, messages and the info report.
#include <gtest/gtest.h>

#include "tests/plugin/ToolRun.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {


// A real shared library without VST entry points: the maths library this process already uses.
std::string libraryWithoutEntryPoints() {
    // Finds the file of the loaded library that defines cos. Any failed lookup gives an empty
    // string, which the test below asserts against.
    Dl_info info{};
    void* cosine = dlsym(RTLD_DEFAULT, "cos");
    if (cosine == nullptr || dladdr(cosine, &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
}

TEST(HostTool, FailuresGiveAMessageAndTheirExitCode) {
    // The path is wrapped in single quotes so it stays one word in the argument string passed to
    // runTool.
    const std::string plugin = std::string("'") + ZELKA_PLUGIN_PATH + "'";
    const std::string noEntry = libraryWithoutEntryPoints();
    ASSERT_FALSE(noEntry.empty());
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // Exit codes by kind: 1 for command-line errors, 2 when the file is missing or cannot be
    // loaded, 3 when it has no VST entry point, and 4 when the entry returns no AEffect because
    // the host version answer is 0.
    const Case cases[] = {
        {"", 1, "usage:"},
        {"frobnicate " + plugin, 1, "unknown command"},
        {"info", 1, "info takes one argument"},
        {"--host-version", 1, "needs a value"},
        {"info /nonexistent/Zelka.so", 2, "file not found: /nonexistent/Zelka.so"},
        {"info '" + std::string(ZELKA_SOURCE_DIR) + "/tests/CMakeLists.txt'", 2, "could not be loaded"},
        {"info '" + noEntry + "'", 3, "no VST entry point"},
        {"--host-version 0 info " + plugin, 4, "null AEffect"},
    };
    // Each case must give both its exit code and its message somewhere in the combined output; a
    // failure prints the arguments and the full output.
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

TEST(HostTool, InfoReportsZelka) {
    const ToolRun run = runTool(std::string("info '") + ZELKA_PLUGIN_PATH + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Each expected line starts with a newline so it must begin a line. Parameter rows end in a
    // space, which fixes the index and name columns and nothing after them.
    const char* lines[] = {
        "\neffect name:     Zelka Free\n",
        "\nvendor:          Morvane\n",
        "\nproduct:         Zelka Free\n",
        "\nvendor version:  3120\n",
        "\nvst version:     2400\n",
        "\nunique id:       KrZf (0x4B725A66)\n",
        "\ncategory:        2 (synth)\n",
        "\nflags:           0x131 (HasEditor CanReplacing ProgramChunks IsSynth)\n",
        "\nprograms:        128\n",
        "\nparameters:      68\n",
        "\ninputs:          0\n",
        "\noutputs:         2\n",
        "\ninitial delay:   0\n",
        "\n  receiveVstMidiEvent    1\n",
        "\n  offline                -1\n",
        "\n      0  Osc 1 Wave 1 ",
        "\n     14  Filter FM-Depth ",
        "\n     67  -  ",
    };
    for (const char* line : lines) EXPECT_NE(run.output.find(line), std::string::npos) << "missing:" << line;
    // A plug-in that loads and answers normally produces no warning lines in the report.
    EXPECT_EQ(run.output.find("warning:"), std::string::npos) << run.output;
}

}  // namespace
