// The factory bank as a user meets it: every program source of factory/programs is compiled, written
// as an .fxp file and read back as the plug-in reads it, loaded into a fresh instrument and played as
// a chord, then released: the 4-note chord at velocity 127 for 1.5 s that the bank is levelled with,
// and a full 8-note chord at velocity 100 that must keep every program below -1 dBFS.
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FrequencyAnalysis.h"
#include "ZelkaRig.h"
#include "framework/Support.h"
#include "presets/ChunkFormat.h"
#include "presets/FxpFile.h"
#include "presets/AssemblyProgramHost.h"
#include "presets/ProgramHost.h"
#include "presets/ProgramSource.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kReleaseLimit = kRate * 4;         // the longest release of the bank, with room
constexpr int kWindow = kRate / 20;              // 50 ms

// A chord struck at once, held, then released.
struct Chord {
    std::vector<int> notes;
    int velocity;
    int holdSamples;
    bool keepSamples;  // keep the whole render (Program::mono), not only its levels
};

// The levelling chord: C2, G2, C3, E3 at velocity 127 for 1.5 s.
const Chord kLevelChord = {{48, 55, 60, 64}, 127, kRate * 3 / 2, true};

// A full two-handed chord, C2 E2 G2 C3 E3 G3 C4 E4 at velocity 100. It is held for 14 s: past the
// slowest attack and decay of the bank (Riser's 4 s swell, Sweep Pad's 5 s filter sweep) and through a
// whole cycle of its slowest modulation (Sci-Fi Drone's LFO at 0.08 Hz after a 1.5 s attack), chorus
// movements included; then the release tail is played out.
const Chord kFullChord = {{48, 52, 55, 60, 64, 67, 72, 76}, 100, kRate * 14, false};
constexpr float kFullChordCeiling = 0.891f;  // -1 dBFS

const std::string kSourceFolder = std::string(ZELKA_SOURCE_DIR) + "/factory/programs";


struct Program {
    std::string source;
    std::string name;
    int number = -1;
    std::string presetFile;
    std::string headerName;  // the name in the .fxp header
    std::string loadedName;  // "PrgName" after loading the file
    bool played = false;      // loaded and rendered
    std::vector<float> mono;  // (left + right) / 2 of the whole render, if the chord keeps it
    float peak = 0.0f;
    bool finite = true;
    int releaseSamples = 0;   // rendered after the note-offs until silence (or the limit)
    bool fell = false;        // the output fell silent within the limit
};

double windowDb(const std::vector<float>& x, std::size_t from, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + n && i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(n) + 1e-20);
}

void play(const std::vector<unsigned char>& sound, const Chord& chord, Program& p) {
    // Noise and free-running oscillators draw from the process-wide random generator: every program
    // starts from the same state, whatever ran before.
    seedRandom(20240601u);
    ZelkaRig rig;
    AssemblyProgramHost_c host(*rig.zelka);
    ChunkFormat_c chunk(rig.core, host);
    chunk.setNotifications(false);
    if (!rig.assembled || chunk.setInstrumentProgramData(0, sound.data(), static_cast<int>(sound.size())) <= 0) return;
    if (ParaSet_c* globals = rig.groupSet(ZelkaAssembly_c::kGroupGlobals)) {
        p.loadedName = globals->getParameters(0)[ZelkaGlo_c::kPrgName].getText();
    }
    for (int note : chord.notes) rig.noteOn(note, chord.velocity);
    rig.render(chord.holdSamples);
    for (int note : chord.notes) rig.noteOff(note);
    // Render the release in 50 ms steps until a window is silent.
    while (p.releaseSamples < kReleaseLimit) {
        rig.render(kWindow);
        p.releaseSamples += kWindow;
        const std::size_t at = rig.left.size() - kWindow;
        if (windowDb(rig.left, at, kWindow) < -90.0 && windowDb(rig.right, at, kWindow) < -90.0) {
            p.fell = true;
            break;
        }
    }
    if (chord.keepSamples) p.mono.resize(rig.left.size());
    for (std::size_t i = 0; i < rig.left.size(); ++i) {
        const float l = rig.left[i], r = rig.right[i];
        p.finite = p.finite && std::isfinite(l) && std::isfinite(r);
        p.peak = std::max({p.peak, std::fabs(l), std::fabs(r)});
        if (chord.keepSamples) p.mono[i] = 0.5f * (l + r);
    }
    p.played = true;
}

struct Bank {
    std::vector<Program> programs;
    std::vector<std::string> errors;
};

// Every source compiled, written, read back and played with the chord.
Bank playBank(const Chord& chord) {
    Bank out;
    std::vector<std::string> paths;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(kSourceFolder, ec)) {
        if (e.path().extension() == ProgramSource_c::kExtension) paths.push_back(e.path().string());
    }
    std::sort(paths.begin(), paths.end());
    const fs::path folder = fs::temp_directory_path() / ("zelka-factory-test-" + std::to_string(::getpid()));
    fs::create_directories(folder, ec);
    for (const std::string& path : paths) {
        ProgramSource_c source;
        source.readFile(path);
        std::vector<unsigned char> sound;
        if (!source.compile(sound)) {
            out.errors.insert(out.errors.end(), source.errors().begin(), source.errors().end());
            continue;
        }
        Program p;
        p.source = path;
        p.name = source.name();
        p.number = source.number();
        p.presetFile = source.presetFileName();
        const std::string file = (folder / p.presetFile).string();
        std::vector<unsigned char> read;
        if (!FxpFile_c::write(file, p.name.c_str(), sound.data(), static_cast<int>(sound.size())) ||
            FxpFile_c::read(file, read) != static_cast<int>(sound.size())) {
            out.errors.push_back(path + ": the .fxp file could not be written and read back");
            continue;
        }
        std::vector<unsigned char> header(FxpFile_c::kHeaderBytes);
        if (FILE* f = std::fopen(file.c_str(), "rb")) {
            if (std::fread(header.data(), 1, header.size(), f) == header.size())
                p.headerName.assign(reinterpret_cast<const char*>(&header[28]),
                                    strnlen(reinterpret_cast<const char*>(&header[28]), FxpFile_c::kNameBytes));
            std::fclose(f);
        }
        play(read, chord, p);
        out.programs.push_back(std::move(p));
    }
    fs::remove_all(folder, ec);
    return out;
}

// Each chord is played once for all tests of this file that need it.
const Bank& bank() {
    static const Bank b = playBank(kLevelChord);
    return b;
}

const Bank& fullChordBank() {
    static const Bank b = playBank(kFullChord);
    return b;
}

// "-1.23 dBFS (0.868)"
std::string peakText(float peak) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f dBFS (%.3f)", 20.0 * std::log10(std::max(peak, 1e-10f)), peak);
    return text;
}

// A sound's fingerprint: the shape of its average spectrum over the held chord in 24 bands from
// 50 Hz to 16 kHz (dB, mean removed) and its level envelope in 50 ms windows over the first 2.5 s
// (dB below its loudest window); both floored 60 dB down.
struct Fingerprint {
    std::vector<double> bands;
    std::vector<double> envelope;
};

Fingerprint fingerprint(const std::vector<float>& x) {
    Fingerprint fp;
    constexpr std::size_t n = 1024;
    std::vector<double> power(n / 2, 0.0);
    std::vector<std::complex<double>> frame(n);
    for (std::size_t at = 0; at + n <= static_cast<std::size_t>(kLevelChord.holdSamples); at += n / 2) {
        for (std::size_t i = 0; i < n; ++i)
            frame[i] = x[at + i] * (0.5 - 0.5 * std::cos(2.0 * spectrum::kPi * static_cast<double>(i) / n));
        spectrum::fft(frame);
        for (std::size_t k = 0; k < n / 2; ++k) power[k] += std::norm(frame[k]);
    }
    constexpr int kBands = 24;
    for (int b = 0; b < kBands; ++b) {
        const double lo = 50.0 * std::pow(320.0, b / static_cast<double>(kBands));
        const double hi = 50.0 * std::pow(320.0, (b + 1) / static_cast<double>(kBands));
        double sum = 1e-20;
        for (std::size_t k = 0; k < n / 2; ++k) {
            const double f = static_cast<double>(k) * kRate / n;
            if (f >= lo && f < hi) sum += power[k];
        }
        fp.bands.push_back(10.0 * std::log10(sum));
    }
    const double top = *std::max_element(fp.bands.begin(), fp.bands.end());
    double mean = 0.0;
    for (double& v : fp.bands) mean += (v = std::max(v, top - 60.0));
    mean /= kBands;
    for (double& v : fp.bands) v -= mean;

    for (std::size_t at = 0; at + kWindow <= static_cast<std::size_t>(kRate * 5 / 2); at += kWindow)
        fp.envelope.push_back(at + kWindow <= x.size() ? windowDb(x, at, kWindow) : -200.0);
    const double loudest = *std::max_element(fp.envelope.begin(), fp.envelope.end());
    for (double& v : fp.envelope) v = std::max(v, loudest - 60.0) - loudest;
    return fp;
}

double rmsDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

TEST(FactoryBank, EverySourceCompilesIntoAFullBankInProgramOrder) {
    const Bank& b = bank();
    for (const std::string& e : b.errors) ADD_FAILURE() << e;
    ASSERT_GE(b.programs.size(), 48u);

    std::set<int> numbers;
    std::set<std::string> names, files;
    std::vector<std::pair<int, std::string>> byNumber;
    for (const Program& p : b.programs) {
        SCOPED_TRACE(p.source);
        EXPECT_TRUE(numbers.insert(p.number).second) << "program number " << p.number << " is used twice";
        EXPECT_TRUE(names.insert(p.name).second) << "program name " << p.name << " is used twice";
        files.insert(p.presetFile);
        byNumber.emplace_back(p.number, p.presetFile);
        // The host lists the file names; the sound and the file header carry the display name.
        EXPECT_EQ(p.presetFile, (p.number < 10 ? "0" : "") + std::to_string(p.number) + " " + p.name + ".fxp");
        EXPECT_EQ(p.headerName, p.name);
        EXPECT_EQ(p.loadedName, p.name);
    }
    // A folder scan sorts the file names: that order must be the program order.
    std::sort(byNumber.begin(), byNumber.end());
    std::vector<std::string> sorted(files.begin(), files.end());
    std::sort(sorted.begin(), sorted.end(), [](const std::string& x, const std::string& y) {
        return strcasecmp(x.c_str(), y.c_str()) < 0;
    });
    ASSERT_EQ(sorted.size(), byNumber.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], byNumber[i].second);
}

TEST(FactoryBank, EveryProgramSoundsWithoutClippingAndEndsAfterItsRelease) {
    const Bank& b = bank();
    ASSERT_FALSE(b.programs.empty());
    for (const Program& p : b.programs) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(p.played) << "the program could not be loaded";
        EXPECT_TRUE(p.finite);
        EXPECT_LT(p.peak, 1.0f);
        const double held = windowDb(p.mono, 0, kLevelChord.holdSamples);
        EXPECT_GT(held, -60.0) << "the held chord is (nearly) silent";
        double mean = 0.0;
        for (int i = 0; i < kLevelChord.holdSamples; ++i) mean += p.mono[static_cast<std::size_t>(i)];
        EXPECT_LT(std::fabs(mean / kLevelChord.holdSamples), 0.1) << "a large DC offset";
        EXPECT_TRUE(p.fell) << "still sounding " << kReleaseLimit / kRate << " s after the notes were released";
    }
}

// The loudest that a factory program gets in ordinary playing stays below -1 dBFS, which leaves room
// for the overshoot of a host's sample-rate conversion and lossy encoding.
TEST(FactoryBank, EveryProgramStaysBelowMinusOneDbfsWithAFullChord) {
    const Bank& b = fullChordBank();
    for (const std::string& e : b.errors) ADD_FAILURE() << e;
    ASSERT_FALSE(b.programs.empty());
    const Program* loudest = nullptr;
    std::string over;
    for (const Program& p : b.programs) {
        EXPECT_TRUE(p.played && p.finite) << p.name << " could not be played or gave NaN";
        if (loudest == nullptr || p.peak > loudest->peak) loudest = &p;
        if (!(p.peak < kFullChordCeiling)) over += "\n  " + p.name + ": " + peakText(p.peak);
    }
    EXPECT_LT(loudest->peak, kFullChordCeiling)
        << "the loudest program, " << loudest->name << ", peaks at " << peakText(loudest->peak)
        << "; over -1 dBFS:" << over;
}

TEST(FactoryBank, ProgramsDifferAudibly) {
    const Bank& b = bank();
    std::vector<Fingerprint> prints;
    for (const Program& p : b.programs) prints.push_back(fingerprint(p.mono));
    double closest = 1e9;
    std::string pair;
    for (std::size_t i = 0; i < prints.size(); ++i) {
        for (std::size_t j = i + 1; j < prints.size(); ++j) {
            // dB of average difference in spectral shape plus dB of average difference in envelope.
            const double d = rmsDifference(prints[i].bands, prints[j].bands) +
                             rmsDifference(prints[i].envelope, prints[j].envelope);
            if (d < closest) {
                closest = d;
                pair = b.programs[i].name + " / " + b.programs[j].name;
            }
        }
    }
    EXPECT_GT(closest, 3.0) << "the closest pair: " << pair;
}

}  // namespace
