// The standard VST 2 preset containers (.fxp programs and .fxb banks): read, checked and handed to a
// plug-in as a host does. Every field is big-endian; every record starts with "CcnK" and its byte
// size (the bytes after that field; 0 where a writer leaves it out, as our synth does):
//
//   program   0 "CcnK"  4 size  8 "FxCk" or "FPCh"  12 version  16 plug-in ID  20 plug-in version
//             24 parameter count  28 program name (28 bytes)
//             56 FxCk: one float per parameter | FPCh: chunk size n, 60 the opaque chunk (n bytes)
//   bank      0 "CcnK"  4 size  8 "FxBk" or "FBCh"  12 version  16 plug-in ID  20 plug-in version
//             24 program count  28 version 2: current program (else unused), then unused up to 156
//             156 FxBk: one FxCk program record per program | FBCh: chunk size n, 160 the chunk
//
// Reading never looks outside the bytes: a record that does not fit, a size field that promises more
// than the file holds, an empty chunk, a count below 0 or a parameter that is not a finite number
// rejects the whole file with a message saying which.
//
// Threads: UI thread (file I/O and dispatcher calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LoadedPlugin_c;

enum class PresetKind {
    ProgramParameters,  // "FxCk": a program as its parameter values
    ProgramChunk,       // "FPCh": a program as the plug-in's opaque chunk (effSetChunk, isPreset 1)
    BankParameters,     // "FxBk": a parameter list per program
    BankChunk,          // "FBCh": the whole bank as an opaque chunk (effSetChunk, isPreset 0)
};

struct PresetProgram_c {
    std::string name;
    std::vector<float> parameters;
};

class VstPresetFile_c {
public:
    static constexpr std::size_t kProgramHeaderBytes = 56;  // up to the parameters or the chunk size
    static constexpr std::size_t kBankHeaderBytes = 156;    // up to the programs or the chunk size
    static constexpr std::size_t kNameBytes = 28;

    // True when the bytes start with the container's magic "CcnK".
    static bool hasMagic(const std::vector<unsigned char>& bytes);
    // "FxCk", "FPCh", "FxBk" or "FBCh".
    static const char* kindMagic(PresetKind kind);
    // "program parameters", "program chunk", "bank parameters", "bank chunk".
    static const char* kindText(PresetKind kind);

    // Reads and checks a whole file; false with error set ("PATH: why").
    bool read(const std::string& path, std::string& error);
    // Checks and takes apart a file's bytes; false with error set (why, without a path).
    bool parse(const unsigned char* data, std::size_t size, std::string& error);

    PresetKind kind() const { return kind_; }
    bool isBank() const { return kind_ == PresetKind::BankParameters || kind_ == PresetKind::BankChunk; }
    bool hasChunk() const { return kind_ == PresetKind::ProgramChunk || kind_ == PresetKind::BankChunk; }
    std::uint32_t pluginId() const { return pluginId_; }
    std::int32_t pluginVersion() const { return pluginVersion_; }
    std::int32_t formatVersion() const { return formatVersion_; }
    // The program name of a program file (FxCk, FPCh); empty for a bank.
    const std::string& name() const { return name_; }
    // FPCh and FBCh: the opaque chunk, exactly as stored.
    const std::vector<unsigned char>& chunk() const { return chunk_; }
    // FxCk: one program; FxBk: one per program of the bank.
    const std::vector<PresetProgram_c>& programs() const { return programs_; }
    // A version 2 bank's current program; -1 when the file does not say.
    int currentProgram() const { return currentProgram_; }
    // A bank's program count field (FBCh and FxBk).
    int programCount() const { return programCount_; }

    // What apply() did, for the tool's report.
    struct Applied {
        long long chunkResult = 0;  // effSetChunk's answer (chunk kinds)
        int parametersSet = 0;
        int parametersSkipped = 0;  // past the plug-in's parameter count
        int programsSet = 0;
        int programsSkipped = 0;    // past the plug-in's program count
        std::vector<std::string> warnings;
    };
    // Hands the contents to a started plug-in: a chunk with effSetChunk (isPreset 1 for a program,
    // 0 for a bank); a parameter list to the current program (effSetProgramName, then setParameter);
    // a parameter bank program by program (effSetProgram and idle calls until the plug-in reports that
    // program, then as a parameter list), ending on the bank's current program (else the first).
    // False with error set when a bank's program cannot be selected.
    bool apply(LoadedPlugin_c& plugin, Applied& applied, std::string& error) const;

private:
    bool parseWhole(const unsigned char* data, std::size_t size, std::string& error);
    bool parseProgram(const unsigned char* data, std::size_t size, bool topLevel, std::size_t& used,
                      std::string& error);

    PresetKind kind_ = PresetKind::ProgramChunk;
    std::uint32_t pluginId_ = 0;
    std::int32_t pluginVersion_ = 0;
    std::int32_t formatVersion_ = 0;
    std::string name_;
    std::vector<unsigned char> chunk_;
    std::vector<PresetProgram_c> programs_;
    int currentProgram_ = -1;
    int programCount_ = 0;
};
