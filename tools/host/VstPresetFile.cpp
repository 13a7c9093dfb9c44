/*
 * Reads VST preset files. Each starts with "CcnK" and holds either one program or a bank, stored
 * as parameter values or as an opaque chunk, with big-endian header fields at fixed offsets. parse
 * resets the object and hands the bytes to parseWhole. parseWhole checks the kind and the bank
 * header, then calls parseProgram for the single program or for each bank program in turn. On
 * failure parse resets the object again. apply sends the result to a loaded plug-in through
 * LoadedPlugin_c: a chunk in one call, or program names and parameter values one by one, counting
 * what was set and skipped.
 */
#include "tools/host/VstPresetFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/host/ChunkFile.h"
#include "tools/host/LoadedPlugin.h"

namespace {

// Byte offsets from a record's start. The fields at 12, 16 and 20 (format version, plug-in ID,
// plug-in version) are read with literal offsets.
constexpr std::size_t kSizeField = 4;      // where a record's byte size is
constexpr std::size_t kKindField = 8;      // where its kind ("FxCk", ...) is
constexpr std::size_t kCountField = 24;    // parameter count (program) or program count (bank)
constexpr std::size_t kNameField = 28;     // a program's name
// Shares offset 28 with kNameField: a program keeps its name there, and a bank keeps its current
// program there.
constexpr std::size_t kCurrentField = 28;  // a version 2 bank's current program

// Fields are big-endian: the bytes 00 00 01 02 read as 258.
std::uint32_t bigEndianAt(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Read as two's complement, so FF FF FF FF gives -1.
std::int32_t signedAt(const unsigned char* p) { return static_cast<std::int32_t>(bigEndianAt(p)); }

bool isMagic(const unsigned char* p, const char* magic) { return std::memcmp(p, magic, 4) == 0; }

// Four bytes as text for a message: printable characters as they are, others as '?'.
std::string fourCharacters(const unsigned char* p) {
    std::string text;
    for (int i = 0; i < 4; ++i) text += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return text;
}

// The record's own byte size field against the bytes there are: 0 says nothing, anything else must
// not promise more than the file holds.
bool sizeFieldFits(const unsigned char* record, std::size_t available, std::string& error) {
    // Widened to 64 bits so that declared + 8 cannot wrap near 2^32. The + 8 counts the magic and
    // the size field, which the size leaves out; a size of 100 needs 108 bytes.
    const std::uint64_t declared = bigEndianAt(record + kSizeField);
    if (declared != 0 && declared + 8 > available) {
        error = "cut short: its header announces " + std::to_string(declared + 8) + " bytes, there are " +
                std::to_string(available);
        return false;
    }
    return true;
}

// Stops at the first zero byte or after the given number of bytes, so an unterminated name is
// still read within the field.
std::string fieldText(const unsigned char* p, std::size_t bytes) {
    const char* text = reinterpret_cast<const char*>(p);
    return std::string(text, strnlen(text, bytes));
}

}  // namespace

bool VstPresetFile_c::hasMagic(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= 4 && isMagic(bytes.data(), "CcnK");
}

const char* VstPresetFile_c::kindMagic(PresetKind kind) {
    switch (kind) {
        case PresetKind::ProgramParameters: return "FxCk";
        case PresetKind::ProgramChunk: return "FPCh";
        case PresetKind::BankParameters: return "FxBk";
        case PresetKind::BankChunk: return "FBCh";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

const char* VstPresetFile_c::kindText(PresetKind kind) {
    switch (kind) {
        case PresetKind::ProgramParameters: return "program parameters";
        case PresetKind::ProgramChunk: return "program chunk";
        case PresetKind::BankParameters: return "bank parameters";
        case PresetKind::BankChunk: return "bank chunk";
    }
    return "?";
}

bool VstPresetFile_c::read(const std::string& path, std::string& error) {
    std::vector<unsigned char> bytes;
    // A read error is left as ChunkFile_c::read wrote it; only parse errors get the path in front.
    if (!ChunkFile_c::read(path, bytes, error)) return false;
    if (!parse(bytes.data(), bytes.size(), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Parses one program record at data with size bytes left, and reports through used how many bytes
// it took, so a bank can step to the next record. Only a top-level record, one that is the whole
// file, sets the header fields and kind_, and only a top-level record may be a chunk.
bool VstPresetFile_c::parseProgram(const unsigned char* data, std::size_t size, bool topLevel, std::size_t& used,
                                   std::string& error) {
    if (size < kProgramHeaderBytes) {
        error = "cut short: a program record needs " + std::to_string(kProgramHeaderBytes) + " bytes of header, there are " +
                std::to_string(size);
        return false;
    }
    if (!isMagic(data, "CcnK")) {
        error = "a program record does not start with \"CcnK\"";
        return false;
    }
    if (!sizeFieldFits(data, size, error)) return false;
    const bool chunk = isMagic(data + kKindField, "FPCh");
    if (!chunk && !isMagic(data + kKindField, "FxCk")) {
        error = "a program record of the unknown kind \"" + fourCharacters(data + kKindField) + "\"";
        return false;
    }
    if (chunk && !topLevel) {
        error = "a bank of parameter lists holds a program chunk (\"FPCh\")";
        return false;
    }
    PresetProgram_c program;
    program.name = fieldText(data + kNameField, kNameBytes);
    if (chunk) {
        if (size < kProgramHeaderBytes + 4) {
            error = "cut short: no room for the chunk size (" + std::to_string(size) + " bytes)";
            return false;
        }
        // The chunk length follows the header. With 200 bytes after the header and the length
        // field, a length of 201 is refused.
        const std::uint64_t length = bigEndianAt(data + kProgramHeaderBytes);
        const std::uint64_t available = size - kProgramHeaderBytes - 4;
        if (length == 0) {
            error = "the program chunk is empty (chunk size 0)";
            return false;
        }
        if (length > available) {
            error = "cut short: the chunk size " + std::to_string(length) + " runs past the end (" +
                    std::to_string(available) + " bytes follow the header)";
            return false;
        }
        const unsigned char* begin = data + kProgramHeaderBytes + 4;
        // A program chunk is kept in chunk_ and adds nothing to programs_.
        chunk_.assign(begin, begin + length);
        used = kProgramHeaderBytes + 4 + static_cast<std::size_t>(length);
        kind_ = PresetKind::ProgramChunk;
    } else {
        const std::int32_t count = signedAt(data + kCountField);
        if (count < 0) {
            error = "the parameter count is " + std::to_string(count);
            return false;
        }
        // Computed in 64 bits so that a large count cannot overflow; for example, 10 parameters
        // need the header plus 40 bytes.
        const std::uint64_t needed = kProgramHeaderBytes + 4ull * static_cast<std::uint64_t>(count);
        if (needed > size) {
            error = "cut short: " + std::to_string(count) + " parameters need " + std::to_string(needed) +
                    " bytes, there are " + std::to_string(size);
            return false;
        }
        program.parameters.resize(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            // Each value is a big-endian IEEE float. Its bits are copied into a float rather than
            // converted.
            const std::uint32_t bits = bigEndianAt(data + kProgramHeaderBytes + 4 * static_cast<std::size_t>(i));
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof(value));
            // A single NaN or infinite value rejects the whole file.
            if (!std::isfinite(value)) {
                error = "parameter " + std::to_string(i) + " of program \"" + program.name + "\" is not a number";
                return false;
            }
            program.parameters[static_cast<std::size_t>(i)] = value;
        }
        used = static_cast<std::size_t>(needed);
        // Inside a bank, parseWhole has already set kind_ to BankParameters.
        if (topLevel) kind_ = PresetKind::ProgramParameters;
    }
    if (topLevel) {
        formatVersion_ = signedAt(data + 12);
        pluginId_ = bigEndianAt(data + 16);
        pluginVersion_ = signedAt(data + 20);
        name_ = program.name;
    }
    // programs_ ends up with one entry for a parameter program, or one entry per program of a
    // bank.
    if (!chunk) programs_.push_back(std::move(program));
    return true;
}

bool VstPresetFile_c::parse(const unsigned char* data, std::size_t size, std::string& error) {
    *this = VstPresetFile_c{};
    error.clear();
    if (parseWhole(data, size, error)) return true;
    *this = VstPresetFile_c{};  // nothing is kept of a rejected file
    return false;
}

bool VstPresetFile_c::parseWhole(const unsigned char* data, std::size_t size, std::string& error) {
    // Twelve bytes cover the magic, the size field and the kind.
    if (data == nullptr || size < 12 || !isMagic(data, "CcnK")) {
        error = "not a VST preset file (no \"CcnK\" at its start)";
        return false;
    }
    const unsigned char* kindField = data + kKindField;
    std::size_t used = 0;
    bool ok = false;
    if (isMagic(kindField, "FxCk") || isMagic(kindField, "FPCh")) {
        ok = parseProgram(data, size, true, used, error);
    } else if (isMagic(kindField, "FxBk") || isMagic(kindField, "FBCh")) {
        if (size < kBankHeaderBytes) {
            error = "cut short: a bank needs " + std::to_string(kBankHeaderBytes) + " bytes of header, there are " +
                    std::to_string(size);
            return false;
        }
        if (!sizeFieldFits(data, size, error)) return false;
        formatVersion_ = signedAt(data + 12);
        pluginId_ = bigEndianAt(data + 16);
        pluginVersion_ = signedAt(data + 20);
        const std::int32_t count = signedAt(data + kCountField);
        if (count < 0) {
            error = "the program count is " + std::to_string(count);
            return false;
        }
        programCount_ = count;
        // Only format version 2 and later carry a current program at offset 28; older banks keep
        // the value left by the reset.
        if (formatVersion_ >= 2) {
            const std::int32_t current = signedAt(data + kCurrentField);
            // With count 0, any non-negative current program is accepted; otherwise it must lie in
            // 0 to count − 1, that is 0 to 7 for 8 programs.
            if (current < 0 || (count > 0 && current >= count)) {
                error = "the current program " + std::to_string(current) + " is not one of the bank's " +
                        std::to_string(count);
                return false;
            }
            currentProgram_ = current;
        }
        if (isMagic(kindField, "FBCh")) {
            kind_ = PresetKind::BankChunk;
            if (size < kBankHeaderBytes + 4) {
                error = "cut short: no room for the chunk size (" + std::to_string(size) + " bytes)";
                return false;
            }
            const std::uint64_t length = bigEndianAt(data + kBankHeaderBytes);
            const std::uint64_t available = size - kBankHeaderBytes - 4;
            if (length == 0) {
                error = "the bank chunk is empty (chunk size 0)";
                return false;
            }
            if (length > available) {
                error = "cut short: the chunk size " + std::to_string(length) + " runs past the end (" +
                        std::to_string(available) + " bytes follow the header)";
                return false;
            }
            const unsigned char* begin = data + kBankHeaderBytes + 4;
            chunk_.assign(begin, begin + length);
            ok = true;
        } else {
            kind_ = PresetKind::BankParameters;
            std::size_t at = kBankHeaderBytes;
            ok = true;
            // Records follow one another from the end of the bank header, and each call moves at
            // forward by the bytes that program used. The loop stops at the first failure and puts
            // the program's index in front of the message.
            for (std::int32_t p = 0; p < count && ok; ++p) {
                std::size_t length = 0;
                ok = parseProgram(data + at, size - at, false, length, error);
                if (!ok) error = "program " + std::to_string(p) + " of " + std::to_string(count) + ": " + error;
                at += length;
            }
        }
    } else {
        error = "a preset file of the unknown kind \"" + fourCharacters(kindField) + "\"";
        return false;
    }
    return ok;
}

// applied is reset so the counts start at zero. A mismatched plug-in ID only adds a warning; the
// values are still applied.
bool VstPresetFile_c::apply(LoadedPlugin_c& plugin, Applied& applied, std::string& error) const {
    applied = Applied{};
    const vst::AEffect* effect = plugin.effect();
    if (effect == nullptr) {
        error = "no plug-in is loaded";
        return false;
    }
    if (pluginId_ != static_cast<std::uint32_t>(effect->uniqueID)) {
        char text[96];
        std::snprintf(text, sizeof(text), "the file is for plug-in ID 0x%08X, this plug-in's is 0x%08X",
                      static_cast<unsigned>(pluginId_), static_cast<unsigned>(effect->uniqueID));
        applied.warnings.emplace_back(text);
    }
    // Sets the current program's name when the file has one, then the parameters in order. Values
    // beyond effect->numParams are counted as skipped: 12 values for 10 parameters set 10 and skip
    // 2.
    const auto setProgram = [&](const PresetProgram_c& program) {
        if (!program.name.empty()) plugin.setProgramName(program.name.c_str());
        const int count = static_cast<int>(program.parameters.size());
        for (int i = 0; i < count; ++i) {
            if (i >= effect->numParams) {
                applied.parametersSkipped += count - i;
                break;
            }
            plugin.setParameter(i, program.parameters[static_cast<std::size_t>(i)]);
            ++applied.parametersSet;
        }
    };
    switch (kind_) {
        case PresetKind::ProgramChunk:
        case PresetKind::BankChunk:
            // The second argument says whether the chunk is a single program rather than a bank.
            applied.chunkResult = plugin.setChunk(chunk_, kind_ == PresetKind::ProgramChunk);
            plugin.idle();
            break;
        case PresetKind::ProgramParameters:
            setProgram(programs_.front());
            plugin.idle();
            break;
        case PresetKind::BankParameters: {
            const int programs = static_cast<int>(programs_.size());
            // Each program is selected before its values are set, so they land in that program.
            // Programs beyond effect->numPrograms are counted as skipped.
            for (int p = 0; p < programs; ++p) {
                if (p >= effect->numPrograms) {
                    applied.programsSkipped = programs - p;
                    break;
                }
                if (!plugin.selectProgram(p)) {
                    error = "the plug-in does not report program " + std::to_string(p) + " after effSetProgram";
                    return false;
                }
                setProgram(programs_[static_cast<std::size_t>(p)]);
                ++applied.programsSet;
            }
            // The bank's current program is selected again afterwards, or program 0 when none was
            // read. This happens only if at least one program was set and the plug-in has that
            // program.
            const int current = currentProgram_ >= 0 ? currentProgram_ : 0;
            if (applied.programsSet > 0 && current < effect->numPrograms && !plugin.selectProgram(current)) {
                error = "the plug-in does not report program " + std::to_string(current) + " after effSetProgram";
                return false;
            }
            break;
        }
    }
    // Skips become warnings only after every value has been applied, so applied.warnings also
    // keeps the ID warning added first.
    if (applied.parametersSkipped > 0) {
        applied.warnings.push_back(std::to_string(applied.parametersSkipped) + " parameter values past the plug-in's " +
                                   std::to_string(effect->numParams) + " parameters were left out");
    }
    if (applied.programsSkipped > 0) {
        applied.warnings.push_back(std::to_string(applied.programsSkipped) + " programs past the plug-in's " +
                                   std::to_string(effect->numPrograms) + " programs were left out");
    }
    return true;
}
