// zelka-host: a small command-line VST 2.4 host for checking and driving plug-ins.
//
//   zelka-host [options] info PLUGIN
//
// Each command is one row of the command table below; a new command (render, bench, chunk-save,
// chunk-load, ...) is a handler and a row.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host/InfoReport.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,
    kExitCannotLoad = 2,  // missing file or refused by the loader
    kExitNoEntry = 3,     // no VSTPluginMain / main
    kExitNoEffect = 4,    // null AEffect or a record without the magic
};

struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    int (*run)(VstHost_c& host, const std::vector<std::string>& arguments);
};

int exitCodeFor(LoadStatus status) {
    switch (status) {
        case LoadStatus::Ok: return kExitOk;
        case LoadStatus::FileMissing:
        case LoadStatus::OpenFailed:
        case LoadStatus::AlreadyLoaded: return kExitCannotLoad;
        case LoadStatus::NoEntryPoint: return kExitNoEntry;
        case LoadStatus::NullEffect:
        case LoadStatus::BadMagic: return kExitNoEffect;
    }
    return kExitCannotLoad;
}

// Loads the plug-in named by the command's first argument; prints why when it fails.
int loadPlugin(LoadedPlugin_c& plugin, const std::string& path) {
    const LoadStatus status = plugin.load(path);
    if (status != LoadStatus::Ok) {
        std::fprintf(stderr, "zelka-host: %s\n", plugin.error().c_str());
        return exitCodeFor(status);
    }
    return kExitOk;
}

int runInfo(VstHost_c& host, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "zelka-host: info takes one argument, the plug-in file\n");
        return kExitUsage;
    }
    LoadedPlugin_c plugin(host);
    const int loaded = loadPlugin(plugin, arguments[0]);
    if (loaded != kExitOk) return loaded;
    InfoReport_c::write(plugin, stdout);
    std::fflush(stdout);
    plugin.unload();
    return kExitOk;
}

const Command kCommands[] = {
    {"info", "PLUGIN", "identity, flags, counts, canDo answers and every parameter", &runInfo},
};

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: zelka-host [options] COMMAND ARGUMENTS\n"
                 "commands:\n");
    for (const Command& command : kCommands) {
        std::fprintf(out, "  %-6s %-10s %s\n", command.name, command.arguments, command.summary);
    }
    std::fprintf(out,
                 "options (before the command):\n"
                 "  --product TEXT         product string the host reports (default \"zelka-host\")\n"
                 "  --vendor TEXT          vendor string the host reports\n"
                 "  --vendor-version N     vendor version the host reports\n"
                 "  --host-version N       answer to audioMasterVersion (default 2400)\n"
                 "  --supply-idle 0|1      answer to canDo \"supplyIdle\" (default 0)\n"
                 "exit status: 0 done, 1 usage, 2 file missing or not loadable, 3 no VST entry point,\n"
                 "             4 no effect (null or not a VST record)\n");
}

bool parseNumber(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    VstHost_c host;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            printUsage(stdout);
            return kExitOk;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "zelka-host: %s needs a value\n", option.c_str());
            return kExitUsage;
        }
        const char* value = argv[++i];
        long number = 0;
        if (option == "--product") {
            host.config().productString = value;
        } else if (option == "--vendor") {
            host.config().vendorString = value;
        } else if (option == "--vendor-version" && parseNumber(value, number)) {
            host.config().vendorVersion = number;
        } else if (option == "--host-version" && parseNumber(value, number)) {
            host.config().versionAnswer = number;
        } else if (option == "--supply-idle" && parseNumber(value, number)) {
            host.config().setCanDo("supplyIdle", number);
        } else {
            std::fprintf(stderr, "zelka-host: bad option %s %s\n", option.c_str(), value);
            return kExitUsage;
        }
    }
    if (i >= argc) {
        printUsage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[i];
    const std::vector<std::string> arguments(argv + i + 1, argv + argc);
    for (const Command& command : kCommands) {
        if (name == command.name) return command.run(host, arguments);
    }
    std::fprintf(stderr, "zelka-host: unknown command \"%s\"\n", name.c_str());
    printUsage(stderr);
    return kExitUsage;
}
