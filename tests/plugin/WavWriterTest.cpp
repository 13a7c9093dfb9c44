// The float WAV files our host writes: the chunks a reader expects for IEEE float (an 18-byte fmt
// chunk with cbSize, a fact chunk), sizes that add up, samples that read back bit for bit through
// libsndfile, and sox reading the file without a warning (when sox is installed).
#include <gtest/gtest.h>

#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/plugin/MidiFileBuilder.h"
#include "tests/plugin/ToolRun.h"
#include "tools/host/WavWriter.h"
#include "tests/common/TempFolder.h"

namespace {

using zelka_test::Bytes;

std::uint32_t le32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

std::uint16_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Chunk {
    std::string id;
    std::size_t offset = 0;  // of the chunk's contents
    std::uint32_t size = 0;
};

// The file's chunks in order, as a reader walks them; a failure is recorded when they do not add up.
std::vector<Chunk> riffChunks(const Bytes& file) {
    std::vector<Chunk> chunks;
    EXPECT_GE(file.size(), 12u);
    if (file.size() < 12) return chunks;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(le32(file, 4), file.size() - 8) << "the RIFF size counts everything after its field";
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WAVE");
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        Chunk chunk{std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 4)), at + 8,
                    le32(file, at + 4)};
        EXPECT_LE(chunk.offset + chunk.size, file.size()) << chunk.id;
        chunks.push_back(chunk);
        at = chunk.offset + chunk.size + (chunk.size & 1);
    }
    EXPECT_EQ(at, file.size()) << "the chunks end where the file ends";
    return chunks;
}

// Checks the chunks of a float WAV file of `channels` x `frames` at `rate`.
void expectFloatWavChunks(const std::string& path, int channels, int rate, long long frames) {
    const Bytes file = readAll(path);
    const std::vector<Chunk> chunks = riffChunks(file);
    ASSERT_EQ(chunks.size(), 3u) << path;
    const Chunk& fmt = chunks[0];
    const Chunk& fact = chunks[1];
    const Chunk& data = chunks[2];
    ASSERT_EQ(fmt.id, "fmt ");
    ASSERT_EQ(fmt.size, 18u) << "a non-PCM format carries cbSize";
    EXPECT_EQ(le16(file, fmt.offset), 3) << "WAVE_FORMAT_IEEE_FLOAT";
    EXPECT_EQ(le16(file, fmt.offset + 2), channels);
    EXPECT_EQ(le32(file, fmt.offset + 4), static_cast<std::uint32_t>(rate));
    EXPECT_EQ(le32(file, fmt.offset + 8), static_cast<std::uint32_t>(rate * channels * 4)) << "bytes per second";
    EXPECT_EQ(le16(file, fmt.offset + 12), channels * 4) << "block align";
    EXPECT_EQ(le16(file, fmt.offset + 14), 32) << "bits per sample";
    EXPECT_EQ(le16(file, fmt.offset + 16), 0) << "cbSize";
    ASSERT_EQ(fact.id, "fact");
    ASSERT_EQ(fact.size, 4u);
    EXPECT_EQ(le32(file, fact.offset), static_cast<std::uint32_t>(frames)) << "frames per channel";
    ASSERT_EQ(data.id, "data");
    EXPECT_EQ(data.size, static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) * 4);
}

// What sox says about the file on stderr; empty when sox is not installed.
std::string soxWarnings(const std::string& path, bool& available) {
    available = std::system("command -v sox >/dev/null 2>&1") == 0;
    if (!available) return "";
    std::string output;
    FILE* pipe = popen(("sox --i '" + path + "' 2>&1 >/dev/null").c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

class WavFiles : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return folder_.path(name); }

    TempFolder folder_;
};

TEST_F(WavFiles, FloatHeaderIsCompleteAndSamplesReadBackBitForBit) {
    // Values that any conversion would change: signed zero, a denormal, the extremes of float, an
    // odd fraction; in blocks of different sizes, for one, two and three channels.
    const float special[] = {0.0f, -0.0f, 1e-40f, -1e-40f, std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(), 0.1f, -1.0f, 1.0f, 0.333333343f};
    for (const int channels : {1, 2, 3}) {
        SCOPED_TRACE(channels);
        const std::string file = path("out" + std::to_string(channels) + ".wav");
        const int blocks[] = {7, 1, 64, 13};
        std::vector<std::vector<float>> written(static_cast<std::size_t>(channels));
        WavWriter_c writer;
        ASSERT_TRUE(writer.open(file, channels, 48000)) << writer.error();
        int sample = 0;
        for (int frames : blocks) {
            std::vector<std::vector<float>> block(static_cast<std::size_t>(channels));
            std::vector<const float*> pointers;
            for (int c = 0; c < channels; ++c) {
                for (int i = 0; i < frames; ++i, ++sample) {
                    block[c].push_back(special[sample % std::size(special)] * (c % 2 == 0 ? 1.0f : 0.5f));
                }
                written[c].insert(written[c].end(), block[c].begin(), block[c].end());
            }
            for (auto& samples : block) pointers.push_back(samples.data());
            ASSERT_TRUE(writer.write(pointers.data(), frames)) << writer.error();
        }
        EXPECT_FALSE(std::filesystem::exists(file)) << "only the finished file is put in place";
        ASSERT_TRUE(writer.close()) << writer.error();
        EXPECT_FALSE(std::filesystem::exists(file + ".part"));
        const long long frames = 7 + 1 + 64 + 13;
        EXPECT_EQ(writer.framesWritten(), frames);
        expectFloatWavChunks(file, channels, 48000, frames);

        SF_INFO info{};
        SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_NE(in, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(info.channels, channels);
        EXPECT_EQ(info.samplerate, 48000);
        ASSERT_EQ(info.frames, frames);
        std::vector<float> interleaved(static_cast<std::size_t>(frames * channels));
        EXPECT_EQ(sf_readf_float(in, interleaved.data(), frames), frames);
        char log[4096] = {};
        sf_command(in, SFC_GET_LOG_INFO, log, sizeof(log));
        sf_close(in);
        EXPECT_EQ(std::string(log).find("arning"), std::string::npos) << log;
        for (long long i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                const float got = interleaved[static_cast<std::size_t>(i * channels + c)];
                const float want = written[c][static_cast<std::size_t>(i)];
                ASSERT_EQ(std::memcmp(&got, &want, sizeof(float)), 0) << "frame " << i << " channel " << c;
            }
        }

        bool haveSox = false;
        const std::string warnings = soxWarnings(file, haveSox);
        EXPECT_EQ(warnings, "") << "sox on " << file;
    }
}

TEST_F(WavFiles, AFileHoldsWhatItsSizeFieldsCanCount) {
    // The RIFF size is 32 bits and counts 50 bytes of header after its own field.
    for (const int channels : {1, 2, 64}) {
        const std::uint64_t blockBytes = static_cast<std::uint64_t>(channels) * 4;
        const auto most = static_cast<std::uint64_t>(WavWriter_c::maxFrames(channels));
        EXPECT_LE(50 + most * blockBytes, 0xFFFFFFFFull) << channels;
        EXPECT_GT(50 + (most + 1) * blockBytes, 0xFFFFFFFFull) << channels;
    }

    // A render that would pass that limit is refused before it starts, and leaves no file: 25 minutes
    // of silence at 384 kHz in stereo is more than 4 GiB.
    const Bytes song = zelka_test::midiFile(0, 480, {zelka_test::TrackBuilder().end(3000u * 480u).body});
    ASSERT_TRUE(zelka_test::writeFile(path("long.mid"), song));
    const ToolRun run = runTool(std::string("render '") + ZELKA_PLUGIN_PATH + "' --midi '" + path("long.mid") +
                                "' --out '" + path("long.wav") + "' --rate 384000 --tail 0");
    EXPECT_EQ(run.exitCode, 6) << run.output;
    EXPECT_NE(run.output.find("do not fit a WAV file"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(path("long.wav")));
    EXPECT_FALSE(std::filesystem::exists(path("long.wav.part")));
}

TEST_F(WavFiles, RenderWritesTheFullFloatHeader) {
    // A chord of one quarter note at 120 bpm in a song of two quarters: 1 s, plus a quarter second of tail.
    const Bytes chord = zelka_test::midiFile(0, 480,
                                             {zelka_test::TrackBuilder()
                                                  .event(0, {0x90, 60, 100})
                                                  .event(480, {0x80, 60, 0})
                                                  .end(480)
                                                  .body});
    ASSERT_TRUE(zelka_test::writeFile(path("chord.mid"), chord));
    const ToolRun run = runTool(std::string("render '") + ZELKA_PLUGIN_PATH + "' --midi '" + path("chord.mid") +
                                "' --out '" + path("chord.wav") + "' --rate 48000 --tail 0.25");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    expectFloatWavChunks(path("chord.wav"), 2, 48000, 48000 + 12000);
    bool haveSox = false;
    EXPECT_EQ(soxWarnings(path("chord.wav"), haveSox), "");
    if (!haveSox) std::printf("(sox is not installed: its check was left out)\n");
}

}  // namespace
