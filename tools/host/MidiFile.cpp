/*
 * Reads a Standard MIDI File into flat lists of channel events, tempo changes and time signatures,
 * each at an absolute tick. load() reads the whole file into memory and passes it to parse().
 * parse() checks the header, walks the chunks, gives each track chunk to parseTrack() and sorts
 * the three lists by tick. Every failure goes through fail(), which stores the message and empties
 * the lists, so a false return leaves no partial song behind. Each read is bounded by a byte count
 * checked just before it.
 */
#include "tools/host/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Big-endian, like every multi-byte number in the file.
std::uint32_t readBig32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t readBig16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02X", value & 0xFFu);
    return text;
}

// Reads a variable-length quantity (at most four bytes, as the file format allows) at pos.
// False when the data ends inside it or it runs longer than four bytes.
bool readVarLength(const unsigned char* data, std::size_t size, std::size_t& pos, std::uint32_t& value) {
    // Seven bits per byte, highest first; a set top bit means another byte follows, so 0x81 0x00
    // gives 1 << 7 = 128.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= size) return false;
        const unsigned char byte = data[pos++];
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) return true;
    }
    // A fourth byte with its top bit set would make the quantity longer than four bytes, so it is
    // refused rather than read on.
    return false;
}

// Data bytes that follow a channel status byte.
int channelDataBytes(std::uint8_t status) {
    const int kind = status & 0xF0;
    // Program change and channel pressure carry one data byte; all other channel messages carry
    // two.
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExContinuation = 0xF7;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;

}  // namespace

// Only the lists are emptied here; format_ and the timing fields are reset at the start of
// parse().
bool MidiFile_c::fail(const std::string& message) {
    error_ = message;
    events_.clear();
    tempos_.clear();
    signatures_.clear();
    return false;
}

bool MidiFile_c::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open the MIDI file " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0) return fail("cannot read the MIDI file " + path);
    // Checked before the buffer is allocated, so an oversized file is refused without being read.
    if (static_cast<std::uint64_t>(length) > kMaxFileBytes) {
        return fail(path + " is too large for a MIDI file (" + std::to_string(length) + " bytes)");
    }
    in.seekg(0, std::ios::beg);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    // An empty file skips the read and reaches parse(), which refuses it as too short.
    if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        return fail("cannot read the MIDI file " + path);
    }
    return parse(bytes.data(), bytes.size());
}

bool MidiFile_c::parse(const unsigned char* data, std::size_t size) {
    error_.clear();
    events_.clear();
    tempos_.clear();
    signatures_.clear();
    format_ = 0;
    trackCount_ = 0;
    ticksPerQuarter_ = 0;
    ticksPerSecond_ = 0.0;
    endTick_ = 0;
    if (size > kMaxFileBytes) return fail("the MIDI data is too large (" + std::to_string(size) + " bytes)");

    // 14 bytes is the 8-byte chunk header plus the six bytes of fields read below.
    if (data == nullptr || size < 14 || readBig32(data) != 0x4D546864u) {  // "MThd"
        return fail("not a Standard MIDI File (no MThd header)");
    }
    const std::uint32_t headerLength = readBig32(data + 4);
    if (headerLength < 6) return fail("the MIDI header is too short (" + std::to_string(headerLength) + " bytes)");
    // size is at least 14 here, so size - 8 cannot wrap; a longer header would put the first chunk
    // past the data.
    if (headerLength > size - 8) return fail("the MIDI header is cut short");
    format_ = readBig16(data + 8);
    const int announcedTracks = readBig16(data + 10);
    const std::uint16_t division = readBig16(data + 12);
    if (format_ == 2) return fail("MIDI file format 2 (independent sequences) is not supported");
    if (format_ > 2) return fail("unknown MIDI file format " + std::to_string(format_));
    if (announcedTracks == 0) return fail("the MIDI file has no tracks");
    if ((division & 0x8000u) != 0) {
        // SMPTE timing: the high byte is minus the frame rate, the low byte the ticks per frame.
        const int framesPerSecond = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
        const int ticksPerFrame = division & 0xFF;
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) {
            return fail("the MIDI file has an unknown SMPTE frame rate (" + std::to_string(framesPerSecond) + ")");
        }
        if (ticksPerFrame == 0) return fail("the MIDI file has 0 ticks per SMPTE frame");
        // 29 is taken as 29.97 frames per second; 25 fps with 40 ticks per frame gives 1000 ticks
        // per second.
        ticksPerSecond_ = (framesPerSecond == 29 ? 29.97 : framesPerSecond) * ticksPerFrame;
    } else {
        if (division == 0) return fail("the MIDI file has 0 ticks per quarter note");
        ticksPerQuarter_ = division;
    }

    // Chunks follow the header; chunk types we do not know are skipped, as the format asks.
    std::size_t pos = 8 + headerLength;
    int track = 0;
    while (track < announcedTracks) {
        // Every chunk length is checked against the bytes left, so pos never passes size and size
        // - pos cannot wrap; fewer than 8 bytes cannot hold another chunk header.
        if (size - pos < 8) {
            return fail("the header announces " + std::to_string(announcedTracks) + " tracks but the file holds only " +
                        std::to_string(track));
        }
        const std::uint32_t chunkType = readBig32(data + pos);
        const std::uint32_t chunkLength = readBig32(data + pos + 4);
        pos += 8;
        if (chunkLength > size - pos) {
            return fail("track " + std::to_string(track + 1) + " is cut short: it announces " +
                        std::to_string(chunkLength) + " bytes but only " + std::to_string(size - pos) + " remain");
        }
        if (chunkType == 0x4D54726Bu) {  // "MTrk"
            // Only track chunks count towards the announced number; parseTrack has already called
            // fail() when it returns false.
            if (!parseTrack(data + pos, chunkLength, track)) return false;
            ++track;
        }
        pos += chunkLength;
    }
    trackCount_ = track;

    // Merge the tracks. Each track is already in tick order; a stable sort keeps track order and
    // then file order for events at the same tick (a note-off before a note-on of the same key).
    const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(events_.begin(), events_.end(), byTick);
    std::stable_sort(tempos_.begin(), tempos_.end(), byTick);
    std::stable_sort(signatures_.begin(), signatures_.end(), byTick);
    return true;
}

bool MidiFile_c::parseTrack(const unsigned char* data, std::size_t size, int track) {
    const std::string where = "track " + std::to_string(track + 1);
    // Byte offsets in messages count from the start of this track's data, not from the start of
    // the file.
    const auto at = [&](std::size_t pos) { return " at byte " + std::to_string(pos); };
    std::size_t pos = 0;
    std::uint64_t tick = 0;
    // 0 means no running status yet, since every real status byte has its top bit set.
    std::uint8_t runningStatus = 0;
    while (pos < size) {
        std::uint32_t delta = 0;
        if (!readVarLength(data, size, pos, delta)) return fail(where + ": bad or cut-off delta time" + at(pos));
        // Four-byte deltas are at most 2^28 - 1, and a 64 MiB file holds far fewer than 2^36 of
        // them, so the 64-bit tick cannot overflow.
        tick += delta;
        if (pos >= size) return fail(where + ": ends after a delta time, without an event");
        const std::size_t eventStart = pos;
        std::uint8_t status = data[pos];
        if ((status & 0x80u) != 0) {
            ++pos;
        } else if (runningStatus != 0) {
            status = runningStatus;  // running status: the data bytes follow directly
        } else {
            return fail(where + ": data byte " + hexByte(status) + " without a status byte" + at(eventStart));
        }

        // Channel messages are 0x80..0xEF; the top-bit check above has ruled out anything lower.
        if (status < 0xF0) {
            const int count = channelDataBytes(status);
            if (size - pos < static_cast<std::size_t>(count)) return fail(where + ": cut off inside an event" + at(eventStart));
            MidiFileEvent_c event;
            event.tick = tick;
            event.status = status;
            event.track = track;
            for (int i = 0; i < count; ++i) {
                const std::uint8_t value = data[pos + i];
                if ((value & 0x80u) != 0) {
                    return fail(where + ": data byte " + hexByte(value) + " has the top bit set" + at(pos + i));
                }
                (i == 0 ? event.data1 : event.data2) = value;
            }
            pos += count;
            // Only channel messages set running status.
            runningStatus = status;
            events_.push_back(event);
        } else if (status == kMetaEvent) {
            runningStatus = 0;  // meta and system exclusive events cancel running status
            if (pos >= size) return fail(where + ": cut off inside a meta event" + at(eventStart));
            const std::uint8_t type = data[pos++];
            std::uint32_t length = 0;
            // The length is checked against the bytes left before the body is touched, so an
            // oversized length cannot read past the track.
            if (!readVarLength(data, size, pos, length) || length > size - pos) {
                return fail(where + ": meta event " + hexByte(type) + " runs past the end of the track" + at(eventStart));
            }
            const unsigned char* body = data + pos;
            pos += length;
            if (type == kMetaEndOfTrack) {
                endTick_ = std::max(endTick_, tick);
                // The rest of the chunk is skipped because parse() advances by the full chunk
                // length anyway.
                return true;  // anything after the end of the track is ignored
            }
            if (type == kMetaTempo) {
                if (length != 3) return fail(where + ": tempo event of " + std::to_string(length) + " bytes" + at(eventStart));
                // Three bytes, big-endian: 0x07 0xA1 0x20 is 500000 microseconds per quarter, 120
                // beats per minute.
                const std::uint32_t micros = (std::uint32_t(body[0]) << 16) | (std::uint32_t(body[1]) << 8) | body[2];
                if (micros == 0) return fail(where + ": tempo of 0 microseconds per quarter note" + at(eventStart));
                tempos_.push_back({tick, micros});
            } else if (type == kMetaTimeSignature) {
                if (length < 2) return fail(where + ": time signature of " + std::to_string(length) + " bytes" + at(eventStart));
                // The denominator is stored as a power of two; a zero numerator or a power above 7
                // is refused, so 1 << body[1] stays within 1..128 (bytes 6 and 3 give 6/8).
                if (body[0] == 0 || body[1] > 7) {
                    return fail(where + ": time signature " + std::to_string(body[0]) + "/2^" + std::to_string(body[1]) +
                                " is not valid" + at(eventStart));
                }
                signatures_.push_back({tick, body[0], 1 << body[1]});
            }
        } else if (status == kSysEx || status == kSysExContinuation) {
            runningStatus = 0;
            std::uint32_t length = 0;
            if (!readVarLength(data, size, pos, length) || length > size - pos) {
                return fail(where + ": system exclusive event runs past the end of the track" + at(eventStart));
            }
            pos += length;  // not passed on: hosts drop system exclusive data for instruments
        } else {
            // Only 0xF1..0xFE reach here, and they are refused inside a track.
            return fail(where + ": unexpected status byte " + hexByte(status) + at(eventStart));
        }
    }
    // No end-of-track event: the track ends with its last event.
    endTick_ = std::max(endTick_, tick);
    return true;
}
