// A byte block with its size: borrowed (a pointer given at construction) or owned.
#pragma once

#include <cstdint>

#include "platform/Tool.h"

class MemC_c {
public:
    // Owned block of size bytes (one more is allocated and kept zero). On allocation failure the size is 0.
    explicit MemC_c(int size);
    // Borrowed block: the caller keeps it alive.
    MemC_c(void* data, int size);
    ~MemC_c();
    MemC_c(const MemC_c&) = delete;
    MemC_c& operator=(const MemC_c&) = delete;

    int getSize() const { return size_; }
    unsigned char* data() { return data_; }
    const unsigned char* data() const { return data_; }
    bool isOwned() const { return owned_; }

    // n is clamped into 0..size; when n < size the whole block is zeroed first.
    void copyIn(const void* source, int n);
    // Pointer to 32-bit word i, or null outside the block.
    std::int32_t* wordPointer(int i);
    bool readWord(int i, std::int32_t& word) const;
    bool readUnsignedWord(int i, std::uint32_t& word) const;

private:
    unsigned char* data_ = nullptr;
    int size_ = 0;
    bool owned_ = false;
};
