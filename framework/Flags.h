// A 16-bit flag word.
#pragma once

#include <cstdint>

class Flags_c {
public:
    explicit Flags_c(std::uint16_t bits = 0) : bits_(bits) {}
    void set(std::uint16_t bits) { bits_ = static_cast<std::uint16_t>(bits_ | bits); }
    // 0xFFFF - bits is the 16-bit complement of bits; clearing 0x0003 from 0x000F leaves 0x000C.
    void clear(std::uint16_t bits) { bits_ = static_cast<std::uint16_t>(bits_ & (0xFFFF - bits)); }
    bool test(std::uint16_t bits) const { return (bits_ & bits) != 0; }
    std::uint16_t bits() const { return bits_; }

private:
    std::uint16_t bits_;
};
