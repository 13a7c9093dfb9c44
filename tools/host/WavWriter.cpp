/*
 * Streams interleaved 32-bit float samples into "PATH.part" behind a 58-byte header that first
 * holds the sizes of an empty file, then on close() rewrites that header with the real frame count
 * and renames the part file onto the target. open() must come first, write() may follow any number
 * of times, and close() or abandon() ends the file. Every failure goes through fail(), which
 * records the message and drops the part file, so after a false return no file is open and error()
 * says why.
 */
#include "tools/host/WavWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint16_t kFormatIeeeFloat = 3;
constexpr int kBytesPerSample = 4;
constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFFFull;  // the RIFF size field, 32 bits

// Stores the low 16 bits, least significant byte first; higher bits are dropped.
void putLe16(unsigned char* p, std::uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void putLe32(unsigned char* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

WavWriter_c::~WavWriter_c() { abandon(); }

long long WavWriter_c::maxFrames(int channels) {
    if (channels < 1) return 0;
    // The RIFF size counts everything after its own field: "WAVE", the chunks before the data, the data.
    const std::uint64_t dataBytes = kMaxRiffSize - (kHeaderBytes - 8);
    return static_cast<long long>(dataBytes / (static_cast<std::uint64_t>(channels) * kBytesPerSample));
}

bool WavWriter_c::fail(const std::string& message) {
    error_ = message;
    abandon();
    return false;
}

bool WavWriter_c::open(const std::string& path, int channels, int sampleRate) {
    abandon();
    error_.clear();
    if (path.empty()) return fail("no output file named");
    if (channels < 1 || channels > kMaxChannels) return fail("cannot write " + std::to_string(channels) + " channels");
    if (sampleRate < 1) return fail("cannot write a sample rate of " + std::to_string(sampleRate));
    struct stat existing {};
    // Checked before anything is created, so a folder target is refused at once rather than when
    // close() tries to rename onto it.
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        return fail("cannot write " + path + ": it is a folder");
    }
    path_ = path;
    const std::string part = path + ".part";
    file_ = std::fopen(part.c_str(), "wb");
    if (file_ == nullptr) return fail("cannot write " + path + ": " + std::strerror(errno));
    partPath_ = part;
    channels_ = channels;
    sampleRate_ = sampleRate;
    frames_ = 0;
    // The header with the sizes of an empty file; close() writes it again with the real ones.
    if (!writeHeader()) return fail("writing " + path + " failed: " + std::strerror(errno));
    return true;
}

bool WavWriter_c::writeHeader() {
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels_) * kBytesPerSample;
    // This cannot overflow, because write() keeps frames_ at or below maxFrames. Example: 2
    // channels and 1000 frames give a blockAlign of 8, 8000 data bytes and a RIFF size of 8050.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames_) * blockAlign;
    unsigned char h[kHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, static_cast<std::uint32_t>(kHeaderBytes - 8) + dataBytes);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    putLe32(h + 16, 18);
    putLe16(h + 20, kFormatIeeeFloat);
    putLe16(h + 22, static_cast<std::uint32_t>(channels_));
    putLe32(h + 24, static_cast<std::uint32_t>(sampleRate_));
    putLe32(h + 28, static_cast<std::uint32_t>(sampleRate_) * blockAlign);
    putLe16(h + 32, blockAlign);
    putLe16(h + 34, 8 * kBytesPerSample);
    putLe16(h + 36, 0);  // cbSize: no extension follows
    std::memcpy(h + 38, "fact", 4);
    putLe32(h + 42, 4);
    putLe32(h + 46, static_cast<std::uint32_t>(frames_));  // frames (samples per channel)
    std::memcpy(h + 50, "data", 4);
    putLe32(h + 54, dataBytes);
    // Seeking to 0 lets the same call write the first header in open() and overwrite it in
    // close().
    return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof(h), file_) == sizeof(h);
}

bool WavWriter_c::write(const float* const* channels, int frames) {
    if (file_ == nullptr) return fail("no output file is open");
    if (frames <= 0) return true;
    // The comparison uses the room left rather than frames_ + frames, so the sum cannot overflow.
    if (frames > maxFrames(channels_) - frames_) {
        return fail("cannot write " + path_ + ": a WAV file holds at most " + std::to_string(maxFrames(channels_)) +
                    " frames of " + std::to_string(channels_) + " channels (4 GiB)");
    }
    const std::size_t samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    // The buffer only grows and is reused across calls.
    if (bytes_.size() < samples * kBytesPerSample) bytes_.resize(samples * kBytesPerSample);
    for (int c = 0; c < channels_; ++c) {
        const float* source = channels[c];
        for (int i = 0; i < frames; ++i) {
            std::uint32_t bits = 0;
            // The float's bit pattern is copied into an integer so it can be stored little-endian
            // whatever the host's byte order.
            std::memcpy(&bits, &source[i], sizeof(bits));
            // Sample i of channel c goes to slot c of frame i; with 2 channels, frame 3 of channel
            // 1 starts at byte 28.
            putLe32(bytes_.data() + (static_cast<std::size_t>(i) * channels_ + c) * kBytesPerSample, bits);
        }
    }
    const std::size_t length = samples * kBytesPerSample;
    if (std::fwrite(bytes_.data(), 1, length, file_) != length) {
        return fail("writing " + path_ + " failed: " + std::strerror(errno));
    }
    frames_ += frames;
    return true;
}

bool WavWriter_c::close() {
    if (file_ == nullptr) return fail("no output file is open");
    // The header is rewritten before the flush so that both reach the part file before it is
    // closed.
    if (!writeHeader() || std::fflush(file_) != 0) return fail("finishing " + path_ + " failed: " + std::strerror(errno));
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) return fail("finishing " + path_ + " failed: " + std::strerror(errno));
    if (std::rename(partPath_.c_str(), path_.c_str()) != 0) {
        return fail("cannot put " + path_ + " in place: " + std::strerror(errno));
    }
    // Cleared so that a later abandon() or the destructor leaves the finished file alone.
    partPath_.clear();
    return true;
}

// Does nothing once the file is closed and the part path cleared, which is why open(), fail() and
// the destructor can all call it.
void WavWriter_c::abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!partPath_.empty()) {
        std::remove(partPath_.c_str());
        partPath_.clear();
    }
}
