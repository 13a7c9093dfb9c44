// A named audio buffer: up to 6 channels of `capacity` samples that know what they hold in the current
// block (nothing, mono, stereo or six channels) and convert on access, so a mono writer can add into a
// stereo bus and a stereo reader can read a mono bus.
//
// Sub-buffers: [0] channel 0 (left or mono), [1] aux (mono mixing), [2] channel 1 (right), [3] aux 2,
// [4]..[7] channels 2..5. Owned sub-buffers hold capacity + 5 floats. An external buffer owns only its
// aux sub-buffers; its channel memory (the host's outputs for "OutBuf") is set from outside.
//
// Silence is the shared anti-denormal pattern, never zeros. Every pointer an open operation hands out
// points at the current position; the writer or reader uses at most the block length (set by
// prepareBlock) from there. Opens fail (false, null pointers) on an invalid buffer, with too few
// channels, or when the block would run past the capacity.
//
// Threads: created and resized on the UI thread during assembly; everything else runs on the audio
// thread. No allocation after creation.
#pragma once

#include "platform/Tool.h"

class InBuffer2_c : public Tool_c {
public:
    static constexpr int kMaxChannels = 6;
    static constexpr int kSubBuffers = 8;
    static constexpr int kNameSize = 32;

    // Write states.
    enum State { kUntouched = 0, kMonoOpen = 1, kStereoOpen = 2, kSixOpen = 3, kWritten = 4 };

    InBuffer2_c();
    InBuffer2_c(const InBuffer2_c&) = delete;
    InBuffer2_c& operator=(const InBuffer2_c&) = delete;

    ~InBuffer2_c() override;
    // External buffer: owns only the aux sub-buffers; prepared per instrument, not per voice.
    virtual void createExternal(const char* name, int capacity, int channels, const float* silence);
    // Nothing for capacity <= 0, channels outside 1..6 or no silence.
    virtual void create(const char* name, int capacity, int channels, const float* silence, bool preparePerVoice,
                        bool preparePerInstrument);
    // Frees, reallocates, validates and fills with silence (valid buffers only). UI thread.
    virtual void resize(int capacity);
    // Channel i's memory goes to sub-buffer 0, 2, 4, 5, 6, 7 for i = 0..5 (pointers[0..channels-1]).
    virtual void setExternalChannels(float* const* pointers);
    virtual int getChannelCount() const;
    // Channel 0 copied to channel 1 from the position, n samples.
    virtual void copyLeftToRight(int n);
    // Only when valid and n <= capacity: silences what the last block wrote, then starts a block of n
    // samples (holds nothing, state 0, position 0).
    virtual void prepareBlock(int n);
    // Copies the n samples in as mono (or adds them to both channels of stereo content) unless all of
    // them are within 1e-5 of zero. Only when no write is open.
    virtual void writeMono(const float* samples, int n);
    virtual void writeStereo(const float* left, const float* right, int n);
    // Adds (copies) the source's content in its format; gains: one factor per 8 samples, or null.
    virtual void addFrom(InBuffer2_c* source, int n, bool asStereo, const float* gains);
    virtual void copyFrom(InBuffer2_c* source, int n, bool asStereo, const float* gains);
    // True when the buffer is prepared by nobody; the position moves by n for those and external ones.
    virtual bool advance(int n);
    virtual void rewind();
    // Adds the content to two outside arrays: mono to both, stereo channel by channel.
    virtual void addInto(float* left, float* right, int n);
    // Stereo content only: with mix, channel 0 = (channel 0 + channel 1) / 2; then it holds mono.
    virtual void makeMono(bool mix);
    // Every sample of the held channels within 0.001 of zero.
    virtual bool isSilent() const;
    // direct: write straight into channel 0 (external buffers only), never through aux.
    virtual bool openMonoWrite(bool direct, float*& out);
    virtual bool openStereoWrite(bool direct, float*& left, float*& right);
    virtual bool openSixWrite(float* out[kMaxChannels]);
    virtual bool openMonoRead(bool allowMix, float*& out);
    // Mono content: both pointers at channel 0 (one channel suffices); six-channel content fails.
    virtual bool openStereoRead(float*& left, float*& right);
    virtual bool openSixRead(float* out[kMaxChannels]);
    virtual void closeMonoWrite();
    virtual void closeStereoWrite();
    virtual void closeSixWrite();
    // destination[i] += gains[i / 8] x source[i]
    virtual void addWithGain(float* destination, const float* source, int n, const float* gains);
    // destination[i] = gains[i / 8] x source[i]
    virtual void copyWithGain(float* destination, const float* source, int n, const float* gains);

    // ---- Plain accessors.
    const char* getName() const { return name; }
    bool isValid() const { return valid; }
    bool isExternal() const { return external; }
    bool isPreparedPerVoice() const { return preparePerVoice; }
    bool isPreparedPerInstrument() const { return preparePerInstrument; }
    bool holdsMonoContent() const { return holdsMono; }
    bool holdsStereoContent() const { return holdsStereo; }
    bool holdsSixContent() const { return holdsSix; }
    bool holdsNothing() const { return !holdsMono && !holdsStereo && !holdsSix; }
    int getState() const { return state; }
    int getCapacity() const { return capacity; }
    int getBlockLength() const { return blockLength; }
    int getPosition() const { return position; }
    // Channel memory at the current position (null when missing); for tests and inspection.
    float* channelAt(int channel) const;

protected:
    // The six internal operations.
    virtual bool allocate();
    virtual void release();
    virtual void silenceAll();
    virtual void silenceAux();
    virtual void silenceWritten();
    virtual void validate();

private:
    // The creation steps both create functions share: forget the old memory and name the buffer;
    // check the sizes; take the pattern and the sizes, allocate and silence.
    void begin(const char* bufferName, bool externalChannels);
    static bool sizesFit(int bufferCapacity, int channelCount, const float* silencePattern);
    void build(int bufferCapacity, int channelCount, const float* silencePattern);
    static int channelSlot(int channel);
    bool owns(int slot) const;
    void silenceSlot(int slot, int n);
    // Samples available from the position for owned memory (the declared capacity for external).
    int room() const;
    // The block from the position, limited to the room.
    int span() const;
    bool ready(int channelsNeeded, int length) const;
    void transfer(InBuffer2_c* source, int n, bool asStereo, const float* gains, bool add);
    static void addSamples(float* destination, const float* source, int n, const float* gains);
    static void copySamples(float* destination, const float* source, int n, const float* gains);

    char name[kNameSize] = {};
    bool preparePerVoice = false;
    bool preparePerInstrument = false;
    const float* silence = nullptr;
    int channels = 0;
    int subBufferCount = 0;
    int capacity = 0;
    int state = kUntouched;
    bool valid = false;
    bool external = false;
    bool holdsMono = false;
    bool holdsStereo = false;
    bool holdsSix = false;
    bool auxDirty = false;
    bool aux2Dirty = false;
    bool writingAux = false;  // the open write goes to the aux sub-buffer(s)
    int blockLength = 0;
    int preparedLength = 0;
    int position = 0;
    float* subBuffers[kSubBuffers] = {};
};
