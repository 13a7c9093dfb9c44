/*
 * Holds an integer value along with what each store derives from it: a normalized 0..1 position, a
 * real value scaled by the decimal count and, for levels, a linear gain, all kept in atomics that
 * one thread can read while another writes. The range, kind, texts and flags live in a
 * ParameterDefinition_c that is normally shared, and setMinimum or setMaximum first turns it into
 * a private copy that remembers its source. The define functions reset the definition, fill it for
 * one kind and store the default; setValue, setNormalized, setBool and setString all end in store.
 * getDisplay renders the value per kind without using the process locale.
 */
#include "framework/Parameter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/Support.h"

namespace {

// The shared empty text of every parameter without a text of its own; never freed.
char sharedEmptyText[1] = {0};

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Curves within ±0.01 are treated as linear, so the log/exp mapping never divides by a near-zero
// curve.
bool isCurved(float curve) { return curve > 0.01f || curve < -0.01f; }

// Small text builder with a fixed capacity; formats numbers without the process locale.
class TextOut {
public:
    void add(const char* s) {
        while (s != nullptr && *s != 0 && n_ < kCap) buf_[n_++] = *s++;
        buf_[n_] = 0;
    }
    void add(const char* s, int count) {
        // Stops at count characters or at the end of the string, whichever comes first, so an
        // entry shorter than its width does not read past the list.
        for (int i = 0; i < count && s[i] != 0 && n_ < kCap; ++i) buf_[n_++] = s[i];
        buf_[n_] = 0;
    }
    // Decimal integer, zero padded to at least width characters including a minus sign (as "%0*ld").
    void addInt(long long v, int width = 0) {
        char digits[32];
        const bool negative = v < 0;
        // Negating in unsigned arithmetic also covers the most negative value, which has no
        // positive long long.
        unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        auto result = std::to_chars(digits, digits + sizeof(digits), u);
        const int count = static_cast<int>(result.ptr - digits);
        if (negative) add("-");
        // The sign counts toward width: addInt(-5, 3) gives -05.
        for (int i = count + (negative ? 1 : 0); i < width; ++i) add("0");
        add(digits, count);
    }
    void cut(int length) {
        if (length >= 0 && length < n_) {
            n_ = length;
            buf_[n_] = 0;
        }
    }
    const char* text() const { return buf_; }

private:
    static constexpr int kCap = 400;
    char buf_[kCap + 1] = {};
    int n_ = 0;
};

// 1.0233738^|v| by repeated squaring, inverted for negative v (0.2 dB per step).
float levelGain(int v) {
    // Works on |v| in unsigned arithmetic, so even the most negative int has a defined exponent; v
    // = 5 (1 dB) multiplies base^1 by base^4 and gives about 1.122.
    unsigned int e = v < 0 ? 0u - static_cast<unsigned int>(v) : static_cast<unsigned int>(v);
    float base = 1.0233738f;
    float result = 1.0f;
    while (e != 0) {
        if ((e & 1u) != 0) result *= base;
        base *= base;
        e >>= 1;
    }
    return v < 0 ? 1.0f / result : result;
}

// First occurrence of name in list, or -1.
int findOffset(const char* list, const char* name) {
    if (list == nullptr || name == nullptr) return -1;
    // A match can fall anywhere, even across entry boundaries; callers accept only offsets that
    // are a multiple of the entry width.
    const char* found = std::strstr(list, name);
    return found == nullptr ? -1 : static_cast<int>(found - list);
}

int powerOfTen(int decimals) {
    int scale = 1;
    // define and defineNote clamp decimals to 0..8, so the largest scale, 100000000, fits in int.
    for (int i = 0; i < decimals; ++i) scale *= 10;
    return scale;
}

}  // namespace

// Every parameter starts out on the shared empty text, so freeText and setText can tell owned
// buffers apart from it by address.
Parameter_c::Parameter_c() : text_(sharedEmptyText) {}

Parameter_c::~Parameter_c() {
    freeText();
    freeArray();
    releaseDefinition();
}

void Parameter_c::releaseDefinition() {
    // Only a private definition is deleted; a shared one belongs to the ParaSet_c that allocated
    // it.
    if (hasPrivateDefinition()) delete definition_;
    definition_ = nullptr;
}

void Parameter_c::setDefinition(ParameterDefinition_c* definition) { definition_ = definition; }

void Parameter_c::assignFrom(const Parameter_c& other) {
    if (&other == this) return;
    releaseDefinition();
    freeText();
    freeArray();
    definition_ = other.definition_;
    // A private definition is copied, so the two parameters never delete the same one; if the
    // allocation fails, the copy falls back to the shared definition its source points at.
    if (other.hasPrivateDefinition()) {
        definition_ = new (std::nothrow) ParameterDefinition_c(*other.definition_);
        if (definition_ == nullptr) definition_ = const_cast<ParameterDefinition_c*>(other.definition_->source);
    }
    value_.store(other.value_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    realValue_.store(other.realValue_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    normalized_.store(other.normalized_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    gain_.store(other.gain_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // The text and the array are copied into new buffers, while the shared empty text is never
    // duplicated.
    if (other.text_ != sharedEmptyText && other.text_[0] != 0) setText(other.text_);
    if (other.array_ != nullptr) {
        const int count = other.getArrayCount();
        array_ = new (std::nothrow) float[static_cast<std::size_t>(count) + 1];
        // The count + 1 floats include the extra element that defineArray allocates.
        if (array_ != nullptr) std::memcpy(array_, other.array_, (static_cast<std::size_t>(count) + 1) * sizeof(float));
    }
}

// ---- Definitions

void Parameter_c::resetDefinition(const char* name) {
    // Every field is replaced with a fresh value except source, so a private copy stays linked to
    // the shared definition it came from.
    const ParameterDefinition_c* source = definition_->source;
    const ParameterDefinition_c fresh;
    *definition_ = fresh;
    definition_->source = source;
    definition_->name = name;
    definition_->unit = "";
}

void Parameter_c::define(const char* name, const char* unit, float curve, int min, int max, int decimals,
                         int defaultValue, int maxChars) {
    if (definition_ == nullptr) return;
    resetDefinition(name);
    ParameterDefinition_c& d = *definition_;
    d.kind = kParamNumber;
    d.unit = unit != nullptr ? unit : "";
    d.curve = curve;
    d.min = min;
    d.max = max;
    // decimals is limited to 0..8 so that the scale 10^decimals fits in int; decimals 2 gives
    // scale 100, so a value of 1234 is a real value of 12.34.
    d.decimals = static_cast<std::int16_t>(clampInt(decimals, 0, 8));
    d.maxChars = static_cast<std::int16_t>(clampInt(maxChars, -32768, 32767));
    d.scale = powerOfTen(d.decimals);
    // If max is below min the range collapses onto min, and the default becomes min.
    d.defaultValue = clampInt(defaultValue, min, max < min ? min : max);
    store(d.defaultValue);
}

void Parameter_c::defineEnum(const char* name, const char* unit, int min, int max, int width, int defaultValue,
                             const char* list, const char* const* alternatives) {
    // For enumerations decimals holds the entry width in characters: the list is read as
    // fixed-width entries, with entry k at k * width.
    if (definition_ == nullptr || list == nullptr || width >= 32) return;
    resetDefinition(name);
    ParameterDefinition_c& d = *definition_;
    d.kind = kParamEnum;
    d.unit = unit != nullptr ? unit : "";
    d.min = min;
    d.max = max;
    d.decimals = static_cast<std::int16_t>(width);
    d.list = list;
    d.alternatives = alternatives;
    d.defaultValue = clampInt(defaultValue, min, max < min ? min : max);
    store(d.defaultValue);
}

void Parameter_c::defineChannel(const char* name, int min, int max, int defaultValue) {
    if (definition_ == nullptr) return;
    resetDefinition(name);
    ParameterDefinition_c& d = *definition_;
    d.kind = kParamChannel;
    d.min = min;
    d.max = max;
    d.defaultValue = clampInt(defaultValue, min, max < min ? min : max);
    store(d.defaultValue);
}

void Parameter_c::defineNote(const char* name, int min, int max, int decimals, int defaultValue) {
    if (definition_ == nullptr) return;
    resetDefinition(name);
    ParameterDefinition_c& d = *definition_;
    d.kind = kParamNote;
    d.min = min;
    d.max = max;
    d.decimals = static_cast<std::int16_t>(clampInt(decimals, 0, 8));
    d.scale = powerOfTen(d.decimals);
    d.flags.set(kParamFlagNoteNames);
    d.defaultValue = clampInt(defaultValue, min, max < min ? min : max);
    store(d.defaultValue);
}

void Parameter_c::defineDb(const char* name, int minDb, int maxDb, int defaultValue, bool minusInfinity) {
    if (definition_ == nullptr) return;
    resetDefinition(name);
    ParameterDefinition_c& d = *definition_;
    d.kind = kParamLevel;
    d.unit = "dB";
    // Levels count in 0.2 dB steps, and with minusInfinity one extra step below minDb stands for
    // -oo: minDb -60 and maxDb 6 give min -301 and max 30.
    d.min = minDb * 5 - (minusInfinity ? 1 : 0);
    d.max = maxDb * 5;
    d.curve = 0.0f;
    if (minusInfinity) d.flags.set(kParamFlagMinusInfinity);
    d.flags.clear(kParamFlagInfiniteAtMax);
    d.defaultValue = clampInt(defaultValue, d.min, d.max < d.min ? d.min : d.max);
    store(d.defaultValue);
}

void Parameter_c::defineSwitch(const char* name, int defaultValue) {
    if (definition_ == nullptr) return;
    resetDefinition(name);
    ParameterDefinition_c& d = *definition_;
    d.kind = kParamSwitch;
    d.min = 0;
    d.max = 1;
    // A switch uses the enumeration layout, with 3-character entries in "OffOn ".
    d.list = "OffOn ";
    d.decimals = 3;
    d.defaultValue = clampInt(defaultValue, 0, 1);
    store(d.defaultValue);
}

void Parameter_c::defineString(const char* name, bool fileNameOnly, bool noExtension, const char* initialText) {
    if (definition_ == nullptr) return;
    resetDefinition(name);
    ParameterDefinition_c& d = *definition_;
    d.kind = kParamText;
    // For text parameters list holds the initial text, which restoreDefault brings back.
    d.list = initialText;
    if (fileNameOnly) d.flags.set(kParamFlagFileNameOnly);
    if (noExtension) d.flags.set(kParamFlagNoExtension);
    if (initialText != nullptr) setText(initialText);
    store(0);
}

void Parameter_c::defineArray(const char* name, int count) {
    if (definition_ == nullptr) return;
    resetDefinition(name);
    ParameterDefinition_c& d = *definition_;
    d.kind = kParamArray;
    count = clampInt(count, 0, 32767);
    // For arrays decimals holds the element count; count + 1 elements are allocated and zeroed.
    d.decimals = static_cast<std::int16_t>(count);
    d.flags.clear(kParamFlagFileNameOnly);
    freeArray();
    array_ = new (std::nothrow) float[static_cast<std::size_t>(count) + 1];
    if (array_ != nullptr) {
        for (int i = 0; i <= count; ++i) array_[i] = 0.0f;
    }
    store(0);
}

void Parameter_c::makePrivateDefinition() {
    // Once private, a definition stays private, and later range changes edit the same copy.
    if (definition_ == nullptr || hasPrivateDefinition()) return;
    ParameterDefinition_c* copy = new (std::nothrow) ParameterDefinition_c(*definition_);
    if (copy == nullptr) return;
    // source points at the shared definition, which assignFrom falls back to and resetDefinition
    // keeps.
    copy->source = definition_;
    definition_ = copy;
}

// ---- Storing

float Parameter_c::normalizedFor(int v) const {
    if (!defined()) return 0.0f;
    const ParameterDefinition_c& d = *definition_;
    float n = 0.0f;
    // v is mapped linearly onto 0..1: with min 0, max 100 and v 25, n is 0.25.
    if (d.max > d.min) {
        n = static_cast<float>(static_cast<double>(v) - d.min) / static_cast<float>(static_cast<double>(d.max) - d.min);
    }
    // A curved parameter is bent with log(e^c·n − n + 1)/c, the inverse of the (e^(c·x) − 1)/(e^c
    // − 1) used by valueForNormalized.
    if (isCurved(d.curve)) n = std::log(std::exp(d.curve) * n - n + 1.0f) / d.curve;
    return n;
}

void Parameter_c::store(int v) {
    const ParameterDefinition_c& d = *definition_;
    value_.store(v, std::memory_order_relaxed);
    normalized_.store(normalizedFor(v), std::memory_order_relaxed);
    realValue_.store(safeDivide(static_cast<float>(v), static_cast<float>(d.scale)), std::memory_order_relaxed);
    float gain = 0.0f;
    // Every derived field is recomputed from v; a level at -oo (its minimum with
    // kParamFlagMinusInfinity) and every non-level kind get gain 0, and other levels get
    // 1.0233738^v.
    if (d.kind == kParamLevel && !(d.flags.test(kParamFlagMinusInfinity) && v == d.min)) gain = levelGain(v);
    gain_.store(gain, std::memory_order_relaxed);
}

void Parameter_c::setValue(int v) {
    if (!defined()) return;
    store(clampInt(v, definition_->min, definition_->max < definition_->min ? definition_->min : definition_->max));
}

void Parameter_c::setBool(bool on) {
    if (!defined()) return;
    store(on ? 1 : 0);
}

void Parameter_c::setNormalized(float x) {
    if (!defined()) return;
    store(valueForNormalized(x));
}

int Parameter_c::valueForNormalized(float x) const {
    if (!defined()) return 0;
    const ParameterDefinition_c& d = *definition_;
    if (!(x >= 0.0f)) x = 0.0f;  // also catches NaN
    if (x > 1.0f) x = 1.0f;
    if (isCurved(d.curve)) {
        x = static_cast<float>((std::exp(static_cast<double>(d.curve) * x) - 1.0) / (std::exp(static_cast<double>(d.curve)) - 1.0));
    }
    int v = d.min;
    if (d.min < d.max) {
        // Adding 0.1 before truncating keeps a result that lands just under an integer from losing
        // a step: min 0, max 10 and x 0.5 give t 5.1 and v 5.
        float t = static_cast<float>(static_cast<double>(d.max) - d.min) * x + 0.1f + static_cast<float>(d.min);
        // Truncation goes toward zero, so negative results move 0.2 further down: min -10, max 0
        // and x 0.5 give t -4.9, then -5.1, and v -5.
        if (t < 0.0f) t -= 0.2f;
        // Keep the truncation inside the range (large ranges lose precision in single precision).
        if (!(t >= static_cast<float>(d.min))) t = static_cast<float>(d.min);
        if (t > static_cast<float>(d.max)) t = static_cast<float>(d.max);
        v = clampInt(static_cast<int>(static_cast<double>(t)), d.min, d.max);
    }
    return v;
}

float Parameter_c::getDefaultNormalized() const {
    // An undefined parameter or an empty range reports the middle, 0.5.
    if (!defined() || definition_->min >= definition_->max) return 0.5f;
    return normalizedFor(definition_->defaultValue);
}

float Parameter_c::getStep(int direction) const {
    if (!defined()) return 0.0f;
    const int min = definition_->min;
    // The size of one value step at the bottom of the range, made 0.1% larger; on a curved
    // parameter, steps elsewhere in the range differ.
    const float step = (normalizedFor(min + 1) - normalizedFor(min)) * 1.001f;
    return direction <= 0 ? -step : step;
}

void Parameter_c::setMaximum(int max) {
    if (!defined() || max < definition_->min) return;
    // The definition is made private before the range changes, so other sets that use the same
    // definition keep their range.
    makePrivateDefinition();
    ParameterDefinition_c& d = *definition_;
    d.max = max;
    // The value and the default are both pulled down to the new maximum.
    store(getValue() < max ? getValue() : max);
    if (d.defaultValue > max) d.defaultValue = max;
}

void Parameter_c::setMinimum(int min) {
    if (!defined()) return;
    const ParameterDefinition_c& shared = *definition_;
    if (min == shared.min || min > shared.max) return;
    // An enumeration may only lose entries at the front, because a lower minimum would need
    // entries before the start of the list.
    if (shared.kind == kParamEnum && min < shared.min) return;
    makePrivateDefinition();
    ParameterDefinition_c& d = *definition_;
    if (d.kind == kParamEnum && d.list != nullptr) {
        // Entry 0 of the copy is the entry of min; never point beyond the end of the list.
        const std::size_t length = std::strlen(d.list);
        // Raising min by k skips k entries of width characters: with width 4, moving min from 0 to
        // 2 skips 8 characters, so entry 0 of the copy is the entry for the new min.
        std::size_t skip = static_cast<std::size_t>(min - d.min) * static_cast<std::size_t>(d.decimals > 0 ? d.decimals : 0);
        if (skip > length) skip = length;
        d.list += skip;
    }
    d.min = min;
    store(getValue() > min ? getValue() : min);
    if (d.defaultValue < min) d.defaultValue = min;
}

void Parameter_c::restoreDefault() {
    if (!defined()) return;
    store(definition_->defaultValue);
    if (definition_->kind == kParamText) {
        // A reset gives the initial text even when the text was emptied before.
        if (definition_->list != nullptr && definition_->list[0] != 0) {
            // strcmp avoids reallocating when the text already matches the initial text.
            if (std::strcmp(text_, definition_->list) != 0) setText(definition_->list);
        } else if (text_ != sharedEmptyText) {
            // With no initial text, an owned buffer is emptied in place and stays allocated.
            text_[0] = 0;
        }
    } else if (definition_->kind == kParamArray && array_ != nullptr) {
        const int count = getArrayCount();
        // Elements go back to 0, while the extra element past count is left as it is.
        for (int i = 0; i < count; ++i) array_[i] = 0.0f;
    }
}

// ---- Texts

void Parameter_c::freeText() {
    if (text_ != sharedEmptyText) delete[] text_;
    text_ = sharedEmptyText;
}

void Parameter_c::freeArray() {
    delete[] array_;
    array_ = nullptr;
}

void Parameter_c::setText(const char* text) {
    std::size_t length = text != nullptr ? std::strlen(text) : 0;
    // Texts longer than kMaxTextLength are cut, and an empty or null text falls back to the shared
    // empty text instead of allocating.
    if (length > static_cast<std::size_t>(kMaxTextLength)) length = kMaxTextLength;
    if (length == 0) {
        freeText();
        return;
    }
    char* buffer = new (std::nothrow) char[length + 2];
    if (buffer == nullptr) {
        freeText();
        return;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    // Two terminators are written, so the buffer ends in a double zero.
    buffer[length + 1] = 0;
    // The old text is freed only after the copy is made, so text may point into the current text.
    freeText();
    text_ = buffer;
}

const char* Parameter_c::getText() const { return text_; }

void Parameter_c::setString(const char* text) {
    if (!defined()) return;
    const ParameterDefinition_c& d = *definition_;
    if (d.kind == kParamText) {
        setText(text);
        return;
    }
    if (d.kind != kParamEnum || text == nullptr) return;
    const int width = d.decimals;
    const int offset = findOffset(d.list, text);
    // A text matches only at an entry boundary: with width 4 and list "Sin Saw Sqr ", "Saw" is
    // found at offset 4 and gives min + 1, while a match inside an entry is ignored.
    if (width > 0 && offset >= 0 && offset % width == 0) {
        setValue(offset / width + d.min);
        return;
    }
    // With no alternatives, an unknown name sets the default; with alternatives and no match, the
    // value is left as it is.
    if (d.alternatives == nullptr) {
        setValue(d.defaultValue);
        return;
    }
    for (const char* const* list = d.alternatives; *list != nullptr; ++list) {
        const int alternative = findOffset(*list, text);
        // An offset in an alternative list becomes a value the same way as in the main list, with
        // the same width and min.
        if (width > 0 && alternative >= 0 && alternative % width == 0) {
            setValue(alternative / width + d.min);
            return;
        }
    }
}

void Parameter_c::getString(char* out, int len) const {
    if (out == nullptr || len <= 0) return;
    out[0] = 0;
    if (!defined()) return;
    copyText(out, text_, static_cast<std::size_t>(len));
}

// Character offset of an entry in the list and the characters available there (at most width).
int Parameter_c::entryOffset(int entry, int* available) const {
    *available = 0;
    const ParameterDefinition_c& d = *definition_;
    const int width = d.decimals;
    if (d.list == nullptr || width < 1 || entry < 0) return 0;
    const long long length = static_cast<long long>(std::strlen(d.list));
    const long long offset = static_cast<long long>(entry) * width;
    if (offset >= length) return 0;
    *available = static_cast<int>(length - offset < width ? length - offset : width);
    return static_cast<int>(offset);
}

void Parameter_c::getEntryText(char* out, int len) const {
    if (out == nullptr || len <= 0) return;
    out[0] = 0;
    if (!defined() || definition_->kind != kParamEnum) return;
    const ParameterDefinition_c& d = *definition_;
    // The value is clamped only for the lookup, and unlike in getDisplay the stored value is not
    // changed.
    const int v = clampInt(getValue(), d.min, d.max < d.min ? d.min : d.max);
    int available = 0;
    const int offset = entryOffset(v - d.min, &available);
    // At most len - 1 characters are copied so that the terminator fits; the entry's full width is
    // copied, padding included.
    int n = available < len - 1 ? available : len - 1;
    if (n > 0) std::memcpy(out, d.list + offset, static_cast<std::size_t>(n));
    out[n > 0 ? n : 0] = 0;
}

int Parameter_c::findEnumIndex(const char* name) const {
    if (!defined()) return 0;
    const ParameterDefinition_c& d = *definition_;
    const int width = d.decimals;
    const int offset = findOffset(d.list, name);
    // A name that is not found, or is found off an entry boundary, gives 0 rather than min.
    if (width > 0 && offset >= 0 && offset % width == 0) return offset / width + d.min;
    return 0;
}

void Parameter_c::getName(char* out, int len) const {
    if (out == nullptr || len <= 0) return;
    out[0] = 0;
    if (defined()) copyText(out, definition_->name, static_cast<std::size_t>(len));
}

void Parameter_c::getUnit(char* out, int len) const {
    if (out == nullptr || len <= 0) return;
    out[0] = 0;
    if (defined()) copyText(out, definition_->unit, static_cast<std::size_t>(len));
}

void Parameter_c::getDisplay(char* out, int len) {
    if (out == nullptr || len <= 0) return;
    out[0] = 0;
    if (!defined()) return;
    const ParameterDefinition_c& d = *definition_;
    const int v = getValue();
    TextOut text;
    switch (d.kind) {
    case kParamNumber: {
        if (d.flags.test(kParamFlagInfiniteAtMax) && v == d.max) {
            text.add("oo");
            break;
        }
        // Whole numbers print as they are, and so do 2-decimal values whose unit starts with '%':
        // a value of 1250 shows 1250.
        if (d.decimals == 0 || (d.decimals == 2 && d.unit != nullptr && d.unit[0] == '%')) {
            text.addInt(v);
            break;
        }
        const long long scale = d.scale != 0 ? d.scale : 1;
        const long long q = v / scale;
        const long long r = v % scale;
        // q and r come from truncating division, so r takes the sign of v: with scale 100, v -5
        // gives q 0 and r -5 and shows -0.05, which the sign of r catches even though q is 0; v
        // -200 has r 0 and prints through the positive branch as -2.00.
        const bool negativeForm = r < 0;
        if (negativeForm) {
            text.add("-");
            text.addInt(-q);
            text.add(".");
            text.addInt(-r, d.decimals);
        } else {
            text.addInt(q);
            text.add(".");
            text.addInt(r, d.decimals);
        }
        // maxChars caps the characters shown, allowing one more for the minus added in the
        // negative form.
        if (d.maxChars > 0) text.cut(d.maxChars + (negativeForm ? 1 : 0));
        break;
    }
    case kParamEnum: {
        // The value is brought into range and kept (derived fields are not recomputed).
        const int clamped = clampInt(v, d.min, d.max < d.min ? d.min : d.max);
        if (clamped != v) value_.store(clamped, std::memory_order_relaxed);
        if (d.flags.test(kParamFlagInfiniteAtMax) && clamped == d.max) {
            text.add("oo");
            break;
        }
        // An enumeration without a width or a list leaves out empty.
        if (d.decimals < 1 || d.list == nullptr) return;
        int available = 0;
        const int offset = entryOffset(clamped - d.min, &available);
        text.add(d.list + offset, available);
        break;
    }
    case kParamChannel:
        // Channel 16 shows as all, and other channels show 1-based with two digits, so 0 shows 01.
        if (v == 16) {
            text.add("all");
        } else {
            text.addInt(static_cast<long long>(v) + 1, 2);
        }
        break;
    case kParamNote: {
        static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        const int scale = d.scale != 0 ? d.scale : 1;
        const int q = v / scale;
        const int cents = v % scale;
        TextOut name;
        if (v >= 0) {
            name.add(names[q % 12]);
            // The octave is q / 12 - 2, so q 60 shows C3.
            name.addInt(q / 12 - 2);
        }
        // 128 shows all whatever the decimal count.
        if (v == 128) {
            text.add("all");
        } else if (d.decimals == 0) {
            if (d.flags.test(kParamFlagNoteNames)) {
                text.add(name.text());
            } else {
                text.addInt(v);
            }
        } else if (d.decimals == 2) {
            text.add(name.text());
            text.add(" ");
            // With 2 decimals the cents follow the name: with scale 100, v 6050 gives "C3 50c".
            text.addInt(cents, 2);
            text.add("c");
        } else {
            text.add("Error!");
        }
        break;
    }
    case kParamLevel:
        // The minimum always shows -oo, with or without the minus-infinity flag; other values are
        // 0.2 dB steps, so v 7 shows 1.4 and v -7 shows -1.4.
        if (v == d.min) {
            text.add("-oo");
        } else if (v < -49) {
            text.add("-");
            text.addInt(-static_cast<long long>(v) / 5);
        } else if (v < 0) {
            text.add("-");
            text.addInt(-v / 5);
            text.add(".");
            text.addInt((-v % 5) * 2);
        } else {
            text.addInt(v / 5);
            text.add(".");
            text.addInt((v % 5) * 2);
        }
        break;
    case kParamSwitch:
        // Only 0 and 1 select one of the 3-character "OffOn " entries, and any other value leaves
        // out empty.
        if (v != 0 && v != 1) return;
        static const char kOffOn[] = "OffOn ";
        text.add(kOffOn + 3 * v, 3);
        break;
    case kParamText: {
        const char* t = text_;
        if (t[0] == 0) return;
        if (d.flags.test(kParamFlagFileNameOnly)) {
            for (const char* p = t; *p != 0; ++p) {
                // Only the part after the last \, / or : is kept.
                if (*p == '\\' || *p == '/' || *p == ':') t = p + 1;
            }
        }
        int length = static_cast<int>(std::strlen(t));
        if (d.flags.test(kParamFlagNoExtension)) {
            const char* dot = std::strrchr(t, '.');
            // The text is cut at the last dot of what remains.
            if (dot != nullptr) length = static_cast<int>(dot - t);
        }
        text.add(t, length);
        break;
    }
    case kParamArray:
        return;  // arrays are not displayed
    default:
        text.add("Error!");
        break;
    }
    copyText(out, text.text(), static_cast<std::size_t>(len));
}

// ---- Arrays and the rest

int Parameter_c::getArrayCount() const {
    if (definition_ == nullptr || definition_->kind != kParamArray) return 0;
    // The element count is kept in decimals, where defineArray put it.
    return definition_->decimals;
}

float Parameter_c::getArrayValue(int i) const {
    if (array_ == nullptr) return 0.0f;
    const int count = getArrayCount();
    // An index out of range is clamped, so -1 reads element 0 and count reads the last element.
    return array_[clampInt(i, 0, count > 0 ? count - 1 : 0)];
}

void Parameter_c::setArrayValue(int i, float v) {
    if (array_ == nullptr) return;
    const int count = getArrayCount();
    array_[clampInt(i, 0, count > 0 ? count - 1 : 0)] = v;
}

bool Parameter_c::isAtInfinity() const {
    if (!defined()) return false;
    const ParameterDefinition_c& d = *definition_;
    const int v = getValue();
    // Either end counts: the maximum under kParamFlagInfiniteAtMax, or the minimum under
    // kParamFlagMinusInfinity.
    return (d.flags.test(kParamFlagInfiniteAtMax) && v == d.max) || (d.flags.test(kParamFlagMinusInfinity) && v == d.min);
}

void Parameter_c::setInfiniteAtMax(bool on) {
    if (!defined()) return;
    if (on) {
        // The flag is set on the current definition, which the same parameter in other sets may
        // share.
        definition_->flags.set(kParamFlagInfiniteAtMax);
    } else {
        definition_->flags.clear(kParamFlagInfiniteAtMax);
    }
}

// Without a definition these accessors report 0, or null for the list.
int Parameter_c::getKind() const { return definition_ != nullptr ? definition_->kind : 0; }
int Parameter_c::getMin() const { return definition_ != nullptr ? definition_->min : 0; }
int Parameter_c::getMax() const { return definition_ != nullptr ? definition_->max : 0; }
int Parameter_c::getDefault() const { return definition_ != nullptr ? definition_->defaultValue : 0; }
float Parameter_c::getCurve() const { return definition_ != nullptr ? definition_->curve : 0.0f; }
const char* Parameter_c::getList() const { return definition_ != nullptr ? definition_->list : nullptr; }
int Parameter_c::getDecimals() const { return definition_ != nullptr ? definition_->decimals : 0; }
