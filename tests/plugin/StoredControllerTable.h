// Test helper: the controller assignment table as the plug-in stores it under "ZelkaECS2", so that
// a test can hand an instance a table of its own through the settings store.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zelka_test {

struct Assignment {
    int cc, entry, channel;
};

// The controller table as the plug-in stores it under "ZelkaECS2": the parameter block of its "ECS2"
// module (little-endian words; enumerations as their padded entry text) in upper-case hexadecimal.
inline std::string storedTable(std::initializer_list<Assignment> assignments) {
    std::vector<std::uint32_t> w = {0x45435332u, 0, 0, 200, 0};
    auto text = [&w](const char* s, int width) {
        const int padded = (width + 1 + 3) / 4 * 4;
        std::string t(s);
        t.resize(static_cast<std::size_t>(padded), '\0');
        w.push_back(static_cast<std::uint32_t>(padded));
        for (int k = 0; k < padded; k += 4) {
            std::uint32_t word = 0;
            for (int b = 0; b < 4; ++b)
                word |= static_cast<std::uint32_t>(static_cast<unsigned char>(t[static_cast<std::size_t>(k + b)])) << (8 * b);
            w.push_back(word);
        }
    };
    text("Off      ", 9);  // "Mode"
    for (std::uint32_t v : {1u, 0u, 0u, 0u}) w.push_back(v);
    const Assignment* a = assignments.begin();
    for (int i = 0; i < 128; ++i, ++a) {
        const bool used = a < assignments.end();
        for (std::uint32_t v : {used ? static_cast<std::uint32_t>(a->cc) : 0u, used ? static_cast<std::uint32_t>(a->entry) : 0u,
                                0u, 1000u, 0u, used ? static_cast<std::uint32_t>(a->channel) : 0u, 0u})
            w.push_back(v);
        text(used ? "Normal    " : "Unused    ", 10);
        for (std::uint32_t v : {0u, 0u, 0u}) w.push_back(v);
    }
    w[1] = static_cast<std::uint32_t>(w.size() * 4);
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::uint32_t word : w)
        for (int b = 0; b < 4; ++b) {
            const unsigned byte = (word >> (8 * b)) & 0xFF;
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
    return hex;
}

}  // namespace zelka_test
