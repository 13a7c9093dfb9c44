// Writes 32-bit float WAV files through libsndfile. The samples go to "OUT.part" next to the
// target and the file is renamed to OUT only when everything was written, so a failed render never
// leaves a half-written file or destroys an earlier one. UI thread (an offline render).
#pragma once

#include <string>
#include <vector>

struct sf_private_tag;  // libsndfile's SNDFILE

class WavWriter_c {
public:
    WavWriter_c() = default;
    ~WavWriter_c();  // an unfinished file is removed
    WavWriter_c(const WavWriter_c&) = delete;
    WavWriter_c& operator=(const WavWriter_c&) = delete;

    // False with error() set when the file cannot be created.
    bool open(const std::string& path, int channels, int sampleRate);
    // Frames from separate channel arrays (as a plug-in writes them).
    bool write(const float* const* channels, int frames);
    // Finishes the file and puts it in place; false (file removed) when that fails.
    bool close();
    // Drops an open file without putting it in place.
    void abandon();

    const std::string& error() const { return error_; }
    long long framesWritten() const { return frames_; }

private:
    bool fail(const std::string& message);

    sf_private_tag* file_ = nullptr;
    std::string path_;
    std::string partPath_;
    int channels_ = 0;
    long long frames_ = 0;
    std::vector<float> interleaved_;
    std::string error_;
};
