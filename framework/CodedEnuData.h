// Builds the packed fixed-width lists that enumeration parameters use, from a table of rows.
// Each row: a main text, up to 10 alternative texts, then a null; the table ends with a null row.
#pragma once

#include <string>
#include <vector>

class CodedEnuData_c {
public:
    static constexpr int kMaxRows = 256;
    static constexpr int kMaxAlternatives = 10;
    using Row = const char* const*;

    virtual ~CodedEnuData_c() = default;
    virtual void build(const Row* table);
    // The main list: every row's main text, `width` characters each.
    virtual const char* getList() const { return list_.c_str(); }
    virtual int getCount() const { return count_; }
    // Null-terminated array of alternative lists, or null when there are none.
    virtual const char* const* getAlternatives() const;
    virtual int countRows(const Row* table);
    virtual int countAlternatives(const Row* table);

    int getWidth() const { return width_; }

private:
    int width_ = 0;
    int count_ = 0;
    int alternativeCount_ = 0;
    std::string list_;
    std::vector<std::string> alternatives_;
    std::vector<const char*> alternativePointers_;
};
