// Owned float channels for processReplacing, with a guard zone after each channel that tells
// whether a plug-in wrote past the frame count it was given. Allocated on the UI thread.
#pragma once

#include <memory>
#include <vector>

class AudioBuffers_c {
public:
    static constexpr int kGuardFrames = 64;
    static constexpr float kGuardValue = 31337.0f;

    AudioBuffers_c() = default;
    AudioBuffers_c(int channels, int frames);
    void allocate(int channels, int frames);  // UI thread

    int channels() const { return channels_; }
    int frames() const { return frames_; }
    float** pointers() { return pointers_.data(); }  // channel pointer array (plus a null entry)
    float* channel(int c) { return pointers_[c]; }
    const float* channel(int c) const { return pointers_[c]; }

    void fill(float value);        // every frame of every channel
    bool guardsIntact() const;     // nothing written after the frames
    void restoreGuards();

private:
    int channels_ = 0;
    int frames_ = 0;
    std::vector<float> storage_;
    std::vector<float*> pointers_;
};
