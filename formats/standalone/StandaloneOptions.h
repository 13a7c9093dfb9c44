// The command line of the standalone program `zelka`.
//
//   zelka [--headless] [--connect [NAME]] [--fxp FILE] [--program N] [--name CLIENT]
//
// Threads: main thread.
#pragma once

#include <string>

class StandaloneOptions_c {
public:
    bool headless = false;         // no window
    bool connect = false;          // connect the outputs and the MIDI sources at start
    std::string connectName;       // only the MIDI sources whose names contain this (any case)
    std::string fxpPath;           // a preset file loaded at start, after the program
    int program = -1;              // a program of the bank (0-based) chosen at start; -1: none
    std::string clientName = "Zelka";  // the JACK client's and the ALSA client's name
    bool help = false;
    bool version = false;

    // Reads argv[1..]; false with error set (a plain sentence) on a word it does not know or a value
    // that is missing or wrong.
    bool parse(int argc, const char* const* argv, std::string& error);

    // What --help prints.
    static std::string usage();
};
