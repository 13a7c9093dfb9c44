/*
 * Turns the text a parameter displays back into its stored integer. parse first sorts out text and
 * non-editable kinds, normalizes the text, then dispatches on the definition's kind. Numbers go
 * through readDecimal, a unit check, scaled (the written decimal as an integer with the
 * parameter's decimals, never rounded) and inRange. Enumerations match entries of packed
 * fixed-width lists, notes are read as names with octaves and optional cents, and levels as tenths
 * of a dB halved into 0.2 dB steps.
 */
#include "presets/DisplayTextParser.h"

#include <cctype>
#include <cstring>
#include <string>

#include "framework/Parameter.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without leading and trailing blanks, lower case, with every run of blanks made one space.
std::string normalized(const char* text, std::size_t length) {
    std::string out;
    bool pendingBlank = false;
    // Stops at length or at a NUL, whichever comes first.
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) {
        const char c = text[i];
        if (isBlank(c)) {
            // A blank is only remembered once something has been written and is only emitted
            // before the next character, so leading and trailing blanks vanish: "  LP  24 "
            // becomes "lp 24".
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) out.push_back(' ');
        pendingBlank = false;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

// A null text counts as empty.
std::string normalized(const char* text) { return normalized(text, text != nullptr ? std::strlen(text) : 0); }

// A decimal number as written: sign, integer digits, fraction digits.
struct Decimal {
    bool negative = false;
    long long whole = 0;
    // Kept as the digits written, so scaled can take the first decimals of them and check that the
    // rest are zeros.
    std::string fraction;
};

constexpr int kMaxWholeDigits = 10;  // with up to 8 decimals the value stays inside 64 bits

// Reads a decimal number from the start of text (blanks before it allowed); rest points after it.
bool readDecimal(const char* text, Decimal& d, const char*& rest) {
    const char* p = text;
    while (isBlank(*p)) ++p;
    if (*p == '+' || *p == '-') {
        d.negative = *p == '-';
        ++p;
    }
    int wholeDigits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // More than ten integer digits are refused before d.whole could overflow.
        if (++wholeDigits > kMaxWholeDigits) return false;
        d.whole = d.whole * 10 + (*p - '0');
        ++p;
    }
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) d.fraction.push_back(*p++);
    }
    // Either part may be missing but not both: "5.", ".5" and "-.5" are numbers, "." and "-" are
    // not. d must start out fresh, since its fields are only added to.
    if (wholeDigits == 0 && d.fraction.empty()) return false;
    rest = p;
    return true;
}

// d × 10^decimals as an integer; kTooPrecise when non-zero digits lie beyond the decimals.
DisplayTextParser_c::Status scaled(const Decimal& d, int decimals, long long& out) {
    long long v = d.whole;
    for (int i = 0; i < decimals; ++i) {
        // Missing fraction digits count as zeros: "0.5" with 3 decimals gives 500.
        const int digit = i < static_cast<int>(d.fraction.size()) ? d.fraction[static_cast<std::size_t>(i)] - '0' : 0;
        v = v * 10 + digit;
    }
    for (std::size_t i = static_cast<std::size_t>(decimals); i < d.fraction.size(); ++i) {
        // Digits past the decimals may only be zeros: with 3 decimals "1.2340" gives 1234, while
        // "1.2345" gives kTooPrecise.
        if (d.fraction[i] != '0') return DisplayTextParser_c::kTooPrecise;
    }
    // The sign is applied last, so "-0.25" with 2 decimals gives -25.
    out = d.negative ? -v : v;
    return DisplayTextParser_c::kOk;
}

// What follows a number: nothing, or the unit (case and blanks do not matter).
bool unitMatches(const char* rest, const char* unit) {
    const std::string r = normalized(rest);
    // Only blanks after the number, or the unit once both are normalized, are accepted; an empty
    // unit allows nothing but blanks.
    return r.empty() || (unit != nullptr && r == normalized(unit) && !r.empty());
}

// A number in the parameter's units: decimals places, an optional unit after it.
DisplayTextParser_c::Status readNumber(const char* text, int decimals, const char* unit, long long& out) {
    Decimal d;
    const char* rest = nullptr;
    if (!readDecimal(text, d, rest)) return DisplayTextParser_c::kNotANumber;
    if (!unitMatches(rest, unit)) {
        // More digits, points or signs after the number make it malformed; other text is a wrong unit.
        const char* r = rest;
        while (isBlank(*r)) ++r;
        // "1.5.2" leaves ".2" and is not a number, while "0.5 ms" for a parameter in "sec" is a
        // wrong unit.
        const bool numeric = std::isdigit(static_cast<unsigned char>(*r)) || *r == '.' || *r == '+' || *r == '-';
        return numeric ? DisplayTextParser_c::kNotANumber : DisplayTextParser_c::kWrongUnit;
    }
    return scaled(d, decimals, out);
}

DisplayTextParser_c::Status inRange(long long v, int min, int max, int& value) {
    // Compared while still 64 bits wide, so a value too large for int is out of range rather than
    // truncated.
    if (v < min || v > max) return DisplayTextParser_c::kOutOfRange;
    value = static_cast<int>(v);
    return DisplayTextParser_c::kOk;
}

// Entry k of a packed list of fixed-width entries (k counted from 0), normalized; false past its end.
bool entryText(const char* list, int width, int k, std::string& out) {
    if (list == nullptr || width < 1 || k < 0) return false;
    const std::size_t length = std::strlen(list);
    // Entry k starts at k times width, and the last entry may be shorter than width: with width 4,
    // "SineSaw " and k 1 give "saw".
    const std::size_t offset = static_cast<std::size_t>(k) * static_cast<std::size_t>(width);
    if (offset >= length) return false;
    const std::size_t available = length - offset < static_cast<std::size_t>(width) ? length - offset
                                                                                     : static_cast<std::size_t>(width);
    out = normalized(list + offset, available);
    return true;
}

DisplayTextParser_c::Status parseEnum(const ParameterDefinition_c& d, const std::string& want, int& value) {
    // "oo" selects the maximum only when the flag says the maximum means infinity.
    if (want == "oo" && d.flags.test(kParamFlagInfiniteAtMax)) {
        value = d.max;
        return DisplayTextParser_c::kOk;
    }
    std::string entry;
    for (int v = d.min; v <= d.max; ++v) {
        // For an enumeration the decimals field is the width of one entry; entry 0 belongs to min,
        // and the search stops where the list ends even if max has not been reached.
        if (!entryText(d.list, d.decimals, v - d.min, entry)) break;
        if (entry == want) {
            value = v;
            return DisplayTextParser_c::kOk;
        }
    }
    if (d.alternatives != nullptr) {
        // alternatives is a null-terminated array of further lists with the same width and the
        // same mapping from position to value; entries mapping past max are skipped. The main list
        // is searched first, and the first match wins.
        for (const char* const* list = d.alternatives; *list != nullptr; ++list) {
            for (int k = 0; entryText(*list, d.decimals, k, entry); ++k) {
                const long long v = static_cast<long long>(k) + d.min;
                if (entry == want && v <= d.max) {
                    value = static_cast<int>(v);
                    return DisplayTextParser_c::kOk;
                }
            }
        }
    }
    return DisplayTextParser_c::kUnknownEntry;
}

// "C3", "C#-1", "Db2": the note number (C-2 = 0); false when the text is no note name. rest points
// after the octave.
bool readNoteName(const char* text, long long& note, const char*& rest) {
    // Semitones above C for each natural note, indexed by letter minus 'A'.
    static const int kNatural[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char* p = text;
    while (isBlank(*p)) ++p;
    const int letter = std::toupper(static_cast<unsigned char>(*p));
    if (letter < 'A' || letter > 'G') return false;
    int pitchClass = kNatural[letter - 'A'];
    ++p;
    if (*p == '#') {
        ++pitchClass;
        ++p;
    } else if (*p == 'b' && (p[1] == '-' || std::isdigit(static_cast<unsigned char>(p[1])))) {
        --pitchClass;
        ++p;
    }
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long octave = 0;
    for (int digits = 0; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        if (++digits > 3) return false;
        octave = octave * 10 + (*p - '0');
    }
    if (negative) octave = -octave;
    // "C3" gives (3 + 2) × 12 + 0 = 60 and "C-2" gives 0; "Cb-2" gives -1, which parseNote
    // rejects, and "B#3" gives 72, the same as "C4".
    note = (octave + 2) * 12 + pitchClass;
    rest = p;
    return true;
}

DisplayTextParser_c::Status parseNote(const ParameterDefinition_c& d, const char* text, const std::string& want,
                                      int& value) {
    // "all" stands for 128, so only notes whose range reaches 128 accept it.
    if (want == "all") return inRange(128, d.min, d.max, value);
    // Without decimals or the note-names flag, the note is written as a plain number.
    if (d.decimals == 0 && !d.flags.test(kParamFlagNoteNames)) {
        long long v = 0;
        const DisplayTextParser_c::Status s = readNumber(text, 0, "", v);
        return s == DisplayTextParser_c::kOk ? inRange(v, d.min, d.max, value) : s;
    }
    long long note = 0;
    const char* rest = nullptr;
    if (!readNoteName(text, note, rest) || note < 0) return DisplayTextParser_c::kNotANumber;
    if (d.decimals != 2) {
        if (!normalized(rest).empty()) return DisplayTextParser_c::kNotANumber;
        return inRange(note, d.min, d.max, value);
    }
    // "A3 50c": the cents follow after a blank (they may be left out: 0 cents).
    std::string cents = normalized(rest);
    // The trailing 'c' is optional: "A3 50c" and "A3 50" both give 50 cents, and "A3" alone gives
    // 0.
    if (!cents.empty() && cents.back() == 'c') cents.pop_back();
    long long c = 0;
    for (char ch : cents) {
        // The c > 99 test ends the loop at a fourth digit, so "1000" is not a number while "100"
        // reaches the range check below.
        if (!std::isdigit(static_cast<unsigned char>(ch)) || c > 99) return DisplayTextParser_c::kNotANumber;
        c = c * 10 + (ch - '0');
    }
    if (c > 99) return DisplayTextParser_c::kOutOfRange;
    // The cents are folded into one value: "A3 50c" gives 69 × 100 + 50 = 6950.
    return inRange(note * 100 + c, d.min, d.max, value);
}

DisplayTextParser_c::Status parseLevel(const ParameterDefinition_c& d, const char* text, const std::string& want,
                                       int& value) {
    const bool minusInfinity = d.flags.test(kParamFlagMinusInfinity);
    if (want == "-oo" || want == "-oo db") {
        if (!minusInfinity) return DisplayTextParser_c::kOutOfRange;
        value = d.min;
        return DisplayTextParser_c::kOk;
    }
    long long tenths = 0;
    const DisplayTextParser_c::Status s = readNumber(text, 1, "dB", tenths);
    if (s != DisplayTextParser_c::kOk) return s;
    // Negative odd tenths also leave a non-zero remainder, so "-6.1" is refused; "-6.0" gives -60
    // tenths and stores -30.
    if (tenths % 2 != 0) return DisplayTextParser_c::kTooPrecise;  // levels move in 0.2 dB steps
    // The minimum of a level that can be switched off means -oo, not a number.
    return inRange(tenths / 2, minusInfinity ? d.min + 1 : d.min, d.max, value);
}

}  // namespace

DisplayTextParser_c::Status DisplayTextParser_c::parse(const Parameter_c& parameter, const char* text, int& value) {
    const ParameterDefinition_c* definition = parameter.getDefinition();
    if (definition == nullptr) return kNotEditable;
    const ParameterDefinition_c& d = *definition;
    // Text parameters are recognized before the empty check, so an empty text is still a valid
    // text value.
    if (d.kind == kParamText) return kTextValue;
    if (d.kind == kParamUndefined || d.kind == kParamArray) return kNotEditable;
    const std::string want = normalized(text);
    if (want.empty()) return kEmpty;

    switch (d.kind) {
    case kParamNumber: {
        if (want == "oo" && d.flags.test(kParamFlagInfiniteAtMax)) {
            value = d.max;
            return kOk;
        }
        // A percentage with two decimals is read with no decimals, and the integer is compared
        // with min and max as it is.
        const bool plainInteger = d.decimals == 0 || (d.decimals == 2 && d.unit != nullptr && d.unit[0] == '%');
        long long v = 0;
        const Status s = readNumber(text, plainInteger ? 0 : d.decimals, d.unit, v);
        return s == kOk ? inRange(v, d.min, d.max, value) : s;
    }
    case kParamEnum:
        return parseEnum(d, want, value);
    case kParamChannel: {
        if (want == "all") return inRange(16, d.min, d.max, value);
        long long v = 0;
        const Status s = readNumber(text, 0, "", v);
        // Channels are shown from 1 and stored from 0: "01" gives 0, and "all" stands for 16.
        return s == kOk ? inRange(v - 1, d.min, d.max, value) : s;
    }
    case kParamNote:
        return parseNote(d, text, want, value);
    case kParamLevel:
        return parseLevel(d, text, want, value);
    case kParamSwitch:
        if (want == "on") return inRange(1, d.min, d.max, value);
        if (want == "off") return inRange(0, d.min, d.max, value);
        return kUnknownEntry;
    default:
        return kNotEditable;
    }
}

DisplayTextParser_c::Status DisplayTextParser_c::apply(Parameter_c& parameter, const char* text) {
    int value = 0;
    const Status s = parse(parameter, text, value);
    // parse never sets value for a text parameter; the text as given, not the normalized one, is
    // stored.
    if (s == kTextValue) {
        parameter.setString(text != nullptr ? text : "");
        return kOk;
    }
    if (s == kOk) parameter.setValue(value);
    return s;
}

const char* DisplayTextParser_c::describe(Status status) {
    switch (status) {
    case kOk: return "ok";
    case kTextValue: return "a text value";
    case kEmpty: return "no value given";
    case kNotANumber: return "not a value of this parameter's form";
    case kTooPrecise: return "more precise than the parameter's steps";
    case kOutOfRange: return "outside the parameter's range";
    case kWrongUnit: return "not the parameter's unit";
    case kUnknownEntry: return "no entry of that name";
    case kNotEditable: return "the parameter cannot be set from text";
    }
    // Reached only for a status outside the enumeration, such as one cast from an integer.
    return "unknown error";
}
