// One adjustable value: an integer inside a fixed range plus a shared definition that names, scales,
// maps (to the host's 0..1) and displays it. Derived fields (real value, normalized position, gain) are
// recomputed whenever the value is stored, so the audio thread only reads fields.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/Flags.h"

// Display kinds of a parameter definition.
enum ParameterKind : std::int32_t {
    kParamUndefined = 0,
    kParamNumber = 1,
    kParamEnum = 2,
    kParamChannel = 3,
    kParamNote = 4,
    kParamLevel = 5,
    kParamSwitch = 6,
    kParamText = 7,
    kParamArray = 8,
};

// Definition flags.
enum ParameterFlag : std::uint16_t {
    kParamFlagMinusInfinity = 1,  // the minimum means minus infinity (level kind)
    kParamFlagInfiniteAtMax = 2,  // the maximum means infinity
    kParamFlagNoteNames = 4,      // show note names
    kParamFlagFileNameOnly = 8,   // show only the file name of a path
    kParamFlagNoExtension = 16,   // hide the file extension
};

// The description shared by parameter i of every copy of a parameter set. A parameter may own a
// private copy (setMaximum / setMinimum); then `source` points at the shared one.
struct ParameterDefinition_c {
    std::int32_t kind = kParamUndefined;
    const char* name = nullptr;            // not owned, static text
    const char* unit = nullptr;            // not owned; "" when none
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t defaultValue = 0;
    float curve = 0.0f;                    // within +-0.01: linear
    const char* list = nullptr;            // enum/switch: packed entries; text: initial text (may be null)
    const char* const* alternatives = nullptr;  // enum: null-terminated array of other packed lists
    std::int16_t decimals = 0;             // number: places; note: 0 or 2; enum/switch: width; array: count
    std::int16_t maxChars = 0;             // number: display cut (0 = none)
    std::int32_t scale = 1;                // 10^decimals for number, channel, note, level; 1 otherwise
    Flags_c flags;
    const ParameterDefinition_c* source = nullptr;  // private copy: the definition it was copied from
};

class Parameter_c {
public:
    // Texts are kept to this many characters (the parameter block cannot carry more).
    static constexpr int kMaxTextLength = 319;
    // Buffer size that holds any text of a parameter with its terminator.
    static constexpr int kTextBufferSize = kMaxTextLength + 1;

    Parameter_c();
    Parameter_c(const Parameter_c&) = delete;
    Parameter_c& operator=(const Parameter_c&) = delete;

    virtual ~Parameter_c();
    // Deletes a private copy of the definition and clears the pointer; a shared one is left alone.
    virtual void releaseDefinition();
    virtual void setDefinition(ParameterDefinition_c* definition);

    // Copies another parameter's record: definition (a private copy is duplicated), value and derived
    // fields; a text is duplicated, an array gets its own copy. Used when a parameter set fills its copies.
    void assignFrom(const Parameter_c& other);

    // ---- Define operations (construction time; each rewrites the whole definition and stores the
    // clamped default). A parameter without a definition ignores them.
    void define(const char* name, const char* unit, float curve, int min, int max, int decimals,
                int defaultValue, int maxChars);
    // Ignored entirely when list is null or width >= 32.
    void defineEnum(const char* name, const char* unit, int min, int max, int width, int defaultValue,
                    const char* list, const char* const* alternatives);
    void defineChannel(const char* name, int min, int max, int defaultValue);
    void defineNote(const char* name, int min, int max, int decimals, int defaultValue);
    // Range minDb*5 .. maxDb*5 in 0.2 dB steps (minDb*5 - 1 with minusInfinity); default in 0.2 dB steps.
    void defineDb(const char* name, int minDb, int maxDb, int defaultValue, bool minusInfinity);
    void defineSwitch(const char* name, int defaultValue);
    void defineString(const char* name, bool fileNameOnly, bool noExtension, const char* initialText);
    void defineArray(const char* name, int count);

    // ---- Values. Setters: UI/host thread. Getters of value and derived fields: any thread.
    void setValue(int v);  // clamped
    int getValue() const { return value_.load(std::memory_order_relaxed); }
    float getFloat() const { return realValue_.load(std::memory_order_relaxed); }
    bool getBool() const { return getValue() != 0; }
    void setBool(bool on);  // 1 or 0, not clamped
    void setNormalized(float x);
    float getNormalized() const { return normalized_.load(std::memory_order_relaxed); }
    // The mapping of setNormalized and getNormalized, without storing: the value a position gives, and
    // the position of a value. Any thread.
    int valueForNormalized(float x) const;
    float normalizedFor(int v) const;
    float getDefaultNormalized() const;
    float getGain() const { return gain_.load(std::memory_order_relaxed); }
    // Normalized distance of one step (min to min + 1) times 1.001, negated for direction <= 0.
    float getStep(int direction) const;
    void setMaximum(int max);
    void setMinimum(int min);
    void restoreDefault();
    // Enumeration: select by name. Text: replace the text. Other kinds: nothing.
    void setString(const char* text);
    // The text (empty for kinds without text); at most len - 1 characters, terminated.
    void getString(char* out, int len = kTextBufferSize) const;
    // Enumeration: the current entry with all width characters; at most len - 1 characters.
    void getEntryText(char* out, int len = kTextBufferSize) const;
    int findEnumIndex(const char* name) const;
    void getName(char* out, int len) const;
    void getUnit(char* out, int len) const;
    void getDisplay(char* out, int len);
    float getArrayValue(int i) const;
    void setArrayValue(int i, float v);
    bool isAtInfinity() const;
    void setInfiniteAtMax(bool on);

    // ---- Definition getters (0 or null without a definition).
    int getKind() const;
    int getMin() const;
    int getMax() const;
    int getDefault() const;
    float getCurve() const;
    const char* getList() const;
    int getDecimals() const;
    const ParameterDefinition_c* getDefinition() const { return definition_; }
    bool hasPrivateDefinition() const { return definition_ != nullptr && definition_->source != nullptr; }

    // ---- Storage access.
    // Text kind: the text (never null; "" when empty or for other kinds).
    const char* getText() const;
    // Array kind: the elements (count + 1 floats) or null; count as defined.
    const float* getArray() const { return array_; }
    float* getArray() { return array_; }
    int getArrayCount() const;

private:
    bool defined() const { return definition_ != nullptr && definition_->kind != kParamUndefined; }
    void store(int v);
    void makePrivateDefinition();
    void resetDefinition(const char* name);
    void freeText();
    void freeArray();
    void setText(const char* text);
    int entryOffset(int entry, int* available) const;

    ParameterDefinition_c* definition_ = nullptr;
    std::atomic<std::int32_t> value_{0};
    std::atomic<float> realValue_{0.0f};
    std::atomic<float> normalized_{0.0f};
    std::atomic<float> gain_{0.0f};
    char* text_;              // owned buffer, or the shared empty text
    float* array_ = nullptr;  // array kind: owned, count + 1 elements
};
