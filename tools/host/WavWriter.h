// Writes 32-bit float WAV files as readers expect them for a non-PCM format: a RIFF "WAVE" file
// with an 18-byte "fmt " chunk (format tag 3, IEEE float, with its cbSize field of 0), a "fact"
// chunk holding the frame count, then "data" with the interleaved little-endian samples. sox,
// libsndfile and DAWs read it without complaint; the 16-byte fmt chunk libsndfile writes for float
// WAV makes sox warn "wave header missing extended part of fmt chunk", and its WAVEX form does too.
//
// The samples go to "OUT.part" next to the target and the file is renamed to OUT only when everything
// was written, so a failed render never leaves a half-written file or destroys an earlier one.
// UI thread (an offline render).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class WavWriter_c {
public:
    static constexpr int kHeaderBytes = 58;  // RIFF header 12, fmt 8 + 18, fact 8 + 4, data header 8
    static constexpr int kMaxChannels = 256;

    WavWriter_c() = default;
    ~WavWriter_c();  // an unfinished file is removed
    WavWriter_c(const WavWriter_c&) = delete;
    WavWriter_c& operator=(const WavWriter_c&) = delete;

    // The most frames a file of `channels` channels can hold: the RIFF sizes are 32-bit.
    static long long maxFrames(int channels);

    // False with error() set when the file cannot be created.
    bool open(const std::string& path, int channels, int sampleRate);
    // Frames from separate channel arrays (as a plug-in writes them). False (file dropped) when the
    // file cannot take them, also when they would pass maxFrames.
    bool write(const float* const* channels, int frames);
    // Finishes the header and puts the file in place; false (file removed) when that fails.
    bool close();
    // Drops an open file without putting it in place.
    void abandon();

    const std::string& error() const { return error_; }
    long long framesWritten() const { return frames_; }

private:
    bool fail(const std::string& message);
    bool writeHeader();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string partPath_;
    int channels_ = 0;
    int sampleRate_ = 0;
    long long frames_ = 0;
    std::vector<unsigned char> bytes_;  // one block of interleaved little-endian samples
    std::string error_;
};
