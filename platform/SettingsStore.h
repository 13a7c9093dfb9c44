// The per-user settings store: named text values kept in one file per key.
//
// The key "Software\Morvane" lives in $XDG_CONFIG_HOME/Morvane/settings.conf (XDG_CONFIG_HOME
// defaults to ~/.config). When the user file lacks a value, the same file under each folder of
// $XDG_CONFIG_DIRS (default /etc/xdg) is read as the machine-wide fallback. Both variables are
// read again at every call, so tests can point the store at a folder of their own.
//
// File format: UTF-8 text, one "name=value" per line; '#' starts a comment line. Inside names and
// values a backslash escapes: "\\" backslash, "\n" newline, "\r" carriage return, "\0" a zero byte,
// and in names "\=" an equals sign. Value names match without regard to ASCII case.
//
// Writing reads the file and, unless it already holds that value, changes the one value and replaces
// the file atomically (a temporary file in the same folder, fsync, rename) while holding a process
// mutex and an flock on settings.conf.lock, so two instances in one process and several processes
// never lose each other's values. A file that cannot be parsed is never read as garbage and never silently lost:
// its readable lines still count, and before it is replaced a copy is kept as
// settings.conf.bad-<seconds since 1970>.
//
// Threads: any thread except the audio thread (every call does file I/O).
#pragma once

#include <string>
#include <vector>

class SettingsStore_c {
public:
    // The store of one registry-style key such as "Software\Morvane" (the last part names the folder).
    explicit SettingsStore_c(const char* key = "Software\\Morvane");
    // A store on explicit files (tests): the user file and the fallback files in order.
    SettingsStore_c(std::string userFile, std::vector<std::string> systemFiles);

    // Reads the value from the user file, then from the fallback files. False when no file has it.
    bool read(const char* name, std::string& value) const;
    // Reads the value from the user file only.
    bool readUser(const char* name, std::string& value) const;
    // Stores the value in the user file (creating folder and file). False on any failure.
    bool write(const char* name, const std::string& value) const;
    // Removes the value from the user file. False on failure; true when it was not there.
    bool remove(const char* name) const;

    // The files the store uses now (after the environment is read).
    std::string userFile() const;
    std::vector<std::string> systemFiles() const;

    // The process-wide store of "Software\Morvane".
    static SettingsStore_c& morvane();

    // Format helpers, public for tests and the fuzzer.
    struct Entry {
        std::string name;
        std::string value;
    };
    // Parses file text; returns false when any line is damaged (the readable entries are still given).
    static bool parse(const std::string& text, std::vector<Entry>& entries);
    static std::string format(const std::vector<Entry>& entries);

private:
    bool change(const char* name, const std::string* value) const;

    std::string folderName_;  // e.g. "Morvane"
    bool explicitFiles_ = false;
    std::string userFile_;
    std::vector<std::string> systemFiles_;
};
