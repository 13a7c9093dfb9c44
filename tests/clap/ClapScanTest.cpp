// An independent check: Qtractor's headless plug-in scanner (built on the real CLAP headers, so it
// catches a mistake that our header and our test host would share) lists Zelka.clap as a synth with
// no audio input, a stereo output, a note input and every parameter. Skipped where Qtractor is not
// installed (scripts/install-deps.sh installs it with the host checks) and in sanitizer builds (the
// scanner's process has no sanitizer runtime to load the plug-in into).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string scanner() {
    if (const char* path = std::getenv("ZELKA_QTRACTOR_SCAN")) return path;
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan",
                             "/usr/lib/qtractor/qtractor_plugin_scan", "/usr/local/lib/qtractor/qtractor_plugin_scan"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string f;
    while (std::getline(s, f, '|')) out.push_back(f);
    return out;
}

TEST(ClapScan, QtractorsScannerListsTheSynth) {
#ifdef ZELKA_SANITIZED_BUILD
    GTEST_SKIP() << "a sanitizer build cannot be loaded by another program";
#endif
    const std::string scan = scanner();
    if (scan.empty()) GTEST_SKIP() << "qtractor_plugin_scan is not installed";
    const std::string command = "echo 'CLAP:" + std::string(ZELKA_CLAP_PATH) + "' | '" + scan + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        if (std::string(buffer).rfind("CLAP|", 0) == 0) line = buffer;
    }
    ::pclose(pipe);
    ASSERT_FALSE(line.empty()) << "the scanner listed nothing";
    const std::vector<std::string> f = fields(line);
    ASSERT_GE(f.size(), 6u) << line;
    EXPECT_EQ(f[1], "Zelka Free");
    EXPECT_EQ(f[2], "0:2") << "audio in:out";
    EXPECT_EQ(f[3].substr(0, 2), "1:") << "one note input";
    int in = 0, out = 0;
    ASSERT_EQ(std::sscanf(f[4].c_str(), "%d:%d", &in, &out), 2) << line;
    EXPECT_EQ(in + out, 67) << "every parameter (read-only ones count as outputs)";
    EXPECT_NE(f[5].find("GUI"), std::string::npos) << line;
}

}  // namespace
