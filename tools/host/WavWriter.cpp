#include "tools/host/WavWriter.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

WavWriter_c::~WavWriter_c() { abandon(); }

bool WavWriter_c::fail(const std::string& message) {
    error_ = message;
    abandon();
    return false;
}

bool WavWriter_c::open(const std::string& path, int channels, int sampleRate) {
    abandon();
    error_.clear();
    if (path.empty()) return fail("no output file named");
    if (channels < 1 || channels > 256) return fail("cannot write " + std::to_string(channels) + " channels");
    if (sampleRate < 1) return fail("cannot write a sample rate of " + std::to_string(sampleRate));
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (sf_format_check(&info) == 0) return fail("libsndfile refuses a float WAV with these settings");
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        return fail("cannot write " + path + ": it is a folder");
    }
    path_ = path;
    partPath_ = path + ".part";
    file_ = sf_open(partPath_.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
        const std::string why = sf_strerror(nullptr);
        partPath_.clear();  // nothing was created
        return fail("cannot write " + path + ": " + why);
    }
    channels_ = channels;
    frames_ = 0;
    return true;
}

bool WavWriter_c::write(const float* const* channels, int frames) {
    if (file_ == nullptr) return fail("no output file is open");
    if (frames <= 0) return true;
    const std::size_t needed = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    if (interleaved_.size() < needed) interleaved_.resize(needed);
    for (int c = 0; c < channels_; ++c) {
        const float* source = channels[c];
        for (int i = 0; i < frames; ++i) interleaved_[static_cast<std::size_t>(i) * channels_ + c] = source[i];
    }
    const sf_count_t written = sf_writef_float(file_, interleaved_.data(), frames);
    if (written != frames) return fail("writing " + path_ + " failed: " + sf_strerror(file_));
    frames_ += frames;
    return true;
}

bool WavWriter_c::close() {
    if (file_ == nullptr) return fail("no output file is open");
    sf_write_sync(file_);
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) return fail("finishing " + path_ + " failed: " + sf_error_number(closed));
    if (std::rename(partPath_.c_str(), path_.c_str()) != 0) {
        return fail("cannot put " + path_ + " in place: " + std::strerror(errno));
    }
    partPath_.clear();
    return true;
}

void WavWriter_c::abandon() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (!partPath_.empty()) {
        std::remove(partPath_.c_str());
        partPath_.clear();
    }
}
