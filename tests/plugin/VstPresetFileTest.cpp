// VST preset files (.fxp/.fxb) in our host: each kind taken apart exactly, every damaged or cut file
// rejected without reading past its end, the contents handed to a plug-in as a host does (a fake
// plug-in records the calls), and `zelka-host chunk-load` on the factory bank's own .fxp files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tests/plugin/MidiFileBuilder.h"
#include "tests/plugin/ToolRun.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"
#include "tools/host/VstPresetFile.h"
#include "tests/common/TempFolder.h"

namespace {

using zelka_test::Bytes;

// Every number in these files is written as four bytes, most significant first, as withSizeField
// below also does.
void putBig(Bytes& out, std::uint32_t value) { zelka_test::appendBig(out, value, 4); }

// A float goes out as its IEEE bit pattern; memcpy copies the bits without a pointer cast.
void putFloat(Bytes& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    putBig(out, bits);
}

// A fixed-width text field of at most bytes characters, padded with zeros. A text of exactly bytes
// characters gets no terminator, the case the 28-letter name checks.
void putText(Bytes& out, const char* text, std::size_t bytes) {
    const std::size_t n = std::min(std::strlen(text), bytes);
    out.insert(out.end(), text, text + n);
    out.insert(out.end(), bytes - n, 0);
}

// Sets a record's byte size field to what follows it (standard writers do; ours leaves 0).
Bytes withSizeField(Bytes record) {
    // The count leaves out the magic and the field itself, the first 8 bytes, so a 70-byte record
    // gets 62.
    const auto size = static_cast<std::uint32_t>(record.size() - 8);
    for (int i = 0; i < 4; ++i) record[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    return record;
}

constexpr std::uint32_t kId = 0x4B725A66u;  // 'KrZf'

// Builds the 56 bytes every program record starts with: magic, a size left at 0, the kind, format
// version, plug-in id, plug-in version, count and a 28-byte name. That is the "a program record
// needs 56 bytes" of the cut-header case.
Bytes programHeader(const char* kind, std::int32_t count, const char* name, std::uint32_t id = kId) {
    Bytes out = {'C', 'c', 'n', 'K', 0, 0, 0, 0};
    out.insert(out.end(), kind, kind + 4);
    putBig(out, 1);   // format version
    putBig(out, id);
    putBig(out, 7);   // plug-in version
    putBig(out, static_cast<std::uint32_t>(count));
    putText(out, name, 28);
    return out;
}

// FxCk: the count is the number of values, followed by one float for each.
Bytes parameterProgram(const char* name, const std::vector<float>& values) {
    Bytes out = programHeader("FxCk", static_cast<std::int32_t>(values.size()), name);
    for (float v : values) putFloat(out, v);
    return out;
}

// FPCh: a count of 1, then the chunk's byte size and the chunk. With the 10-byte kChunk, the
// record is 56 + 4 + 10 = 70 bytes.
Bytes chunkProgram(const char* name, const Bytes& chunk) {
    Bytes out = programHeader("FPCh", 1, name);
    putBig(out, static_cast<std::uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// A 156-byte bank header: magic, size, kind, version, plug-in id, plug-in version, program count,
// current program and 124 reserved zero bytes. The records of a parameter bank start at offset
// 156.
Bytes bankHeader(const char* kind, std::int32_t version, std::int32_t programs, std::int32_t current) {
    Bytes out = {'C', 'c', 'n', 'K', 0, 0, 0, 0};
    out.insert(out.end(), kind, kind + 4);
    putBig(out, static_cast<std::uint32_t>(version));
    putBig(out, kId);
    putBig(out, 7);
    putBig(out, static_cast<std::uint32_t>(programs));
    // Only a bank of version 2 or later stores a current program; version 1 writes 0 there.
    putBig(out, version >= 2 ? static_cast<std::uint32_t>(current) : 0u);
    out.insert(out.end(), 124, 0);
    return out;
}

// Announces three programs while carrying a single chunk; current defaults to 1.
Bytes chunkBank(const Bytes& chunk, std::int32_t current = 1) {
    Bytes out = bankHeader("FBCh", 2, 3, current);
    putBig(out, static_cast<std::uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// Version 2 with current program 1 unless told otherwise. The program count comes from the records
// given, so a test can make them disagree by patching byte 27.
Bytes parameterBank(const std::vector<Bytes>& programs, std::int32_t version = 2, std::int32_t current = 1) {
    Bytes out = bankHeader("FxBk", version, static_cast<std::int32_t>(programs.size()), current);
    for (const Bytes& p : programs) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Holds a zero byte and 0xFF, so the chunk only comes back intact if it is copied by length and as
// unsigned bytes.
const Bytes kChunk = {'o', 'p', 'a', 'q', 'u', 'e', 0, 1, 2, 0xFF};

bool parse(const Bytes& bytes, VstPresetFile_c& file, std::string& error) {
    return file.parse(bytes.data(), bytes.size(), error);
}

TEST(VstPresetFile, EachKindIsTakenApartExactly) {
    VstPresetFile_c file;
    std::string error;

    // The size field may be 0, as ours writes, or set, as standard writers do; both must parse to
    // the same result.
    for (const Bytes& bytes : {chunkProgram("Warm Pad", kChunk), withSizeField(chunkProgram("Warm Pad", kChunk))}) {
        ASSERT_TRUE(parse(bytes, file, error)) << error;
        EXPECT_EQ(file.kind(), PresetKind::ProgramChunk);
        EXPECT_FALSE(file.isBank());
        EXPECT_EQ(file.chunk(), kChunk);
        EXPECT_EQ(file.name(), "Warm Pad");
        EXPECT_EQ(file.pluginId(), kId);
        EXPECT_EQ(file.pluginVersion(), 7);
    }
    // A name that fills its 28 bytes has no terminator.
    ASSERT_TRUE(parse(chunkProgram("A name of exactly 28 letters", kChunk), file, error)) << error;
    EXPECT_EQ(file.name(), "A name of exactly 28 letters");

    // A parameter program carries no chunk; its values come back as a single program.
    ASSERT_TRUE(parse(withSizeField(parameterProgram("Bass", {0.0f, 0.25f, 1.0f})), file, error)) << error;
    EXPECT_EQ(file.kind(), PresetKind::ProgramParameters);
    ASSERT_EQ(file.programs().size(), 1u);
    EXPECT_EQ(file.programs()[0].name, "Bass");
    EXPECT_EQ(file.programs()[0].parameters, (std::vector<float>{0.0f, 0.25f, 1.0f}));
    EXPECT_TRUE(file.chunk().empty());

    // The current program 2 and the count 3 come straight from the bank header.
    ASSERT_TRUE(parse(withSizeField(chunkBank(kChunk, 2)), file, error)) << error;
    EXPECT_EQ(file.kind(), PresetKind::BankChunk);
    EXPECT_TRUE(file.isBank());
    EXPECT_EQ(file.chunk(), kChunk);
    EXPECT_EQ(file.currentProgram(), 2);
    EXPECT_EQ(file.programCount(), 3);

    const Bytes bank = parameterBank({parameterProgram("One", {0.1f, 0.2f}), parameterProgram("Two", {0.3f, 0.4f})});
    ASSERT_TRUE(parse(bank, file, error)) << error;
    EXPECT_EQ(file.kind(), PresetKind::BankParameters);
    ASSERT_EQ(file.programs().size(), 2u);
    EXPECT_EQ(file.programs()[1].name, "Two");
    EXPECT_EQ(file.programs()[1].parameters, (std::vector<float>{0.3f, 0.4f}));
    EXPECT_EQ(file.currentProgram(), 1);
    // A version 1 bank names no current program.
    ASSERT_TRUE(parse(parameterBank({parameterProgram("One", {0.5f})}, 1, 0), file, error)) << error;
    // currentProgram reports -1 here, even though the header's field holds 0.
    EXPECT_EQ(file.currentProgram(), -1);
}

TEST(VstPresetFile, EveryCutFileIsRejected) {
    const Bytes files[] = {
        chunkProgram("Cut", kChunk),
        parameterProgram("Cut", {0.1f, 0.2f, 0.3f}),
        chunkBank(kChunk),
        parameterBank({parameterProgram("One", {0.1f, 0.2f}), parameterProgram("Two", {0.3f, 0.4f})}),
    };
    for (const Bytes& whole : files) {
        // Every length from 0 up to one byte short, so a cut is tried inside each field of the
        // header, the chunk and each later program.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            // A copy of exactly `size` bytes, so that a read past it is an error the sanitizers see.
            const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
            VstPresetFile_c file;
            std::string error;
            EXPECT_FALSE(parse(cut, file, error)) << size << " of " << whole.size() << " bytes";
            EXPECT_FALSE(error.empty());
            // A failed parse must also leave the file empty, even when part of the data was read
            // before the failure.
            EXPECT_TRUE(file.chunk().empty() && file.programs().empty()) << "nothing is kept of a rejected file";
        }
    }
}

TEST(VstPresetFile, InconsistentFilesAreRejectedWithTheirReason) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    Bytes bigSize = chunkProgram("Size", kChunk);
    // Byte 7 is the lowest byte of the size field, and the 70-byte record fits in it. Writing the
    // whole length there claims 8 bytes beyond the 62 that follow.
    bigSize[7] = static_cast<std::uint8_t>(bigSize.size());  // the size field counts 8 bytes too many
    Bytes hugeChunk = programHeader("FPCh", 1, "Huge");
    // A chunk size near 2^32 with only 16 bytes after it; the expected message shows the size read
    // as unsigned.
    putBig(hugeChunk, 0xFFFFFFF0u);
    hugeChunk.insert(hugeChunk.end(), 16, 0);
    Bytes emptyChunk = programHeader("FPCh", 1, "Empty");
    putBig(emptyChunk, 0);
    // 0x7FFFFFFF parameters are announced while only one float is present, so the needed bytes are
    // far beyond the 4 that are there.
    Bytes manyParameters = programHeader("FxCk", 0x7FFFFFFF, "Many");
    putFloat(manyParameters, 0.5f);
    // -1 is written as 0xFFFFFFFF; the message shows that the count is read as signed.
    Bytes negativeCount = programHeader("FxCk", -1, "Negative");
    // A NaN as the second value, index 1; an infinity is refused the same way.
    Bytes notANumber = parameterProgram("NaN", {0.5f, std::numeric_limits<float>::quiet_NaN()});
    Bytes infinite = parameterProgram("Inf", {std::numeric_limits<float>::infinity()});
    Bytes chunkInBank = parameterBank({parameterProgram("One", {0.1f}), chunkProgram("Two", kChunk)});
    // Current program 1 in a bank of one program, whose only index is 0.
    Bytes badCurrent = parameterBank({parameterProgram("One", {0.1f})}, 2, 1);
    Bytes missingProgram = parameterBank({parameterProgram("One", {0.1f})});
    // Byte 27 is the lowest byte of the program count at offset 24.
    missingProgram[27] = 2;  // two programs announced, one there
    // Current program 0 here, so that only the damaged magic can fail. Offset 156 is the first
    // byte of the first program record.
    Bytes strayRecord = parameterBank({parameterProgram("One", {0.1f})}, 2, 0);
    strayRecord[156] = 'X';
    // The messages count programs from 0, so "program 1 of 2" is the second.
    const Case cases[] = {
        {"no magic", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0}, "no \"CcnK\""},
        {"unknown kind", programHeader("FxZz", 0, "Odd"), "unknown kind \"FxZz\""},
        {"size field", bigSize, "cut short: its header announces"},
        {"huge chunk", hugeChunk, "chunk size 4294967280 runs past the end"},
        {"empty chunk", emptyChunk, "chunk is empty"},
        {"many parameters", manyParameters, "cut short: 2147483647 parameters need"},
        {"negative count", negativeCount, "parameter count is -1"},
        {"NaN", notANumber, "parameter 1 of program \"NaN\" is not a number"},
        {"infinite", infinite, "is not a number"},
        {"chunk in a bank", chunkInBank, "program 1 of 2: a bank of parameter lists holds a program chunk"},
        {"current program", badCurrent, "current program 1 is not one of the bank's 1"},
        {"missing program", missingProgram, "program 1 of 2: cut short"},
        {"stray record", strayRecord, "program 0 of 1: a program record does not start with \"CcnK\""},
    };
    for (const Case& c : cases) {
        VstPresetFile_c file;
        std::string error;
        // Each case must fail and give its reason; the message is matched as a substring.
        EXPECT_FALSE(parse(c.bytes, file, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// --- handing a file to a plug-in ---------------------------------------------------------------

// A plug-in with 4 parameters and 3 programs that records what it is handed. Like our synth, it
// applies a program change on its next idle call.
struct PresetRecorder {
    vst::AEffect effect{};
    std::vector<std::string> calls;
    // The program in effect, the only one effGetProgram reports.
    int program = 0;
    // Set by effSetProgram and applied on the next effIdle; -1 when nothing is waiting.
    int pendingProgram = -1;
    float parameters[4] = {};
};

// Reset by presetEntry on each attach; the tests read its calls afterwards.
PresetRecorder gPresets;

// effSetChunk logs index and the bytes, taking value as their length so that zero bytes are kept.
// index is 1 for the program chunk and 0 for the bank chunk in the cases below.
vst::intptr presetDispatcher(vst::AEffect*, vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float) {
    PresetRecorder& self = gPresets;
    switch (opcode) {
        case vst::effSetChunk: {
            const auto* bytes = static_cast<const char*>(ptr);
            self.calls.push_back("chunk " + std::to_string(index) + " " + std::string(bytes, bytes + value));
            return 1;
        }
        // The change waits for idle, so the host sees it only after an idle call.
        case vst::effSetProgram: self.pendingProgram = static_cast<int>(value); return 0;
        case vst::effGetProgram: return self.program;
        // Logs "program N" whenever a change was waiting, even if N is already in effect. That is
        // why the bank case ends with a second "program 2".
        case vst::effIdle:
            if (self.pendingProgram >= 0) {
                self.program = self.pendingProgram;
                self.pendingProgram = -1;
                self.calls.push_back("program " + std::to_string(self.program));
            }
            return 1;
        // ptr is read as a zero-terminated name.
        case vst::effSetProgramName:
            self.calls.push_back("name " + std::string(static_cast<const char*>(ptr)));
            return 0;
        default: return 0;
    }
}

// The same two-decimal form as the render recorder: index 1 at 0.5 gives "set 1=0.50".
void presetSetParameter(vst::AEffect*, vst::int32 index, float value) {
    char text[48];
    std::snprintf(text, sizeof(text), "set %d=%.2f", index, value);
    gPresets.calls.push_back(text);
}

// Four parameters, three programs and the unique id of the test files. The host callback is not
// kept, since nothing here calls back.
vst::AEffect* presetEntry(vst::HostCallback) {
    gPresets = PresetRecorder{};
    gPresets.effect.magic = vst::kEffectMagic;
    gPresets.effect.dispatcher = &presetDispatcher;
    gPresets.effect.setParameter = &presetSetParameter;
    gPresets.effect.numParams = 4;
    gPresets.effect.numPrograms = 3;
    gPresets.effect.uniqueID = static_cast<vst::int32>(kId);
    return &gPresets.effect;
}

TEST(VstPresetFile, EachKindReachesThePluginAsAHostHandsIt) {
    const std::string chunkText(kChunk.begin(), kChunk.end());
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> calls;
        std::size_t warnings;
    };
    // A chunk goes over in a single effSetChunk, with no name or parameter calls.
    const Case cases[] = {
        {"program chunk", chunkProgram("Pad", kChunk), {"chunk 1 " + chunkText}, 0},
        {"bank chunk", chunkBank(kChunk), {"chunk 0 " + chunkText}, 0},
        {"parameters", parameterProgram("Lead", {0.25f, 0.5f}), {"name Lead", "set 0=0.25", "set 1=0.50"}, 0},
        // Parameters past the plug-in's four are left out, with a warning.
        {"too many parameters",
         parameterProgram("Wide", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}),
         {"name Wide", "set 0=0.10", "set 1=0.20", "set 2=0.30", "set 3=0.40"},
         1},
        // Program by program (each applied before its parameters arrive), ending on the current one;
        // the fourth program is past the plug-in's three.
        {"parameter bank",
         parameterBank({parameterProgram("A", {0.1f}), parameterProgram("B", {0.2f}), parameterProgram("C", {0.3f}),
                        parameterProgram("D", {0.4f})},
                       2, 2),
         {"program 0", "name A", "set 0=0.10", "program 1", "name B", "set 0=0.20", "program 2", "name C", "set 0=0.30",
          "program 2"},
         1},
    };
    // A fresh host and attach for each case, so gPresets.calls holds that case alone.
    for (const Case& c : cases) {
        VstHost_c host;
        LoadedPlugin_c plugin(host);
        ASSERT_EQ(plugin.attach(&presetEntry), LoadStatus::Ok);
        VstPresetFile_c file;
        std::string error;
        ASSERT_TRUE(parse(c.bytes, file, error)) << c.what << ": " << error;
        VstPresetFile_c::Applied applied;
        ASSERT_TRUE(file.apply(plugin, applied, error)) << c.what << ": " << error;
        EXPECT_EQ(gPresets.calls, c.calls) << c.what;
        // Six values for four parameters give one warning, not one per value left out. The bank's
        // fourth program also gives one.
        EXPECT_EQ(applied.warnings.size(), c.warnings) << c.what;
    }

    // A bank whose programs cannot be selected (the plug-in never reports them) fails with a reason.
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    ASSERT_EQ(plugin.attach(&presetEntry), LoadStatus::Ok);
    // The replacement answers 0 to effIdle without passing it on, so a waiting program is never
    // applied and effGetProgram keeps reporting 0. A lambda without captures converts to the plain
    // function pointer the field holds.
    gPresets.effect.dispatcher = [](vst::AEffect* e, vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr,
                                    float opt) -> vst::intptr {
        return opcode == vst::effIdle ? 0 : presetDispatcher(e, opcode, index, value, ptr, opt);
    };
    VstPresetFile_c file;
    std::string error;
    ASSERT_TRUE(parse(parameterBank({parameterProgram("A", {0.1f}), parameterProgram("B", {0.2f})}), file, error));
    VstPresetFile_c::Applied applied;
    EXPECT_FALSE(file.apply(plugin, applied, error));
    // Program 0 is already in effect, so the first failure comes at program 1.
    EXPECT_NE(error.find("does not report program 1"), std::string::npos) << error;
}

// --- chunk-load on Zelka ---------------------------------------------------------------------------

class ChunkLoadTool : public ::testing::Test {
protected:
    // Paths inside a temporary folder that TempFolder owns.
    std::string path(const std::string& name) const { return folder_.path(name); }

    // The factory bank folder lies next to the plug-in file.
    static std::filesystem::path factoryFolder() {
        return std::filesystem::path(ZELKA_PLUGIN_PATH).parent_path() / "Zelka 3 Banks" / "ZelkaFREE";
    }

    // The factory bank's .fxp files, sorted as the plug-in lists them.
    static std::vector<std::filesystem::path> factoryFiles() {
        std::vector<std::filesystem::path> files;
        // With an error_code, a missing folder gives an empty list instead of an exception; the
        // tests then fail on the list's size.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(factoryFolder(), error)) {
            if (entry.is_regular_file() && entry.path().extension() == ".fxp") files.push_back(entry.path());
        }
        // Sorted by file name ignoring case, so the file at index p is taken as program p.
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
            return strcasecmp(a.filename().c_str(), b.filename().c_str()) < 0;
        });
        return files;
    }

    // "parameter N NAME = VALUE (DISPLAY)" lines of chunk-load's report: index -> VALUE as printed.
    static std::map<int, std::string> printedParameters(const std::string& output) {
        std::map<int, std::string> values;
        std::size_t at = 0;
        // Each match starts at a newline, so the output's first line is never taken. The index is
        // read right after the 11 characters of the newline and "parameter ".
        while ((at = output.find("\nparameter ", at)) != std::string::npos) {
            const int index = std::atoi(output.c_str() + at + 11);
            const std::size_t equals = output.find(" = ", at);
            if (equals == std::string::npos) break;
            // The value runs from after " = " to the next space: "parameter 11 NAME = 1.000000
            // (...)" gives 11 -> "1.000000".
            values[index] = output.substr(equals + 3, output.find(' ', equals + 3) - equals - 3);
            // Steps one past this match so that the next find moves on.
            ++at;
        }
        return values;
    }

    TempFolder folder_;
};

// The parameters as the plug-in shows them with program `program` selected (-1: as it starts).
std::map<int, std::string> parametersOfProgram(int program, int& count) {
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    std::map<int, std::string> values;
    // Returns an empty map on a failed load or program change; count then keeps whatever the
    // caller set.
    if (plugin.load(ZELKA_PLUGIN_PATH) != LoadStatus::Ok) return values;
    plugin.open();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(512);
    plugin.resume();
    // The plug-in is taken through the start-up calls, ending with an idle call, before a program
    // is selected.
    plugin.idle();
    if (program >= 0 && !plugin.selectProgram(program)) return values;
    count = plugin.effect()->numParams;
    for (int i = 0; i < count; ++i) {
        char text[32];
        // Six decimals, the form chunk-load's report uses, so the two maps can be compared as
        // text.
        std::snprintf(text, sizeof(text), "%.6f", static_cast<double>(plugin.getParameter(i)));
        values[i] = text;
    }
    return values;
}

TEST_F(ChunkLoadTool, AFactoryProgramFileBringsThatProgram) {
    const std::vector<std::filesystem::path> files = factoryFiles();
    ASSERT_GE(files.size(), 2u) << factoryFolder();
    int count = 0;
    const std::map<int, std::string> atStart = parametersOfProgram(-1, count);
    ASSERT_GT(count, 0);
    // Asks chunk-load to print every parameter, from 0 to count - 1.
    std::string allParameters = " --param";
    for (int i = 0; i < count; ++i) allParameters += " " + std::to_string(i);

    // The first program after the one the plug-in starts with whose parameters differ from it.
    int program = -1;
    std::map<int, std::string> expected;
    // Starts at 1, skipping the first file; expected is left holding the values of the program
    // found.
    for (std::size_t p = 1; p < files.size() && program < 0; ++p) {
        int n = 0;
        expected = parametersOfProgram(static_cast<int>(p), n);
        // A program identical to the start state would not show whether the file was applied.
        if (expected != atStart) program = static_cast<int>(p);
    }
    ASSERT_GE(program, 0) << "every factory program has the parameters of the first";
    const std::string file = files[static_cast<std::size_t>(program)].string();

    const ToolRun run = runTool(std::string("chunk-load '") + ZELKA_PLUGIN_PATH + "' --in '" + file + "'" + allParameters);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The report must name the kind and the call that took the chunk, and say that the chunk read
    // back matches.
    EXPECT_NE(run.output.find(": .fxp program chunk (FPCh) \""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(preset chunk), effSetChunk returned"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nidentical to the loaded chunk\n"), std::string::npos) << run.output;
    // What chunk-load prints after loading the file must equal what selecting that program gives.
    EXPECT_EQ(printedParameters(run.output), expected) << file << "\n" << run.output;
    EXPECT_NE(printedParameters(run.output), atStart);

    // The same file handed over as it is (what chunk-load did with every file before): the header is
    // taken for the sound, and the parameters are not the program's.
    const ToolRun raw =
        runTool(std::string("chunk-load '") + ZELKA_PLUGIN_PATH + "' --preset --raw --in '" + file + "'" + allParameters);
    // With --raw, the whole file, header included, goes over as the chunk, so the printed values
    // must differ from the program's.
    ASSERT_EQ(raw.exitCode, 0) << raw.output;
    EXPECT_NE(printedParameters(raw.output), expected);
}

TEST_F(ChunkLoadTool, ParameterListsAndBadFiles) {
    // A program as its parameter values (FxCk): chunk-load sets them (the filter's cutoff and
    // resonance, 11 and 12, to values they take exactly and the first program does not have; the
    // ones before them to 0).
    int count = 0;
    const std::map<int, std::string> atStart = parametersOfProgram(-1, count);
    ASSERT_GT(count, 12);
    // Thirteen values, so that indices 11 and 12 exist. 1.0 and 0.5 are exact in float and print
    // as "1.000000" and "0.500000".
    std::vector<float> values(13, 0.0f);
    values[11] = 1.0f;
    values[12] = 0.5f;
    // Written with its size field set, as a standard writer would.
    ASSERT_TRUE(zelka_test::writeFile(path("list.fxp"), withSizeField(parameterProgram("Listed", values))));
    const ToolRun run =
        runTool(std::string("chunk-load '") + ZELKA_PLUGIN_PATH + "' --in '" + path("list.fxp") + "' --param 11 12");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(".fxp program parameters (FxCk) \"Listed\", 13 parameter values set"), std::string::npos)
        << run.output;
    const std::map<int, std::string> listed = {{11, "1.000000"}, {12, "0.500000"}};
    EXPECT_EQ(printedParameters(run.output), listed) << run.output;
    // At least one of the two differs from the start state, so setting them has a visible effect.
    EXPECT_NE(atStart.at(11) + atStart.at(12), listed.at(11) + listed.at(12));

    // A factory program cut anywhere (inside the header, inside the chunk, one byte short) fails
    // cleanly; so do a bank given as a --preset and a file of an unknown kind.
    const std::vector<std::filesystem::path> files = factoryFiles();
    ASSERT_FALSE(files.empty());
    Bytes whole;
    {
        // Read byte by byte into whole; "rb" keeps the bytes unchanged.
        std::FILE* in = std::fopen(files.front().c_str(), "rb");
        ASSERT_NE(in, nullptr);
        int c = 0;
        while ((c = std::fgetc(in)) != EOF) whole.push_back(static_cast<std::uint8_t>(c));
        std::fclose(in);
    }
    // 61 is the 56-byte record header, the 4-byte chunk size and one chunk byte, so cutting the
    // last byte still leaves part of the chunk.
    ASSERT_GT(whole.size(), 61u);
    struct Case {
        const char* name;
        Bytes bytes;
        int exitCode;
        const char* message;
        const char* options;
    };
    // Exit code 8 for a preset file that is refused, and 1 for a bank given where --preset asks
    // for a program.
    const Case cases[] = {
        {"header.fxp", Bytes(whole.begin(), whole.begin() + 40), 8, "cut short: a program record needs 56 bytes", ""},
        {"half.fxp", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)), 8,
         "cut short: the chunk size", ""},
        {"short.fxp", Bytes(whole.begin(), whole.end() - 1), 8, "runs past the end", ""},
        {"bank.fxb", chunkBank(kChunk), 1, "--preset: ", " --preset"},
        {"odd.fxp", programHeader("FxZz", 0, "Odd"), 8, "unknown kind \"FxZz\"", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(zelka_test::writeFile(path(c.name), c.bytes));
        const ToolRun bad =
            runTool(std::string("chunk-load '") + ZELKA_PLUGIN_PATH + "' --in '" + path(c.name) + "'" + c.options);
        EXPECT_EQ(bad.exitCode, c.exitCode) << c.name << "\n" << bad.output;
        EXPECT_NE(bad.output.find(c.message), std::string::npos) << c.name << "\n" << bad.output;
        // None of these may print "loaded ", the sign that something was handed over to the
        // plug-in.
        EXPECT_EQ(bad.output.find("loaded "), std::string::npos) << c.name << ": nothing was handed over\n" << bad.output;
    }
}

}  // namespace
