/*
 * Implements the named buffer: creation allocates the owned sub-buffers and fills them with the
 * silence pattern, prepareBlock silences what the last block wrote and resets per-block state, and
 * the open and close calls convert between formats. The flags holdsMono, holdsStereo and holdsSix
 * record what the block holds; they decide both the conversion on access and what prepareBlock
 * must silence next. Writes go through an open/close pair guarded by state; a mono or stereo write
 * onto wider content lands in aux first and is added to the channels on close. transfer picks a
 * path from the source's format and reuses those same calls.
 */
#include "framework/InBuffer2.h"

#include <cmath>
#include <cstring>
#include <new>

#include "framework/DenormalPattern.h"
#include "framework/Support.h"

namespace {

// Larger buffers are refused (they would only come from a bad argument).
constexpr int kMaxCapacity = 1 << 22;
// writeMono and writeStereo ignore input whose every sample lies within this of zero.
constexpr float kWriteThreshold = 1e-5f;
// isSilent's tolerance, far looser than the write threshold.
constexpr float kSilentThreshold = 0.001f;

}  // namespace

InBuffer2_c::InBuffer2_c() = default;

InBuffer2_c::~InBuffer2_c() { release(); }

int InBuffer2_c::channelSlot(int channel) {
    // Slots 1 and 3 are aux, so channels skip them; out-of-range channels clamp, -1 to slot 0 and
    // 9 to slot 7.
    static const int slots[kMaxChannels] = {0, 2, 4, 5, 6, 7};
    return slots[channel < 0 ? 0 : (channel >= kMaxChannels ? kMaxChannels - 1 : channel)];
}

bool InBuffer2_c::owns(int slot) const {
    if (slot < 0 || slot >= kSubBuffers || channels < 1) return false;
    // External buffers own aux 1 always and aux 2 only beyond two channels; channel memory comes
    // from setExternalChannels.
    if (external) return slot == 1 || (slot == 3 && channels > 2);
    // Owned buffers own slots 0..subBufferCount-1; two channels own 0..2, channels plus the mono
    // aux.
    return slot < subBufferCount;
}

// ---- Creation

void InBuffer2_c::create(const char* bufferName, int bufferCapacity, int channelCount, const float* silencePattern,
                         bool perVoice, bool perInstrument) {
    // begin runs before the size check, so a rejected create still frees the old memory and leaves
    // the buffer invalid with zero channels.
    begin(bufferName, false);
    if (!sizesFit(bufferCapacity, channelCount, silencePattern)) return;
    preparePerVoice = perVoice;
    preparePerInstrument = perInstrument;
    build(bufferCapacity, channelCount, silencePattern);
}

void InBuffer2_c::createExternal(const char* bufferName, int bufferCapacity, int channelCount,
                                 const float* silencePattern) {
    begin(bufferName, true);
    // These flags are set before the size check, so they hold even when creation is refused.
    preparePerVoice = false;
    preparePerInstrument = true;
    if (!sizesFit(bufferCapacity, channelCount, silencePattern)) return;
    build(bufferCapacity, channelCount, silencePattern);
}

void InBuffer2_c::begin(const char* bufferName, bool externalChannels) {
    release();
    copyText(name, bufferName, sizeof name);
    valid = false;
    external = externalChannels;
    channels = 0;
    capacity = 0;
    subBufferCount = 0;
}

bool InBuffer2_c::sizesFit(int bufferCapacity, int channelCount, const float* silencePattern) {
    return bufferCapacity > 0 && bufferCapacity <= kMaxCapacity && channelCount >= 1 && channelCount <= kMaxChannels &&
           silencePattern != nullptr;
}

void InBuffer2_c::build(int bufferCapacity, int channelCount, const float* silencePattern) {
    silence = silencePattern;
    channels = channelCount;
    // Four channels use slots 0, 2, 4, 5 plus aux 1 and 3, so six slots, 0..5.
    subBufferCount = channels == 1 ? 1 : (channels == 2 ? 3 : channels + 2);
    capacity = bufferCapacity;
    allocate();
    validate();
    // Fills capacity + 5 floats per owned slot, covering the tail allocate adds.
    if (valid) silenceAll();
}

void InBuffer2_c::resize(int newCapacity) {
    if (!valid || newCapacity <= 0 || newCapacity > kMaxCapacity) return;
    // channels and external survive release, so allocate rebuilds exactly the same set of slots.
    release();
    capacity = newCapacity;
    allocate();
    validate();
    if (valid) silenceAll();
}

void InBuffer2_c::setExternalChannels(float* const* pointers) {
    if (!external) return;  // an owned buffer's channel memory is its own
    // Null unbinds every channel; ready then refuses every open until memory is bound again.
    for (int i = 0; i < channels; ++i) subBuffers[channelSlot(i)] = pointers != nullptr ? pointers[i] : nullptr;
}

int InBuffer2_c::getChannelCount() const { return channels; }

// ---- Internal operations

bool InBuffer2_c::allocate() {
    bool ok = true;
    for (int slot = 0; slot < kSubBuffers; ++slot) {
        if (!owns(slot)) continue;
        // A failed allocation leaves the slot null, which validate turns into valid = false.
        subBuffers[slot] = new (std::nothrow) float[static_cast<std::size_t>(capacity) + 5];
        if (subBuffers[slot] == nullptr) ok = false;
    }
    return ok;
}

void InBuffer2_c::release() {
    for (int slot = 0; slot < kSubBuffers; ++slot) {
        // Only owned slots are deleted, so outside channel memory is never freed here.
        if (owns(slot)) {
            delete[] subBuffers[slot];
            subBuffers[slot] = nullptr;
        }
    }
    valid = false;
}

void InBuffer2_c::validate() {
    valid = capacity > 0 && channels > 0 && silence != nullptr;
    for (int slot = 0; valid && slot < kSubBuffers; ++slot) {
        if (owns(slot) && subBuffers[slot] == nullptr) valid = false;
    }
    // A fresh buffer: the first block may use the whole capacity.
    blockLength = capacity;
    preparedLength = capacity;
    position = 0;
    state = kUntouched;
    holdsMono = holdsStereo = holdsSix = false;
    auxDirty = aux2Dirty = false;
    writingAux = false;
}

void InBuffer2_c::silenceSlot(int slot, int n) {
    if (!owns(slot) || subBuffers[slot] == nullptr) return;
    // Capped at the allocated size of capacity + 5.
    if (n > capacity + 5) n = capacity + 5;
    fillDenormalPattern(subBuffers[slot], n, silence);
}

void InBuffer2_c::silenceAll() {
    for (int slot = 0; slot < kSubBuffers; ++slot) silenceSlot(slot, capacity + 5);
}

void InBuffer2_c::silenceAux() {
    silenceSlot(1, preparedLength);
    silenceSlot(3, preparedLength);
}

void InBuffer2_c::silenceWritten() {
    int held = 0;
    if (holdsMono) held = 1;
    else if (holdsStereo) held = 2;
    else if (holdsSix) held = 6;
    else if (state != kUntouched) held = channels;  // a write was opened but never closed
    if (held > channels) held = channels;
    for (int i = 0; i < held; ++i) silenceSlot(channelSlot(i), preparedLength);
    if (auxDirty) silenceSlot(1, preparedLength);
    if (aux2Dirty) silenceSlot(3, preparedLength);
}

// ---- Helpers

int InBuffer2_c::room() const { return capacity - position > 0 ? capacity - position : 0; }

// Capacity 512, block 128, position 448: room is 64, so span is 64.
int InBuffer2_c::span() const { return blockLength < room() ? blockLength : room(); }

bool InBuffer2_c::ready(int channelsNeeded, int length) const {
    // Opens pass length 0, which any ready buffer accepts; they rely on span for the extent they
    // hand out.
    if (!valid || channels < channelsNeeded || length < 0 || length > span()) return false;
    for (int i = 0; i < channels; ++i) {
        if (subBuffers[channelSlot(i)] == nullptr) return false;  // external memory not bound yet
    }
    return true;
}

float* InBuffer2_c::channelAt(int channel) const {
    if (channel < 0 || channel >= channels) return nullptr;
    float* base = subBuffers[channelSlot(channel)];
    return base != nullptr ? base + position : nullptr;
}

void InBuffer2_c::addSamples(float* d, const float* s, int n, const float* gains) {
    if (gains == nullptr) {
        for (int i = 0; i < n; ++i) d[i] += s[i];
    } else {
        // One gain per 8 samples: n = 20 reads gains[0..2].
        for (int i = 0; i < n; ++i) d[i] += gains[i >> 3] * s[i];
    }
}

void InBuffer2_c::copySamples(float* d, const float* s, int n, const float* gains) {
    if (gains == nullptr) {
        // memmove tolerates overlapping ranges.
        std::memmove(d, s, static_cast<std::size_t>(n) * sizeof(float));
    } else {
        for (int i = 0; i < n; ++i) d[i] = gains[i >> 3] * s[i];
    }
}

void InBuffer2_c::addWithGain(float* destination, const float* source, int n, const float* gains) {
    // Unlike addSamples, a null gains array is refused here rather than treated as unity.
    if (destination == nullptr || source == nullptr || gains == nullptr || n <= 0) return;
    addSamples(destination, source, n, gains);
}

void InBuffer2_c::copyWithGain(float* destination, const float* source, int n, const float* gains) {
    if (destination == nullptr || source == nullptr || gains == nullptr || n <= 0) return;
    copySamples(destination, source, n, gains);
}

// ---- Block handling

void InBuffer2_c::prepareBlock(int n) {
    if (!valid || n < 0 || n > capacity) return;
    // An external buffer silences only its aux slots, since its channel memory is not its own; an
    // owned buffer skips silencing when the last block left nothing.
    if (external) silenceAux();
    else if (state != kUntouched || holdsMono || holdsStereo || holdsSix || auxDirty || aux2Dirty) silenceWritten();
    blockLength = n;
    // preparedLength is the extent the next block's silencing covers.
    preparedLength = n;
    holdsMono = holdsStereo = holdsSix = false;
    auxDirty = aux2Dirty = false;
    writingAux = false;
    state = kUntouched;
    position = 0;
}

bool InBuffer2_c::advance(int n) {
    const bool nobody = !preparePerVoice && !preparePerInstrument;
    // The position moves only for external buffers or ones prepared by nobody, and stops growing
    // once past kMaxCapacity; other buffers keep theirs.
    if ((external || nobody) && n > 0 && position <= kMaxCapacity) position += n;
    return nobody;
}

void InBuffer2_c::rewind() { position = 0; }

void InBuffer2_c::copyLeftToRight(int n) {
    if (n <= 0 || !ready(2, n)) return;
    std::memmove(channelAt(1), channelAt(0), static_cast<std::size_t>(n) * sizeof(float));
}

// ---- Writes

bool InBuffer2_c::openMonoWrite(bool direct, float*& out) {
    out = nullptr;
    // Direct writes are allowed only on external buffers.
    if (!ready(1, 0) || (direct && !external)) return false;
    // Any open write blocks a second open until it is closed.
    if (state >= kMonoOpen && state <= kSixOpen) return false;  // one write at a time
    // A mixed mono write onto stereo or six-channel content goes to aux 1, re-silenced first if an
    // earlier mix left data there; close adds it into the channels.
    if (!direct && (holdsStereo || holdsSix) && subBuffers[1] != nullptr) {
        if (auxDirty) silenceSlot(1, preparedLength);
        auxDirty = true;
        writingAux = true;
        out = subBuffers[1] + position;
    } else {
        writingAux = false;
        out = channelAt(0);
    }
    state = kMonoOpen;
    return true;
}

void InBuffer2_c::closeMonoWrite() {
    if (state != kMonoOpen) return;
    if (writingAux) {
        const float* aux = subBuffers[1] + position;
        const int n = span();
        // Six-channel content takes the mono signal in all six channels, stereo in both.
        const int targets = holdsSix ? 6 : (holdsStereo ? 2 : 0);
        for (int c = 0; c < targets && c < channels; ++c) addSamples(channelAt(c), aux, n, nullptr);
    } else if (!holdsStereo && !holdsSix) {
        // Only untouched content becomes mono; direct writes onto wider content leave its format
        // unchanged.
        holdsMono = true;
    }
    writingAux = false;
    state = kWritten;
}

bool InBuffer2_c::openStereoWrite(bool direct, float*& left, float*& right) {
    left = right = nullptr;
    if (!ready(2, 0) || (direct && !external)) return false;
    if (state >= kMonoOpen && state <= kSixOpen) return false;
    if (holdsMono) {
        // Mono content is promoted by duplicating channel 0 into channel 1 over the span.
        std::memmove(channelAt(1), channelAt(0), static_cast<std::size_t>(span()) * sizeof(float));
        holdsMono = false;
        holdsStereo = true;
    }
    // On six-channel content the stereo write goes to the aux pair instead.
    if (!direct && holdsSix && subBuffers[1] != nullptr && subBuffers[3] != nullptr) {
        if (auxDirty) silenceSlot(1, preparedLength);
        if (aux2Dirty) silenceSlot(3, preparedLength);
        auxDirty = aux2Dirty = true;
        writingAux = true;
        left = subBuffers[1] + position;
        right = subBuffers[3] + position;
    } else {
        writingAux = false;
        left = channelAt(0);
        right = channelAt(1);
    }
    state = kStereoOpen;
    return true;
}

void InBuffer2_c::closeStereoWrite() {
    if (state != kStereoOpen) return;
    if (writingAux && holdsSix) {
        const int n = span();
        const float* auxLeft = subBuffers[1] + position;
        const float* auxRight = subBuffers[3] + position;
        addSamples(channelAt(0), auxLeft, n, nullptr);
        addSamples(channelAt(4), auxLeft, n, nullptr);
        addSamples(channelAt(1), auxRight, n, nullptr);
        // Left goes into channels 0 and 4, right into 1 and 5; channels 2 and 3 are untouched.
        addSamples(channelAt(5), auxRight, n, nullptr);
    } else if (!holdsMono && !holdsStereo && !holdsSix) {
        holdsStereo = true;
    }
    writingAux = false;
    state = kWritten;
}

bool InBuffer2_c::openSixWrite(float* out[kMaxChannels]) {
    if (out == nullptr) return false;
    for (int i = 0; i < kMaxChannels; ++i) out[i] = nullptr;
    if (!ready(6, 0)) return false;
    if (state >= kMonoOpen && state <= kSixOpen) return false;
    const std::size_t bytes = static_cast<std::size_t>(span()) * sizeof(float);
    if (holdsMono) {
        // Upmixing fills the missing channels from what is held: mono into 1, 4, 5; stereo left
        // into 4 and right into 5. Channels 2 and 3 keep their contents.
        std::memmove(channelAt(1), channelAt(0), bytes);
        std::memmove(channelAt(4), channelAt(0), bytes);
        std::memmove(channelAt(5), channelAt(0), bytes);
    } else if (holdsStereo) {
        std::memmove(channelAt(4), channelAt(0), bytes);
        std::memmove(channelAt(5), channelAt(1), bytes);
    }
    holdsMono = holdsStereo = false;
    holdsSix = true;
    for (int i = 0; i < kMaxChannels; ++i) out[i] = channelAt(i);
    writingAux = false;
    state = kSixOpen;
    return true;
}

void InBuffer2_c::closeSixWrite() {
    if (state != kSixOpen) return;
    holdsSix = true;
    state = kWritten;
}

void InBuffer2_c::writeMono(const float* samples, int n) {
    if (samples == nullptr || n <= 0 || n > span()) return;
    if (state >= kMonoOpen && state <= kSixOpen) return;
    bool audible = false;
    // The scan stops at the first audible sample; input of all 1e-6 values leaves the buffer and
    // its state unchanged.
    for (int i = 0; i < n && !audible; ++i) audible = std::fabs(samples[i]) > kWriteThreshold;
    if (!audible) return;
    float* out = nullptr;
    if (!openMonoWrite(false, out)) return;
    // memcpy replaces what is at out; when out is aux, close then adds it, so mono into stereo
    // content ends up added to both channels.
    std::memcpy(out, samples, static_cast<std::size_t>(n) * sizeof(float));
    closeMonoWrite();
}

void InBuffer2_c::writeStereo(const float* left, const float* right, int n) {
    if (left == nullptr || right == nullptr || n <= 0 || n > span()) return;
    if (state >= kMonoOpen && state <= kSixOpen) return;
    bool audible = false;
    // Audible when either side exceeds the threshold at any sample.
    for (int i = 0; i < n && !audible; ++i) audible = std::fabs(left[i]) > kWriteThreshold || std::fabs(right[i]) > kWriteThreshold;
    if (!audible) return;
    float* l = nullptr;
    float* r = nullptr;
    if (!openStereoWrite(false, l, r)) return;
    std::memcpy(l, left, static_cast<std::size_t>(n) * sizeof(float));
    std::memcpy(r, right, static_cast<std::size_t>(n) * sizeof(float));
    closeStereoWrite();
}

// ---- Reads

bool InBuffer2_c::openMonoRead(bool allowMix, float*& out) {
    out = nullptr;
    if (!ready(1, 0)) return false;
    if (holdsStereo || holdsSix) {
        // Wider content read as mono needs allowMix; the average of channels 0 and 1 is written
        // into aux (0.4 and 0.2 give 0.3), and auxDirty makes the next block silence it.
        if (!allowMix || subBuffers[1] == nullptr) return false;
        float* aux = subBuffers[1] + position;
        const float* l = channelAt(0);
        const float* r = channelAt(1);
        const int n = span();
        for (int i = 0; i < n; ++i) aux[i] = (l[i] + r[i]) * 0.5f;
        auxDirty = true;
        out = aux;
        return true;
    }
    out = channelAt(0);
    return true;
}

bool InBuffer2_c::openStereoRead(float*& left, float*& right) {
    left = right = nullptr;
    // Mono content is read from channel 0 alone, so a one-channel buffer can be read as stereo too.
    if (!ready(holdsMono ? 1 : 2, 0) || holdsSix) return false;
    left = channelAt(0);
    // Mono content aliases both pointers to channel 0.
    right = holdsMono ? channelAt(0) : channelAt(1);
    return true;
}

bool InBuffer2_c::openSixRead(float* out[kMaxChannels]) {
    if (out == nullptr) return false;
    for (int i = 0; i < kMaxChannels; ++i) out[i] = nullptr;
    if (!ready(6, 0)) return false;
    for (int i = 0; i < kMaxChannels; ++i) out[i] = channelAt(i);
    // Missing channels alias held ones: mono sends 1, 4, 5 to channel 0; stereo sends 4 and 5 to
    // channels 0 and 1. Channels 2 and 3 point at their own memory.
    if (holdsMono) {
        out[1] = out[4] = out[5] = channelAt(0);
    } else if (holdsStereo) {
        out[4] = channelAt(0);
        out[5] = channelAt(1);
    }
    return true;
}

// ---- Transfers

void InBuffer2_c::transfer(InBuffer2_c* source, int n, bool asStereo, const float* gains, bool add) {
    // n must fit both spans, and a buffer cannot transfer into itself.
    if (source == nullptr || source == this || n <= 0 || n > span() || n > source->span()) return;
    // Both helpers are static, so op is a plain function pointer.
    auto op = add ? &InBuffer2_c::addSamples : &InBuffer2_c::copySamples;
    if (source->holdsNothing()) {
        // nothing to carry
    } else if (source->holdsMono && !asStereo) {
        float* s = nullptr;
        float* d = nullptr;
        // The destination's write may route through aux when it holds wider content, in which case
        // close adds into its channels.
        if (source->openMonoRead(false, s) && openMonoWrite(false, d)) {
            op(d, s, n, gains);
            closeMonoWrite();
        }
    } else if (source->holdsStereo || asStereo) {
        float* sl = nullptr;
        float* sr = nullptr;
        float* dl = nullptr;
        float* dr = nullptr;
        if (source->openStereoRead(sl, sr) && openStereoWrite(false, dl, dr)) {
            op(dl, sl, n, gains);
            op(dr, sr, n, gains);
            closeStereoWrite();
        }
    } else {
        float* s[kMaxChannels];
        float* d[kMaxChannels];
        // Only six-channel sources reach here; openSixWrite upmixes the destination first.
        if (source->openSixRead(s) && openSixWrite(d)) {
            for (int c = 0; c < kMaxChannels; ++c) op(d[c], s[c], n, gains);
            closeSixWrite();
        }
    }
    // When nothing was written here, the destination takes the source's state, so the next
    // prepareBlock still silences it if the source was written.
    if (state == kUntouched) state = source->state;
}

void InBuffer2_c::addFrom(InBuffer2_c* source, int n, bool asStereo, const float* gains) {
    transfer(source, n, asStereo, gains, true);
}

void InBuffer2_c::copyFrom(InBuffer2_c* source, int n, bool asStereo, const float* gains) {
    transfer(source, n, asStereo, gains, false);
}

void InBuffer2_c::addInto(float* left, float* right, int n) {
    if (n <= 0 || !ready(1, n) || holdsNothing()) return;
    const float* l = channelAt(0);
    // Mono content feeds both outputs.
    const float* r = holdsMono ? l : channelAt(1);
    if (left != nullptr) addSamples(left, l, n, nullptr);
    if (right != nullptr) addSamples(right, r, n, nullptr);
}

void InBuffer2_c::makeMono(bool mix) {
    // With mix, 0.5 and -0.5 become 0; without it channel 0 is kept as is.
    if (!holdsStereo || !ready(2, 0)) return;
    float* l = channelAt(0);
    float* r = channelAt(1);
    const int n = span();
    if (mix) {
        for (int i = 0; i < n; ++i) l[i] = (l[i] + r[i]) * 0.5f;
    }
    holdsStereo = false;
    holdsMono = true;
    // The right channel is refilled with the pattern over the span, and a used aux is silenced and
    // cleared.
    fillDenormalPattern(r, n, silence);
    if (auxDirty) {
        silenceSlot(1, preparedLength);
        auxDirty = false;
    }
}

bool InBuffer2_c::isSilent() const {
    int held = 0;
    if (holdsMono) held = 1;
    else if (holdsStereo) held = 2;
    else if (holdsSix) held = 6;
    // An empty or unready buffer counts as silent.
    if (held == 0 || !ready(held, 0)) return true;
    const int n = span();
    for (int c = 0; c < held; ++c) {
        const float* x = channelAt(c);
        for (int i = 0; i < n; ++i) {
            // The negated comparison makes NaN count as not silent.
            if (!(std::fabs(x[i]) <= kSilentThreshold)) return false;
        }
    }
    return true;
}
