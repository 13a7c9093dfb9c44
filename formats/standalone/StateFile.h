// The files of the standalone program: its state between runs and the preset files it loads.
//
// The state is the synth's bank chunk (every sound, the program and bank, MIDI learn, settings) in a
// standard VST bank file (.fxb, "FBCh": the same container a host writes, so that a plug-in host can
// load it too):
//   0 "CcnK"  4 byte size of the rest  8 "FBCh"  12 version 1  16 'KrZf'  20 plug-in version
//   24 program count  28 unused (128 bytes)  156 chunk size n  160 the chunk (n bytes)
// All fields big-endian. It is kept in the settings folder ($XDG_CONFIG_HOME/Morvane, see
// platform/SettingsStore.h) or, under a session manager, in the session's folder for this client.
// Writing replaces the file atomically (a temporary file beside it, fsync, rename): a crash leaves
// the old state or the new one, never half of one. A state that cannot be read is kept under a new
// name (".bad-<seconds since 1970>") before anything overwrites it.
//
// A preset file (.fxp, "FPCh") holds one sound (presets/FxpFile.h).
//
// Threads: main thread (file I/O).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StateFile_c {
public:
    static constexpr const char* kFileName = "zelka-standalone.fxb";
    static constexpr int kBankHeaderBytes = 160;

    // The state file in a folder: zelka-standalone.fxb for the client name "Zelka", and
    // zelka-standalone-<name>.fxb for another (so that two programs side by side keep a state each;
    // '/' and control characters of the name become '_').
    static std::string pathIn(const std::string& folder, const std::string& clientName = "Zelka");
    // The settings folder ($XDG_CONFIG_HOME/Morvane, read now).
    static std::string settingsFolder();
    // Creates the folder and its parents; false with error set.
    static bool makeFolder(const std::string& folder, std::string& error);

    // Writes the bank chunk; false with error set (plain words, with the path).
    static bool writeBank(const std::string& path, const void* chunk, int size, std::uint32_t pluginVersion,
                          int programCount, std::string& error);
    // Reads the bank chunk. False with error set (plain words, with the path) when the file cannot be
    // read or is not a state of ours; missing is set (and error too) when there is no file.
    static bool readBank(const std::string& path, std::vector<unsigned char>& chunk, bool& missing,
                         std::string& error);
    // Renames an unreadable state out of the way (".bad-<seconds>"); the new name, or "" on failure.
    static std::string keepAside(const std::string& path);

    // Reads the sound of a Zelka preset file; false with error set in plain words (a missing file, a
    // bank instead of a preset, a parameter list, another instrument's preset, a cut file).
    static bool readPreset(const std::string& path, std::vector<unsigned char>& sound, std::string& error);

    // The container's fields, for tests: the bytes of a bank file around a chunk, and the chunk of
    // such bytes (false with error set, without the path).
    static std::vector<unsigned char> bankBytes(const void* chunk, int size, std::uint32_t pluginVersion,
                                                int programCount);
    static bool parseBank(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& chunk,
                          std::string& error);
};
