// zelka: the synth as a program of its own (see StandaloneApp.h). Main thread.
#include <cstdio>
#include <string>

#include "formats/standalone/StandaloneApp.h"
#include "formats/standalone/StandaloneOptions.h"
#include "shell/Zelka.h"

// Exit codes come from StandaloneApp_c, so usage errors, help, version and a normal run all report
// through the same constants.
int main(int argc, char** argv) {
    StandaloneOptions_c options;
    std::string error;
    // A parse failure prints the message to stderr and exits with the usage code before help or
    // version are looked at.
    if (!options.parse(argc, argv, error)) {
        std::fprintf(stderr, "zelka: %s\n", error.c_str());
        return StandaloneApp_c::kExitUsage;
    }
    // Help is checked before version, so a command line asking for both prints only the usage
    // text.
    if (options.help) {
        std::fputs(StandaloneOptions_c::usage().c_str(), stdout);
        return StandaloneApp_c::kExitOk;
    }
    if (options.version) {
        const SynthConfig_c config = Zelka_c::configuration();
        std::printf("zelka (%s) %s\n", config.productName, config.versionString);
        return StandaloneApp_c::kExitOk;
    }
    StandaloneApp_c app(options);
    return app.run();
}
