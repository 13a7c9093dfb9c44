// The sound stays the same, bit for bit: every factory program and a sound with every block of the
// voice on (golden/99-Every-Block.zps) play a phrase (staggered chord, a ninth note that takes a
// voice, mod wheel, pitch bend, pressure, releases) in blocks of changing sizes, and each render's
// hash must equal the stored one, on the plain path and on every vector path this processor has
// (the voices one after another, and side by side in the voice bank).
//
// The stored hashes (golden/ReferenceRenders.txt) come from a render known to be right. A deliberate
// change of the sound writes new ones: ZELKA_WRITE_REFERENCE_RENDERS=1 zelka_engine_tests
// --gtest_filter='ReferenceRender.*'. To see how far a render is off, ZELKA_RENDER_DUMP=folder
// stores the renders as raw floats once, and ZELKA_RENDER_COMPARE=folder reports the largest
// difference from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ZelkaRig.h"
#include "framework/Support.h"
#include "modules/VectorUnits.h"
#include "modules/VoiceBank.h"
#include "platform/Cpu.h"
#include "presets/AssemblyProgramHost.h"
#include "presets/ChunkFormat.h"
#include "presets/ProgramSource.h"

namespace {

namespace fs = std::filesystem;

const std::string kGolden = std::string(ZELKA_SOURCE_DIR) + "/tests/engine/golden";
const std::string kHashFile = kGolden + "/ReferenceRenders.txt";

// A MIDI message at an absolute sample.
struct Timed {
    int at;
    std::uint8_t status, data1, data2;
};

// The phrase: eight notes struck at different offsets, a ninth that takes a voice, controllers and
// pressure moving while they sound, two early releases and a new note, then everything released
// and the tails played out. Times are for 44.1 kHz and scale with the rate.
std::vector<Timed> phrase(float rate) {
    const double k = rate / 44100.0;
    const auto t = [k](int at) { return static_cast<int>(at * k); };
    return {
        {t(0), 0x90, 48, 100},     {t(37), 0x90, 55, 90},     {t(37), 0x90, 60, 110},
        {t(300), 0x90, 64, 70},    {t(301), 0x90, 67, 127},   {t(1000), 0x90, 71, 100},
        {t(1003), 0x90, 74, 60},   {t(1500), 0x90, 76, 100},  {t(5000), 0xB0, 1, 64},
        {t(6000), 0xE0, 0x10, 0x50}, {t(9000), 0xD0, 80, 0},  {t(10000), 0xA0, 64, 100},
        {t(12000), 0x90, 79, 100}, {t(15000), 0x80, 48, 0},   {t(15000), 0x80, 55, 0},
        {t(17000), 0x90, 50, 100}, {t(20000), 0xE0, 0x00, 0x40}, {t(20100), 0xB0, 1, 0},
        {t(26460), 0xB0, 123, 0},
    };
}

// Host blocks of changing sizes (the instrument renders at most 256 samples at a time).
constexpr int kBlocks[] = {512, 32, 1, 96, 256, 333, 64, 7, 128, 480, 17, 200};

struct Case {
    std::string name;     // the key in the hash file
    std::string source;   // the program source
    float rate;
};

std::vector<Case> cases() {
    std::vector<std::string> sources;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(std::string(ZELKA_SOURCE_DIR) + "/factory/programs", ec)) {
        if (e.path().extension() == ProgramSource_c::kExtension) sources.push_back(e.path().string());
    }
    std::sort(sources.begin(), sources.end());
    const std::string everyBlock = kGolden + "/99-Every-Block.zps";
    std::vector<Case> out;
    for (const std::string& s : sources) out.push_back({fs::path(s).stem().string(), s, 44100.0f});
    out.push_back({"99-Every-Block", everyBlock, 44100.0f});
    // The rate changes the filter's coefficients, the wave zones and the chorus line.
    for (float rate : {48000.0f, 96000.0f}) {
        const std::string suffix = "@" + std::to_string(static_cast<int>(rate));
        out.push_back({"01-Round-Bass" + suffix, sources.empty() ? std::string() : sources.front(), rate});
        out.push_back({"99-Every-Block" + suffix, everyBlock, rate});
    }
    return out;
}

struct Render {
    bool ok = false;
    std::string error;
    std::vector<float> samples;  // left and right, interleaved
};

Render render(const Case& c) {
    Render r;
    ProgramSource_c source;
    std::vector<unsigned char> sound;
    if (!source.readFile(c.source) || !source.compile(sound)) {
        for (const std::string& e : source.errors()) r.error += e + "\n";
        return r;
    }
    seedRandom(20240601u);
    ZelkaRig rig(c.rate);
    AssemblyProgramHost_c host(*rig.zelka);
    ChunkFormat_c chunk(rig.core, host);
    chunk.setNotifications(false);
    if (!rig.assembled || chunk.setInstrumentProgramData(0, sound.data(), static_cast<int>(sound.size())) <= 0) {
        r.error = "the program could not be loaded";
        return r;
    }
    const std::vector<Timed> events = phrase(c.rate);
    const int total = static_cast<int>(0.9 * c.rate);
    std::vector<float> left(static_cast<std::size_t>(total)), right(static_cast<std::size_t>(total));
    std::size_t next = 0;
    for (int at = 0, b = 0; at < total; b = (b + 1) % static_cast<int>(std::size(kBlocks))) {
        const int n = std::min(kBlocks[b], total - at);
        for (; next < events.size() && events[next].at < at + n; ++next) {
            const Timed& e = events[next];
            const std::uint8_t bytes[3] = {e.status, e.data1, e.data2};
            rig.instrument().queueMidi(e.at - at, bytes);
        }
        rig.zelka->bindOutputs(&left[static_cast<std::size_t>(at)], &right[static_cast<std::size_t>(at)]);
        rig.instrument().processBlock(n);
        at += n;
    }
    r.samples.resize(2 * static_cast<std::size_t>(total));
    for (std::size_t i = 0; i < left.size(); ++i) {
        r.samples[2 * i] = left[i];
        r.samples[2 * i + 1] = right[i];
    }
    r.ok = true;
    return r;
}

// FNV-1a over the samples' bits.
std::string hashOf(const std::vector<float>& x) {
    std::uint64_t h = 14695981039346656037ull;
    for (float v : x) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

float peakOf(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

std::map<std::string, std::string> storedHashes() {
    std::map<std::string, std::string> out;
    std::ifstream in(kHashFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string hash, name;
        if (words >> hash >> name) out[name] = hash;
    }
    return out;
}

// The paths to check: the plain one always; where the processor has them, the voices one after
// another with AVX, and side by side (the voice bank) with AVX2 and with AVX-512 (with gathers where
// the processor has fast ones, and without).
struct Path {
    const char* name;
    bool avx;
    int bankBits;
    bool gather = true;
};

std::vector<Path> paths() {
    std::vector<Path> out{{"plain", false, 0}};
    if (!platform::cpuHasAvx()) return out;
    out.push_back({"avx", true, 0});
    VoiceBank_c::limitVectorBits(512);
    const int widest = VoiceBank_c::vectorBits();
    if (widest >= 256) out.push_back({"bank-avx2", true, 256});
    if (widest >= 512) out.push_back({"bank-avx512", true, 512});
    if (widest >= 512 && vectorunits::fastGather()) out.push_back({"bank-avx512-loads", true, 512, false});
    return out;
}

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

TEST(ReferenceRender, EveryProgramRendersAsStored) {
    const std::vector<Case> all = cases();
    ASSERT_GE(all.size(), 57u);
    const bool write = !envOr("ZELKA_WRITE_REFERENCE_RENDERS").empty();
    const std::string dump = envOr("ZELKA_RENDER_DUMP");
    const std::string compare = envOr("ZELKA_RENDER_COMPARE");
    const std::map<std::string, std::string> stored = storedHashes();
    std::map<std::string, std::string> made;
    for (const Path& path : paths()) {
        platform::allowAvx(path.avx);
        VoiceBank_c::limitVectorBits(path.bankBits);
        VoiceBank_c::allowGather(path.gather);
        for (const Case& c : all) {
            SCOPED_TRACE(c.name + " (" + path.name + ")");
            const Render r = render(c);
            ASSERT_TRUE(r.ok) << r.error;
            ASSERT_GT(peakOf(r.samples), 1e-3f) << "silent";
            const std::string hash = hashOf(r.samples);
            const std::string raw = c.name + ".f32";
            if (!dump.empty() && !fs::exists(dump + "/" + raw)) {
                fs::create_directories(dump);
                std::ofstream(dump + "/" + raw, std::ios::binary)
                    .write(reinterpret_cast<const char*>(r.samples.data()),
                           static_cast<std::streamsize>(r.samples.size() * sizeof(float)));
            }
            if (!compare.empty()) {
                std::vector<float> before(r.samples.size());
                std::ifstream in(compare + "/" + raw, std::ios::binary);
                in.read(reinterpret_cast<char*>(before.data()), static_cast<std::streamsize>(before.size() * sizeof(float)));
                double worst = 0.0;
                std::size_t at = 0;
                for (std::size_t i = 0; in && i < before.size(); ++i) {
                    const double d = std::fabs(static_cast<double>(before[i]) - r.samples[i]);
                    if (d > worst) worst = d, at = i;
                }
                if (worst > 0.0) std::printf("%-26s %-6s max difference %.3g at sample %zu\n", c.name.c_str(), path.name, worst, at / 2);
            }
            // Every path gives the first path's render.
            const auto first = made.find(c.name);
            if (first != made.end()) {
                EXPECT_EQ(hash, first->second) << "differs from the " << paths().front().name << " path";
                continue;
            }
            made[c.name] = hash;
            if (write) continue;
            const auto s = stored.find(c.name);
            ASSERT_NE(s, stored.end()) << "no stored hash (" << kHashFile << ")";
            EXPECT_EQ(hash, s->second);
        }
    }
    platform::allowAvx(true);
    VoiceBank_c::limitVectorBits(512);
    VoiceBank_c::allowGather(true);
    if (write) {
        std::ofstream out(kHashFile);
        out << "# FNV-1a of the reference renders (tests/engine/ReferenceRenderTest.cpp): hash, case.\n";
        for (const auto& [name, hash] : made) out << hash << " " << name << "\n";
    }
}

}  // namespace
