// Walks the records of a chunk: 12-byte headers (tag, size in bytes with the header, index) followed
// by their payload. Records whose index word is negative are scrambled: the index is the complement
// of the stored one and the size is recovered from the stored size (unscrambleSize).
//
// The walk never reads outside the data: it ends cleanly before a record whose header does not fit,
// whose size is below 12 (a header alone) or whose size runs past the end of the data.
//
// Threads: any thread (no state beyond the walk position).
#pragma once

#include <cstdint>

#include "framework/ParaSet.h"

// One record as the reader found it.
struct ChunkRecord_c {
    std::int32_t tag = 0;
    std::int32_t size = 0;   // real size in bytes, header included
    std::int32_t index = 0;  // real index
    bool scrambled = false;
    const unsigned char* record = nullptr;  // the record's first byte (its header)
    const unsigned char* payload() const { return record + kHeaderBytes; }
    int payloadSize() const { return size - kHeaderBytes; }

    static constexpr int kHeaderBytes = 12;
};

class ChunkReader_c {
public:
    // Why the walk stopped.
    enum End { kRunning = 0, kEndOfData, kBadSize };

    ChunkReader_c(const void* data, int size);

    // The next whole record; false when the walk is over (see getEnd).
    bool next(ChunkRecord_c& record);
    End getEnd() const { return end_; }
    int getOffset() const { return offset_; }

    // The real size of a scrambled record from its stored size: x = stored XOR 0x61E9, then bits
    // 0..10 and 14..18 of x are permuted (bits 11..13 and 19..31 stay).
    static std::int32_t unscrambleSize(std::int32_t stored);
    // The four characters of a tag, first character from the most significant byte; bytes that are
    // not printable ASCII show as '?'. out holds at least 5 bytes.
    static void tagText(std::int32_t tag, char* out);

    // Little-endian 32-bit word at byte offset (the caller guarantees 4 bytes there).
    static std::int32_t wordAt(const unsigned char* bytes, int offset);
    static void putWord(unsigned char* bytes, int offset, std::int32_t value);

    static constexpr std::int32_t kProg = makeModuleId("PROG");
    static constexpr std::int32_t kFxpg = makeModuleId("FXPG");
    static constexpr std::int32_t kEcs1 = makeModuleId("ECS1");
    static constexpr std::int32_t kMid1 = makeModuleId("MID1");
    static constexpr std::int32_t kSyg1 = makeModuleId("SYG1");
    static constexpr std::int32_t kTun0 = makeModuleId("TUN0");

private:
    const unsigned char* data_;
    int size_;
    int offset_ = 0;
    End end_ = kRunning;
};
