/*
 * Keeps every parameter of one module kind as setCount rows of count parameters in one array, with
 * setTable_ pointing at the start of each row, and turns one row into a word block and back. Each
 * parameter of set 0 gets its own definition, and finishDefinition then copies set 0 into the
 * other rows so that they use the same definitions. Per-parameter calls go through at(), which
 * rejects a bad set but clamps the index, while getParameter rejects both. writeData fills in the
 * size word last, and readData resets each parameter it reaches to its default before applying the
 * block.
 */
#include "framework/ParaSet.h"

#include <cstring>
#include <new>

#include "framework/Support.h"

namespace {

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void putWord(unsigned char* destination, int word, std::int32_t value) {
    // memcpy lets the block sit at any alignment; the bytes are in the machine's own order.
    std::memcpy(destination + static_cast<std::size_t>(word) * 4, &value, 4);
}

std::int32_t getWord(const unsigned char* source, int word) {
    std::int32_t value = 0;
    std::memcpy(&value, source + static_cast<std::size_t>(word) * 4, 4);
    return value;
}

// Bytes of an enumeration or text entry after its length word: text, terminator, zero fill to 4.
int paddedLength(int textLength) { return (textLength + 1 + 3) / 4 * 4; }

}  // namespace

ParaSet_c::ParaSet_c(std::int32_t moduleId, int setCount, int count)
    : moduleId_(moduleId), count_(count > 0 ? count : 0), setCount_(setCount > 0 ? setCount : 0) {
    // The product is taken in 64 bits, so a large count times setCount cannot overflow int before
    // the 50,000,000 limit is checked.
    const long long total = static_cast<long long>(count_) * setCount_;
    if (count_ <= 0 || setCount_ <= 0 || total > 50000000) return;
    parameters_ = new (std::nothrow) Parameter_c[static_cast<std::size_t>(total)];
    definitions_ = new (std::nothrow) ParameterDefinition_c[static_cast<std::size_t>(count_)];
    setTable_ = new (std::nothrow) Parameter_c*[static_cast<std::size_t>(setCount_)];
    // If any allocation failed, valid_ stays false and the destructor frees whatever was
    // allocated; every accessor then returns null, zero or empty text.
    if (parameters_ == nullptr || definitions_ == nullptr || setTable_ == nullptr) return;
    buildSetTable();
    for (int i = 0; i < count_; ++i) parameters_[i].setDefinition(&definitions_[i]);
    valid_ = true;
}

ParaSet_c::~ParaSet_c() {
    if (parameters_ != nullptr) {
        const long long total = static_cast<long long>(count_) * setCount_;
        // Each parameter drops its definition first, so the parameter destructors, which run after
        // definitions_ is deleted on the next line, find no pointer into it.
        for (long long i = 0; i < total; ++i) parameters_[i].releaseDefinition();
    }
    delete[] definitions_;
    delete[] parameters_;
    delete[] setTable_;
}

void ParaSet_c::buildSetTable() {
    if (setTable_ == nullptr || parameters_ == nullptr) return;
    // Row s starts s * count_ parameters into the array: with count 10, set 2 starts at parameter
    // 20.
    for (int s = 0; s < setCount_; ++s) setTable_[s] = parameters_ + static_cast<std::size_t>(s) * count_;
}

Parameter_c* ParaSet_c::at(int set, int index) {
    if (!valid_ || !isValidSet(set)) return nullptr;
    // The index is clamped rather than rejected: with 8 parameters, index 12 reaches parameter 7
    // and index -3 reaches parameter 0.
    return &setTable_[set][clampInt(index, 0, count_ - 1)];
}

const Parameter_c* ParaSet_c::at(int set, int index) const {
    if (!valid_ || !isValidSet(set)) return nullptr;
    return &setTable_[set][clampInt(index, 0, count_ - 1)];
}

// Used by the block functions, so an out-of-range set reads or writes the first or last set
// instead of failing.
int ParaSet_c::clampSet(int set) const { return clampInt(set, 0, setCount_ - 1); }

Parameter_c* ParaSet_c::getParameter(int set, int index) {
    if (!valid_ || !isValidSet(set) || index < 0 || index >= count_) return nullptr;
    return &setTable_[set][index];
}

const Parameter_c* ParaSet_c::getParameter(int set, int index) const {
    if (!valid_ || !isValidSet(set) || index < 0 || index >= count_) return nullptr;
    return &setTable_[set][index];
}

void ParaSet_c::resetSet(int set) { resetRange(set, set + 1); }

void ParaSet_c::resetRange(int first, int end) {
    // A locked set keeps its values here, just as readData leaves a locked set untouched.
    if (!valid_ || locked_) return;
    // Example: resetRange(2, 9) with 4 sets keeps first at 2, caps end at 4 and resets sets 2 and
    // 3.
    first = first < 0 ? 0 : (first > end - 1 ? end - 1 : first);
    if (first < 0) first = 0;
    if (end > setCount_) end = setCount_;
    if (end < first + 1) end = first + 1;
    // A range that starts beyond the last set resets nothing.
    if (end > setCount_) end = setCount_;
    for (int s = first; s < end; ++s) {
        for (int i = 0; i < count_; ++i) setTable_[s][i].restoreDefault();
    }
}

void ParaSet_c::resetAll() { resetRange(0, setCount_); }

void ParaSet_c::setInstance(int instance) { instance_ = instance; }

void ParaSet_c::finishDefinition() {
    if (!valid_) return;
    for (int s = 1; s < setCount_; ++s) {
        // assignFrom uses set 0's definition pointer unless that definition is private, in which
        // case each set gets its own copy; texts and arrays are duplicated.
        for (int i = 0; i < count_; ++i) setTable_[s][i].assignFrom(setTable_[0][i]);
    }
    defined_ = true;
}

bool ParaSet_c::isDefined() const { return defined_; }

bool ParaSet_c::isValidSet(int set) const { return set >= 0 && set < setCount_; }

void ParaSet_c::setNormalized(int set, int index, float x) {
    if (Parameter_c* p = at(set, index)) p->setNormalized(x);
}

float ParaSet_c::getNormalized(int set, int index) const {
    const Parameter_c* p = at(set, index);
    return p != nullptr ? p->getNormalized() : 0.0f;
}

void ParaSet_c::setValue(int set, int index, int v) {
    if (Parameter_c* p = at(set, index)) p->setValue(v);
}

void ParaSet_c::setMaximum(int set, int index, int max) {
    if (Parameter_c* p = at(set, index)) p->setMaximum(max);
}

void ParaSet_c::setMinimum(int set, int index, int min) {
    if (Parameter_c* p = at(set, index)) p->setMinimum(min);
}

float ParaSet_c::getFloat(int set, int index) const {
    const Parameter_c* p = at(set, index);
    return p != nullptr ? p->getFloat() : 0.0f;
}

int ParaSet_c::getValue(int set, int index) const {
    const Parameter_c* p = at(set, index);
    return p != nullptr ? p->getValue() : 0;
}

void ParaSet_c::setBool(int set, int index, bool on) {
    if (Parameter_c* p = at(set, index)) p->setBool(on);
}

bool ParaSet_c::getBool(int set, int index) const {
    const Parameter_c* p = at(set, index);
    return p != nullptr && p->getBool();
}

float ParaSet_c::getDefaultNormalized(int set, int index) const {
    const Parameter_c* p = at(set, index);
    return p != nullptr ? p->getDefaultNormalized() : 0.0f;
}

int ParaSet_c::findEnumIndex(int set, int index, const char* name) const {
    const Parameter_c* p = at(set, index);
    return p != nullptr ? p->findEnumIndex(name) : 0;
}

float ParaSet_c::getGain(int set, int index) const {
    const Parameter_c* p = at(set, index);
    return p != nullptr ? p->getGain() : 0.0f;
}

void ParaSet_c::setString(int set, int index, const char* text) {
    if (Parameter_c* p = at(set, index)) p->setString(text);
}

void ParaSet_c::getString(int set, int index, char* out, int len) const {
    if (out == nullptr || len <= 0) return;
    out[0] = 0;
    if (const Parameter_c* p = at(set, index)) p->getString(out, len);
}

void ParaSet_c::getStringObject(int set, int index, std::string& out) const {
    out.clear();
    // The text is copied into out, and an invalid set leaves out empty.
    if (const Parameter_c* p = at(set, index)) out = p->getText();
}

float ParaSet_c::getStep(int index, int direction) const {
    // Always measured on set 0; a set whose range was changed by setMinimum or setMaximum can have
    // a different real step.
    const Parameter_c* p = at(0, index);
    return p != nullptr ? p->getStep(direction) : 0.0f;
}

void ParaSet_c::getUnit(int set, int index, char* out) const {
    if (out == nullptr) return;
    out[0] = 0;
    if (const Parameter_c* p = at(set, index)) p->getUnit(out, 24);
}

void ParaSet_c::getDisplay(int set, int index, char* out, int len) {
    if (out == nullptr || len <= 0) return;
    out[0] = 0;
    if (Parameter_c* p = at(set, index)) p->getDisplay(out, len);
}

void ParaSet_c::getName(int set, int index, char* out) const {
    if (out == nullptr) return;
    out[0] = 0;
    if (const Parameter_c* p = at(set, index)) p->getName(out, 24);
}

Parameter_c* ParaSet_c::getParameters(int set) {
    if (!valid_ || !isValidSet(set)) return nullptr;
    return setTable_[set];
}

const Parameter_c* ParaSet_c::getParameters(int set) const {
    if (!valid_ || !isValidSet(set)) return nullptr;
    return setTable_[set];
}

int ParaSet_c::getDataSize(int set) const {
    if (!valid_) return 0;
    // Sizes follow writeData entry for entry, starting with the 12 header bytes.
    const Parameter_c* parameters = setTable_[clampSet(set)];
    int size = 12;
    char entry[Parameter_c::kTextBufferSize];
    for (int i = 0; i < count_; ++i) {
        const Parameter_c& p = parameters[i];
        switch (p.getKind()) {
        case kParamEnum:
            p.getEntryText(entry, sizeof(entry));
            // An entry is one length word plus its text padded to a multiple of 4 with at least
            // one zero byte: a 3-character entry takes 4 + 4 bytes, and a 4-character one takes 4
            // + 8.
            size += 4 + paddedLength(static_cast<int>(std::strlen(entry)));
            break;
        case kParamText:
            size += 4 + paddedLength(static_cast<int>(std::strlen(p.getText())));
            break;
        case kParamArray:
            // An array takes its count word plus 4 bytes per element.
            size += 4 + 4 * p.getArrayCount();
            break;
        default:
            size += 4;
            break;
        }
    }
    return size;
}

int ParaSet_c::writeData(void* destination, int set) const {
    if (!valid_ || destination == nullptr) return 0;
    unsigned char* out = static_cast<unsigned char*>(destination);
    const Parameter_c* parameters = setTable_[clampSet(set)];
    putWord(out, 0, moduleId_);
    // Word 1 is left for the size, which is written once all entries are done; a negative instance
    // is stored as 0.
    putWord(out, 2, instance_ < 0 ? 0 : instance_);
    int w = 3;
    char entry[Parameter_c::kTextBufferSize];
    for (int i = 0; i < count_; ++i) {
        const Parameter_c& p = parameters[i];
        const int kind = p.getKind();
        if (kind == kParamEnum || kind == kParamText) {
            const char* text = p.getText();
            if (kind == kParamEnum) {
                p.getEntryText(entry, sizeof(entry));
                text = entry;
            }
            const int length = static_cast<int>(std::strlen(text));
            const int padded = paddedLength(length);
            // The length word holds the padded byte count rather than the text length, so a reader
            // skips padded / 4 words.
            putWord(out, w++, padded);
            unsigned char* bytes = out + static_cast<std::size_t>(w) * 4;
            // Zeroing the padded area first keeps the terminator and the fill bytes zero; the text
            // is then copied over it.
            std::memset(bytes, 0, static_cast<std::size_t>(padded));
            std::memcpy(bytes, text, static_cast<std::size_t>(length));
            w += padded / 4;
        } else if (kind == kParamArray) {
            const int n = p.getArrayCount();
            putWord(out, w++, n);
            const float* elements = p.getArray();
            for (int j = 0; j < n; ++j) {
                // A parameter without array storage still writes n zero words, so the block size
                // matches getDataSize.
                const float f = elements != nullptr ? elements[j] : 0.0f;
                std::memcpy(out + static_cast<std::size_t>(w++) * 4, &f, 4);
            }
        } else {
            putWord(out, w++, p.getValue());
        }
    }
    // The total byte count, header included, goes into word 1.
    putWord(out, 1, w * 4);
    return w * 4;
}

// Inner lengths are trusted only as far as the block reaches: an entry whose text or array runs
// past the end of the block is not applied (the parameter keeps its default) and reading stops.
int ParaSet_c::readData(const void* source, int sizeBytes, int set) {
    if (!valid_ || count_ <= 0 || source == nullptr || sizeBytes < 0) return 0;
    // A locked set returns sizeBytes as if the block had been read, leaving the parameters
    // unchanged.
    if (locked_) return sizeBytes;
    const unsigned char* in = static_cast<const unsigned char*>(source);
    Parameter_c* parameters = setTable_[clampSet(set)];
    const int words = sizeBytes / 4;
    // Reading starts after the three header words; the module id and size words are not checked
    // here.
    int w = 3;
    char text[Parameter_c::kTextBufferSize];
    // Stops when the block runs out or every parameter has been read; parameters that are not
    // reached keep their current values rather than their defaults.
    for (int i = 0; w < words && i < count_; ++i) {
        Parameter_c& p = parameters[i];
        // Each parameter that is reached is reset first, so an entry that is empty or not applied
        // leaves it at its default.
        p.restoreDefault();
        const int kind = p.getKind();
        if (kind == kParamEnum || kind == kParamText) {
            const std::int32_t length = getWord(in, w++);
            // A length of 0 or less applies nothing and consumes only the length word.
            if (length >= 1) {
                // (words - w) * 4 is the number of bytes left: a length of 8 with one word left
                // stops reading.
                if (length > (words - w) * 4) break;
                // Text longer than kMaxTextLength is cut to fit the buffer, but w still advances
                // by the full stored length.
                const int n = length < Parameter_c::kMaxTextLength ? length : Parameter_c::kMaxTextLength;
                std::memcpy(text, in + static_cast<std::size_t>(w) * 4, static_cast<std::size_t>(n));
                text[n] = 0;
                p.setString(text);
                w += length / 4;
            }
        } else if (kind == kParamArray) {
            const std::int32_t n = getWord(in, w++);
            // A negative count, or a count larger than the words left, stops reading before any
            // element is applied.
            if (n < 0 || n > words - w) break;
            for (int j = 0; j < n; ++j) {
                float f = 0.0f;
                std::memcpy(&f, in + static_cast<std::size_t>(w + j) * 4, 4);
                // setArrayValue clamps j, so a stored element past this parameter's own count
                // lands on its last element.
                p.setArrayValue(j, f);
            }
            w += n;
        } else {
            // Every other kind is one plain value word, clamped into range by setValue.
            p.setValue(getWord(in, w++));
        }
    }
    return sizeBytes;
}

void ParaSet_c::setLocked(bool locked) { locked_ = locked; }
