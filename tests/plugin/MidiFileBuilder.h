// Builds small Standard MIDI Files byte by byte for the reader and render tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace zelka_test {

using Bytes = std::vector<std::uint8_t>;

inline void appendVarLength(Bytes& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

inline void appendBig(Bytes& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The body of one track: delta times and event bytes as given (so running status and broken
// events can be written on purpose).
struct TrackBuilder {
    Bytes body;

    TrackBuilder& event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
        appendVarLength(body, delta);
        body.insert(body.end(), bytes);
        return *this;
    }
    TrackBuilder& tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
        appendVarLength(body, delta);
        body.insert(body.end(), {0xFF, 0x51, 0x03});
        appendBig(body, microsPerQuarter, 3);
        return *this;
    }
    TrackBuilder& end(std::uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }
};

// "MTrk" with its length around a body.
inline Bytes trackChunk(const Bytes& body) {
    Bytes out = {'M', 'T', 'r', 'k'};
    appendBig(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A whole file: header, then the given track bodies.
inline Bytes midiFile(int format, std::uint16_t division, const std::vector<Bytes>& tracks) {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBig(out, static_cast<std::uint32_t>(format), 2);
    appendBig(out, static_cast<std::uint32_t>(tracks.size()), 2);
    appendBig(out, division, 2);
    for (const Bytes& body : tracks) {
        const Bytes chunk = trackChunk(body);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

inline bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace zelka_test
