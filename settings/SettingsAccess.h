// Named values under "Software\Morvane" in the per-user settings store, with the machine-wide file as
// read fallback. Used for the system settings, the controller table and the remembered folders.
// Threads: host or user-interface thread (never the audio thread: every call does file I/O).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Longest text readHexSetting takes; a longer value is cut there.
inline constexpr int kMaxHexSettingChars = 16383;

// out = "" first; then the value, cut to at most size - 1 bytes. True when a value was read.
bool readSetting(const char* valueName, char* out, int size);
// Stores the text under the name in the user's store. False on any failure.
bool writeSetting(const char* valueName, const char* text);
// Writes only when readSetting (valueName, 319 bytes) finds nothing (records default folders once).
void writeSettingIfAbsent(const char* valueName, const char* text);

// Reads hexadecimal text (at most 16383 characters) and decodes it: each pair of characters is one
// byte, high digit first; an odd last character is ignored. True when a value was read.
bool readHexSetting(const char* valueName, std::vector<std::uint8_t>& bytes);
// Every byte as two upper-case hexadecimal digits, high digit first, then writeSetting.
bool writeHexSetting(const char* valueName, const void* bytes, int length);

// The decoding and encoding on their own: digits "0".."9", "A".."F" and "a".."f"; any other
// character counts as 0.
void decodeHexText(const char* text, std::size_t length, std::vector<std::uint8_t>& bytes);
void encodeHexText(const void* bytes, int length, std::vector<char>& text);  // zero-terminated
