/*
 * Turns a null-terminated table of text rows into one packed string of main texts and one packed
 * string per alternative column, every entry padded or cut to the length of the first row's main
 * text. build clears all state, measures that width, counts the rows (which also fixes the
 * alternative count), then appends row by row. The pointer array is filled only after every string
 * is complete, so its pointers refer to the strings' final buffers.
 */
#include "framework/CodedEnuData.h"

#include <cstring>

namespace {

// Appends text padded or cut to width characters.
void appendFixed(std::string& out, const char* text, int width) {
    const std::size_t len = text ? std::strlen(text) : 0;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::size_t>(i) < len ? text[i] : ' ');
}

}  // namespace

int CodedEnuData_c::countAlternatives(const Row* table) {
    int n = 0;
    if (table != nullptr && table[0] != nullptr) {
        while (n < kMaxAlternatives && table[0][n + 1] != nullptr) ++n;
    }
    return n;
}

int CodedEnuData_c::countRows(const Row* table) {
    // build relies on this side effect: the alternative count is set here, before alternatives_ is
    // sized.
    alternativeCount_ = countAlternatives(table);
    int n = 0;
    if (table != nullptr) {
        while (n < kMaxRows && table[n] != nullptr) ++n;
    }
    return n;
}

void CodedEnuData_c::build(const Row* table) {
    list_.clear();
    alternatives_.clear();
    alternativePointers_.clear();
    count_ = 0;
    width_ = 0;
    if (table == nullptr || table[0] == nullptr || table[0][0] == nullptr) return;
    width_ = static_cast<int>(std::strlen(table[0][0]));
    if (width_ == 0) return;
    count_ = countRows(table);
    alternatives_.assign(static_cast<std::size_t>(alternativeCount_), std::string());
    for (int r = 0; r < count_; ++r) {
        appendFixed(list_, table[r][0], width_);
        // A row's alternatives end at its first null; missing ones repeat the main text.
        bool ended = false;
        for (int k = 0; k < alternativeCount_; ++k) {
            const char* alt = ended ? nullptr : table[r][k + 1];
            if (alt == nullptr) ended = true;
            // Example: width 3, two alternative columns, row {"ab", "x", null} appends "ab " to
            // the list, "x  " to column 0 and "ab " to column 1.
            appendFixed(alternatives_[static_cast<std::size_t>(k)], alt ? alt : table[r][0], width_);
        }
    }
    for (const std::string& s : alternatives_) alternativePointers_.push_back(s.c_str());
    alternativePointers_.push_back(nullptr);
}

const char* const* CodedEnuData_c::getAlternatives() const {
    // The vector ends with a null entry, so callers can walk it without a count.
    return alternatives_.empty() ? nullptr : alternativePointers_.data();
}
