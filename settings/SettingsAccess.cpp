/*
 * Reads and writes named text values through SettingsStore_c::morvane(). Byte blocks are stored as
 * hexadecimal text: encodeHexText writes two upper-case digits per byte, and decodeHexText turns
 * each pair back into a byte. The hex setting functions wrap these around readSetting and
 * writeSetting.
 */
#include "settings/SettingsAccess.h"

#include <string>

#include "framework/Support.h"
#include "platform/SettingsStore.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Lower case is accepted as well: a hand-edited or foreign value in lower case must not load
    // wrong bytes. Our own writer always uses upper case.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Any character that is not a hex digit counts as 0.
    return 0;
}

}  // namespace

bool readSetting(const char* valueName, char* out, int size) {
    if (out == nullptr || size <= 0) return false;
    // out is emptied first, so a caller sees an empty text when the value is missing.
    out[0] = 0;
    std::string value;
    if (!SettingsStore_c::morvane().read(valueName, value)) return false;
    // The copy is bounded by the caller's buffer size.
    copyText(out, value.c_str(), static_cast<std::size_t>(size));
    return true;
}

bool writeSetting(const char* valueName, const char* text) {
    if (valueName == nullptr || valueName[0] == 0) return false;
    return SettingsStore_c::morvane().write(valueName, text != nullptr ? std::string(text) : std::string());
}

void writeSettingIfAbsent(const char* valueName, const char* text) {
    char existing[319];
    // A value counts as present when reading it succeeds, even if it is empty.
    if (!readSetting(valueName, existing, static_cast<int>(sizeof existing))) writeSetting(valueName, text);
}

void decodeHexText(const char* text, std::size_t length, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (text == nullptr) return;
    // Each byte comes from two characters, so an odd trailing character is ignored; "1F" gives 31.
    const std::size_t count = length / 2;
    bytes.reserve(count + 2);
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(hexDigit(text[2 * i]) * 16 + hexDigit(text[2 * i + 1])));
    }
}

void encodeHexText(const void* bytes, int length, std::vector<char>& text) {
    static const char digits[] = "0123456789ABCDEF";
    text.clear();
    const int n = (bytes != nullptr && length > 0) ? length : 0;
    text.reserve(static_cast<std::size_t>(n) * 2 + 1);
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    for (int i = 0; i < n; ++i) {
        // The high nibble comes first: 0xA5 becomes "A5". The trailing 0 makes the vector usable
        // as a C string.
        text.push_back(digits[b[i] >> 4]);
        text.push_back(digits[b[i] & 15]);
    }
    text.push_back(0);
}

bool readHexSetting(const char* valueName, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // The buffer holds kMaxHexSettingChars characters plus the terminator, so a longer stored
    // value is cut to that size before decoding.
    std::vector<char> text(static_cast<std::size_t>(kMaxHexSettingChars) + 1);
    if (!readSetting(valueName, text.data(), static_cast<int>(text.size()))) return false;
    decodeHexText(text.data(), std::char_traits<char>::length(text.data()), bytes);
    return true;
}

bool writeHexSetting(const char* valueName, const void* bytes, int length) {
    std::vector<char> text;
    encodeHexText(bytes, length, text);
    return writeSetting(valueName, text.data());
}
