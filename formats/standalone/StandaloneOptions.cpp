/*
 * Turns the program's command line into the fields of StandaloneOptions_c and supplies the --help
 * text. parse walks argv once from left to right. Each option either sets a flag or takes a value,
 * given inline as --option=value or as the following word. The first word it cannot take stops the
 * walk with a plain-sentence error, and a repeated option overwrites the earlier value.
 */
#include "formats/standalone/StandaloneOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// "--name=value" gives value for "--name"; null when arg is not that option.
const char* inlineValue(const char* arg, const char* option) {
    // The prefix test alone would accept "--namex", so an '=' must follow it: "--name=Synth" gives
    // "Synth", while "--names" gives null.
    const std::size_t n = std::strlen(option);
    if (std::strncmp(arg, option, n) != 0 || arg[n] != '=') return nullptr;
    return arg + n + 1;
}

// Accepts only a whole decimal number from 0 to 127: "12" sets 12, while "12x" (end stops at 'x'),
// "128", "-1" and "" return false and leave program as it was.
bool parseProgram(const char* text, int& program) {
    if (text == nullptr || *text == 0) return false;
    // errno is cleared first because strtol sets it only on a range error, so a stale value would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || value < 0 || value > 127) return false;
    program = static_cast<int>(value);
    return true;
}

}  // namespace

bool StandaloneOptions_c::parse(int argc, const char* const* argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The value of an option: "--option=value" or the next word.
        auto valueOf = [&](const char* option, std::string& value) -> bool {
            // i is captured by reference, so taking the next word moves the loop past it: "--fxp
            // a.fxp" consumes both words. That word is taken even when it starts with '-'.
            if (const char* v = inlineValue(arg, option)) {
                value = v;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error = std::string(option) + " needs a value";
                return false;
            }
            // An empty value, as from "--name=", gets the same message as a missing one.
            if (value.empty()) {
                error = std::string(option) + " needs a value";
                return false;
            }
            return true;
        };
        if (std::strcmp(arg, "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(arg, "--connect") == 0) {
            connect = true;
            // An optional name: the next word, unless it is an option.
            if (i + 1 < argc && argv[i + 1][0] != '-') connectName = argv[++i];
        } else if (const char* v = inlineValue(arg, "--connect")) {
            // The inline form always sets the name, even to an empty one with "--connect=".
            connect = true;
            connectName = v;
        } else if (std::strcmp(arg, "--fxp") == 0 || inlineValue(arg, "--fxp")) {
            if (!valueOf("--fxp", fxpPath)) return false;
        } else if (std::strcmp(arg, "--program") == 0 || inlineValue(arg, "--program")) {
            std::string text;
            if (!valueOf("--program", text)) return false;
            if (!parseProgram(text.c_str(), program)) {
                error = "--program takes a program number from 0 to 127, not \"" + text + "\"";
                return false;
            }
        } else if (std::strcmp(arg, "--name") == 0 || inlineValue(arg, "--name")) {
            if (!valueOf("--name", clientName)) return false;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // --help and --version only set flags and the walk goes on, so an unknown word after
            // them still makes parse fail.
            help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            version = true;
        } else {
            error = std::string("unknown option \"") + arg + "\" (zelka --help lists the options)";
            return false;
        }
    }
    return true;
}

std::string StandaloneOptions_c::usage() {
    return "Usage: zelka [options]\n"
           "Zelka Free as a program of its own: a JACK client (JACK or PipeWire) with the panel in a window.\n"
           "\n"
           "  --headless         no window; everything else the same\n"
           "  --connect [NAME]   connect the outputs to the system's playback ports and every MIDI source,\n"
           "                     or only the MIDI sources whose names contain NAME (JACK and ALSA)\n"
           "  --program N        choose program N of the bank at start (0 is the first)\n"
           "  --fxp FILE         load a Zelka preset file (.fxp) at start, after the program\n"
           "  --name CLIENT      the JACK and ALSA client name (default: Zelka), with a state of its own\n"
           "  --version          print the version and quit\n"
           "  --help             print this help and quit\n"
           "\n"
           "The last sound, program and bank are kept in ~/.config/Morvane/zelka-standalone.fxb (or in the\n"
           "session's folder under a session manager) and come back at the next start.\n";
}
