/*
 * Holds a byte block and its size, either allocated here (zero-filled, with one extra zero byte
 * past the size) or borrowed from the caller, and reads or points at it as 32-bit words. The word
 * accessors check the index against size / 4, so trailing bytes after the last full word are never
 * reached as a word.
 */
#include "framework/MemC.h"

#include <cstring>
#include <new>

MemC_c::MemC_c(int size) : owned_(true) {
    if (size < 0) size = 0;
    // With nothrow, a failed allocation leaves data_ null and size_ 0, so every later access
    // returns early.
    data_ = new (std::nothrow) unsigned char[static_cast<std::size_t>(size) + 1];
    if (data_ != nullptr) {
        std::memset(data_, 0, static_cast<std::size_t>(size) + 1);
        size_ = size;
    }
}

MemC_c::MemC_c(void* data, int size)
    : data_(static_cast<unsigned char*>(data)), size_(data != nullptr && size > 0 ? size : 0), owned_(false) {}

MemC_c::~MemC_c() {
    if (owned_) delete[] data_;
}

void MemC_c::copyIn(const void* source, int n) {
    if (data_ == nullptr) return;
    if (n < 0) n = 0;
    if (n > size_) n = size_;
    // Zeroing first leaves no old bytes after a short copy: with size 8 and n 3, the block holds
    // the 3 source bytes and then 5 zeros.
    if (n < size_) std::memset(data_, 0, static_cast<std::size_t>(size_));
    if (n > 0 && source != nullptr) std::memcpy(data_, source, static_cast<std::size_t>(n));
}

std::int32_t* MemC_c::wordPointer(int i) {
    if (data_ == nullptr || i < 0 || i >= size_ / 4) return nullptr;
    return reinterpret_cast<std::int32_t*>(data_ + static_cast<std::size_t>(i) * 4);
}

bool MemC_c::readWord(int i, std::int32_t& word) const {
    if (data_ == nullptr || i < 0 || i >= size_ / 4) return false;
    std::memcpy(&word, data_ + static_cast<std::size_t>(i) * 4, 4);
    return true;
}

bool MemC_c::readUnsignedWord(int i, std::uint32_t& word) const {
    if (data_ == nullptr || i < 0 || i >= size_ / 4) return false;
    std::memcpy(&word, data_ + static_cast<std::size_t>(i) * 4, 4);
    return true;
}
