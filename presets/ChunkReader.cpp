/*
 * Walks a chunk record by record for ChunkFormat_c and reads and writes its little-endian words.
 * next checks each header against the bytes left, undoing the scrambling when the index word is
 * negative; end_ keeps the walk stopped once it ends.
 */
#include "presets/ChunkReader.h"

#include <cstring>

ChunkReader_c::ChunkReader_c(const void* data, int size)
    : data_(static_cast<const unsigned char*>(data)), size_(data != nullptr && size > 0 ? size : 0) {
    if (size_ == 0) end_ = kEndOfData;
}

std::int32_t ChunkReader_c::wordAt(const unsigned char* bytes, int offset) {
    std::uint32_t v = 0;
    // Byte 3 is shifted in first, so bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[offset + i];
    return static_cast<std::int32_t>(v);
}

void ChunkReader_c::putWord(unsigned char* bytes, int offset, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

bool ChunkReader_c::next(ChunkRecord_c& record) {
    if (end_ != kRunning) return false;
    if (size_ - offset_ < ChunkRecord_c::kHeaderBytes) {
        end_ = kEndOfData;
        return false;
    }
    const unsigned char* header = data_ + offset_;
    std::int32_t size = wordAt(header, 4);
    std::int32_t index = wordAt(header, 8);
    const bool scrambled = index < 0;
    if (scrambled) {
        // Complementing restores the index: a stored -3 gives 2.
        index = ~index;
        size = unscrambleSize(size);
    }
    // The check runs after unscrambling; on failure nothing is handed out and offset_ stays where
    // it was.
    if (size < ChunkRecord_c::kHeaderBytes || size > size_ - offset_) {
        end_ = kBadSize;
        return false;
    }
    record.tag = wordAt(header, 0);
    record.size = size;
    record.index = index;
    record.scrambled = scrambled;
    record.record = header;
    // Since size is at least 12, every record moves the walk forward.
    offset_ += size;
    return true;
}

std::int32_t ChunkReader_c::unscrambleSize(std::int32_t stored) {
    // result bit k = x bit kFrom[k] for the 16 permuted bits.
    static constexpr int kTo[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18};
    static constexpr int kFrom[16] = {17, 9, 4, 7, 0, 15, 1, 14, 18, 16, 5, 3, 8, 2, 6, 10};
    const std::uint32_t x = static_cast<std::uint32_t>(stored) ^ 0x61E9u;
    std::uint32_t result = x & ~0x7C7FFu;  // bits 11..13 and 19..31 stay in place
    for (int i = 0; i < 16; ++i) result |= ((x >> kFrom[i]) & 1u) << kTo[i];
    return static_cast<std::int32_t>(result);
}

void ChunkReader_c::tagText(std::int32_t tag, char* out) {
    if (out == nullptr) return;
    const auto v = static_cast<std::uint32_t>(tag);
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(v >> (24 - 8 * i));
        out[i] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    out[4] = 0;
}
