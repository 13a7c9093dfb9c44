/*
 * Compiles a text program source into the preset bytes of one sound. read splits the text into the
 * program name and per-section key/value assignments and records syntax errors. assign resets a
 * freshly assembled instrument's sound groups, then uses resolve to find each key's group and
 * parameter index and DisplayTextParser_c to set the value. compile runs assign in one CompileRig,
 * captures the sound and loads it back so the load's reactions run, checks with verifyAssigned
 * that every listed value held, captures the final bytes, and has a second fresh rig load them and
 * compare every parameter. Every step appends "file:line: message" strings to errors_.
 */
#include "presets/ProgramSource.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/ModuleGroup.h"
#include "engine/SynthCore.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "modules/ZelkaAssembly.h"
#include "presets/ChunkFormat.h"
#include "presets/DisplayTextParser.h"
#include "presets/AssemblyProgramHost.h"
#include "presets/ProgramHost.h"

namespace {

// Every compiling instrument is set to this rate before it is resumed, so both rigs in compile run
// at the same rate.
constexpr float kSampleRate = 44100.0f;

// Section names of the sound groups, in group order from group 2 on.
const char* const kSections[] = {
    "Globals",      "Osc 1 Waves",  "Osc 2 Waves", "Chorus", "Chorus LFO 1", "Chorus LFO 2", "Chorus LFO 3",
    "Chorus LFO 4", "LFO 1",        "LFO 2",       "LFO 3",  "Amp Env",      "Filter Env",   "Glide",
    "Osc 1",        "Osc 2",        "Distortion",  "Filter", "Noise",        "Ring Mod",
};
constexpr int kSectionCount = static_cast<int>(sizeof kSections / sizeof kSections[0]);
// This guarantees one name per sound group, so kSections[i] belongs to group kGroupGlobals + i in
// both sectionName and resolve.
static_assert(kSectionCount == ZelkaAssembly_c::kGroupCount - ZelkaAssembly_c::kGroupGlobals, "one per sound group");

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Lower case, trimmed, runs of blanks made one space: the form in which names are compared.
std::string folded(const std::string& s) {
    std::string out;
    bool blank = false;
    // blank becomes true only once some output exists, so leading blanks are dropped. A space is
    // written only before the next non-blank, so trailing blanks are dropped too: "  Fil   Type "
    // becomes "fil type".
    for (char c : s) {
        if (isBlank(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

std::string parameterName(const Parameter_c& p) {
    // The name is fetched into a fixed 64-byte buffer and returned as a std::string so callers can
    // fold and compare it.
    char name[64];
    p.getName(name, sizeof name);
    return name;
}

std::string parameterUnit(const Parameter_c& p) {
    char unit[64];
    p.getUnit(unit, sizeof unit);
    return unit;
}

// The trimmed display text is used both in error hints and in the messages of verifyAssigned and
// compile.
std::string shown(Parameter_c& p) {
    char out[Parameter_c::kTextBufferSize];
    p.getDisplay(out, sizeof out);
    return trimmed(out);
}

// Parameters that a program does not set: the format version of each module, and the texts that
// belong to the instrument or the machine rather than to the sound.
bool reservedKey(int group, const Parameter_c& p, int index, std::string& why) {
    // Only the parameter at index 0 can be the version entry, and it is matched by folded name.
    if (index == 0 && folded(parameterName(p)) == "version") {
        why = "\"Version\" is the module's format version, not a sound setting";
        return true;
    }
    if (group == ZelkaAssembly_c::kGroupGlobals) {
        if (index == ZelkaGlo_c::kPrgName) {
            why = "the program name is set by the \"Program\" line";
            return true;
        }
        if (index == ZelkaGlo_c::kPresetSavePath || index == ZelkaGlo_c::kPresetLoadPath) {
            why = "preset paths belong to the machine, not to the sound";
            return true;
        }
    }
    return false;
}

// The synth core of the compiler: load errors that a sound would queue for the user are kept.
class CompileCore_c : public SynthCore_c {
public:
    // The core uses a default configuration; CompileRig sets the sample rate and resumes the
    // modules.
    CompileCore_c() : SynthCore_c(SynthCoreConfig_c{}) {}
    bool queueIdleCommand(std::uint8_t code, int, int, void* text, void*, int) override {
        // Only 'P' commands that carry a text are kept. The text is copied and then freed here
        // with delete[]. Every code is answered with true.
        if (code == 'P' && text != nullptr) {
            loadErrors.push_back(static_cast<const char*>(text));
            delete[] static_cast<char*>(text);
        }
        return true;
    }
    // Once this is non-empty, every later CompileRig::load on this core fails, because load checks
    // it.
    std::vector<std::string> loadErrors;
};

// What a load needs from the plug-in: the instrument's reactions and fixed settings.
// Load messages are collected, not shown.
class CompileHost_c : public AssemblyProgramHost_c {
public:
    using AssemblyProgramHost_c::AssemblyProgramHost_c;
    void showMessage(const char* caption, const char* text) override {
        messages.push_back(std::string(caption) + ": " + text);
    }
    std::vector<std::string> messages;
};

// A freshly assembled instrument at 44100 Hz with the program machinery of the plug-in.
struct CompileRig {
    // Members are built in declaration order: core, then zelka, then host bound to the instrument,
    // then chunk bound to core and host. The sample rate and resume run even when assembly fails,
    // so compile must check assembled before using the rig.
    CompileRig() : zelka(new ZelkaAssembly_c), host(*zelka), chunk(core, host) {
        assembled = zelka->assemble(core) && chunk.isValid();
        core.setModulesSampleRate(kSampleRate);
        core.resumeModules();
        chunk.setNotifications(false);
    }
    bool capture(std::vector<unsigned char>& out) {
        const unsigned char* data = nullptr;
        // Program 0 is read and its bytes are copied into out, since data points into the chunk
        // machinery's own buffer.
        const int n = chunk.getInstrumentProgramData(0, &data);
        if (n <= 0 || data == nullptr) return false;
        out.assign(data, data + n);
        return true;
    }
    bool load(const std::vector<unsigned char>& sound) {
        // Success needs a positive byte count from the chunk and no load error queued by this core
        // during this load or any earlier one.
        return chunk.setInstrumentProgramData(0, sound.data(), static_cast<int>(sound.size())) > 0 &&
               core.loadErrors.empty();
    }

    // Declared so that the chunk machinery goes first, then the instrument, then the core.
    CompileCore_c core;
    std::unique_ptr<ZelkaAssembly_c> zelka;
    CompileHost_c host;
    ChunkFormat_c chunk;
    bool assembled = false;
};

}  // namespace

const char* ProgramSource_c::sectionName(int group) {
    // Groups are counted from kGroupGlobals, so group kGroupGlobals + 3 gives "Chorus". Groups
    // below kGroupGlobals or past the table give "".
    const int i = group - ZelkaAssembly_c::kGroupGlobals;
    return i >= 0 && i < kSectionCount ? kSections[i] : "";
}

void ProgramSource_c::error(int line, const std::string& message) {
    // The prefix is fileName_ at the time of the call; readFile later swaps the base name for the
    // full path.
    errors_.push_back(fileName_ + ":" + std::to_string(line) + ": " + message);
}

void ProgramSource_c::sortErrors() {
    // "file:line: message": in line order, messages of one line in the order they were found.
    auto lineOf = [this](const std::string& e) {
        // The line number starts right after "fileName_:". For "a.zps:12: x" this gives at = 6 and
        // atoi("12: x") = 12. This only works if every error starts with the current fileName_,
        // which readFile ensures by rewriting the prefixes.
        const std::size_t at = fileName_.size() + 1;
        return at < e.size() ? std::atoi(e.c_str() + at) : 0;
    };
    // stable_sort keeps the messages of one line in the order they were found.
    std::stable_sort(errors_.begin(), errors_.end(),
                     [&](const std::string& a, const std::string& b) { return lineOf(a) < lineOf(b); });
}

std::string ProgramSource_c::presetFileName() const {
    char number[16];
    // An invalid number (-1) prints as "00". Number 5 with name "Round Bass" gives "05 Round
    // Bass.fxp".
    std::snprintf(number, sizeof number, "%02d ", number_ < 0 ? 0 : number_);
    return number + name_ + ".fxp";
}

bool ProgramSource_c::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Only '/' is treated as a separator. The base name is passed to read because the program
    // number comes from its leading digits.
    const std::size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!in) {
        fileName_ = path;
        errors_.clear();
        error(0, "cannot read the file");
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const bool ok = read(text.str(), base);
    // Messages name the file as given, so that editors and build logs find it.
    for (std::string& e : errors_) e.replace(0, base.size(), path);
    fileName_ = path;
    return ok;
}

bool ProgramSource_c::read(const std::string& text, const std::string& fileName) {
    // All state is reset, so one object can read several sources in turn.
    fileName_ = fileName;
    name_.clear();
    nameLine_ = 0;
    number_ = -1;
    assignments_.clear();
    errors_.clear();

    // The program number: the leading digits of the file name.
    std::size_t digits = 0;
    while (digits < fileName.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(fileName[digits]))) ++digits;
    // The digit loop stops at 3, so digits == 3 means three or more leading digits, which is
    // rejected like none. "01-Round-Bass.zps" gives 1 and "7 Lead.zps" gives 7.
    if (digits == 0 || digits == 3) {
        error(1, "the file name must start with the program number (1 or 2 digits), e.g. 01-Round-Bass.zps");
    } else {
        number_ = std::stoi(fileName.substr(0, digits));
    }

    std::string section;
    int lineNumber = 0;
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        // Blank and comment lines are counted too, so line numbers match the file in an editor.
        ++lineNumber;
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // A line like "[Filter" is reported and skipped, and the previous section stays
            // current.
            if (line.back() != ']') {
                error(lineNumber, "a section line must end with ']'");
                continue;
            }
            section = trimmed(line.substr(1, line.size() - 2));
            // "[ ]" is reported but still clears section, so the keys that follow are treated as
            // standing before the first section.
            if (section.empty()) error(lineNumber, "empty section name");
            continue;
        }
        // The line is split at the first '=', so a value may itself contain '='.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error(lineNumber, "expected 'Parameter = value', '[Section]' or a '#' comment");
            continue;
        }
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if (key.empty()) {
            error(lineNumber, "no parameter name before '='");
            continue;
        }
        if (section.empty()) {
            // Outside a section only "Program" is accepted, compared folded, so "PROGRAM = x" also
            // counts.
            if (folded(key) != "program") {
                error(lineNumber, "before the first [Section] only 'Program = name' may stand");
                continue;
            }
            if (nameLine_ != 0) {
                error(lineNumber, "the program is named twice (first on line " + std::to_string(nameLine_) + ")");
                continue;
            }
            nameLine_ = lineNumber;
            name_ = value;
            continue;
        }
        for (const Assignment& a : assignments_) {
            // Duplicates are compared folded. The duplicate is still appended, so resolve and
            // assign report on it as well.
            if (folded(a.section) == folded(section) && folded(a.key) == folded(key)) {
                error(lineNumber, "'" + key + "' is set twice in [" + section + "] (first on line " +
                                      std::to_string(a.line) + ")");
            }
        }
        assignments_.push_back({lineNumber, section, key, value});
    }

    if (nameLine_ == 0) {
        error(1, "no 'Program = name' line");
    } else if (name_.empty() || static_cast<int>(name_.size()) > kMaxNameLength) {
        error(nameLine_, "the program name must have 1 to " + std::to_string(kMaxNameLength) + " characters");
    } else {
        for (char c : name_) {
            const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '.' ||
                                 c == '\'' || c == '&' || c == '+' || c == '(' || c == ')' || c == '!';
            if (!allowed) {
                // Only the first disallowed character is reported.
                error(nameLine_, std::string("the program name may not contain '") + c + "' (it names a file)");
                break;
            }
        }
    }
    return errors_.empty();
}

bool ProgramSource_c::resolve(SynthCore_c& core, const Assignment& a, int& group, int& index) {
    group = -1;
    for (int i = 0; i < kSectionCount; ++i) {
        // The section is matched folded against every table entry.
        if (folded(kSections[i]) == folded(a.section)) group = ZelkaAssembly_c::kGroupGlobals + i;
    }
    ModuleGroup_c* g = group >= 0 ? core.getModuleGroup(group) : nullptr;
    ParaSet_c* set = g != nullptr ? g->getParameterSet() : nullptr;
    // set is null both for an unknown section and for a group without a parameter set; either way
    // the error lists every section.
    if (set == nullptr) {
        std::string known;
        for (int i = 0; i < kSectionCount; ++i) known += std::string(i > 0 ? ", " : "") + kSections[i];
        error(a.line, "unknown section [" + a.section + "]; the sections are " + known);
        return false;
    }

    // "Name #k" picks the k-th parameter of that name, "Name (unit)" the one with that unit.
    std::string name = folded(a.key);
    int occurrence = 0;
    std::string unit;
    bool byUnit = false;
    const std::size_t hash = name.rfind(" #");
    // "mod.source #1" gives name "mod.source" and occurrence 1. The suffix must be 1 to 3 digits,
    // otherwise the key is kept whole. Because of the else, a key with " #" is never read in the
    // unit form.
    if (hash != std::string::npos) {
        const std::string k = name.substr(hash + 2);
        if (!k.empty() && k.size() <= 3 && k.find_first_not_of("0123456789") == std::string::npos) {
            occurrence = std::stoi(k);
            name = folded(name.substr(0, hash));
        }
    } else if (name.size() > 2 && name.back() == ')') {
        // "cutoff (hz)" gives name "cutoff" and unit "hz". The check open > 0 requires a name
        // before the parenthesis.
        const std::size_t open = name.rfind('(');
        if (open != std::string::npos && open > 0) {
            unit = folded(name.substr(open + 1, name.size() - open - 2));
            name = folded(name.substr(0, open));
            byUnit = true;
        }
    }

    Parameter_c* params = set->getParameters(0);
    std::vector<int> matches;
    for (int i = 0; i < set->getCount(); ++i) {
        // Undefined parameter slots are skipped; the rest match on folded name and, with a unit
        // form, on folded unit.
        if (params[i].getKind() == kParamUndefined) continue;
        if (folded(parameterName(params[i])) != name) continue;
        if (byUnit && folded(parameterUnit(params[i])) != unit) continue;
        matches.push_back(i);
    }
    if (occurrence > 0) {
        if (occurrence > static_cast<int>(matches.size())) {
            error(a.line, "[" + a.section + "] has " + std::to_string(matches.size()) + " parameter(s) named '" +
                              trimmed(a.key.substr(0, a.key.rfind('#'))) + "'");
            return false;
        }
        // The k-th match in index order is chosen. The error above quotes the key as written, cut
        // before '#'.
        matches = {matches[static_cast<std::size_t>(occurrence - 1)]};
    }
    if (matches.empty()) {
        std::string known;
        for (int i = 0; i < set->getCount(); ++i) {
            if (params[i].getKind() == kParamUndefined) continue;
            const std::string n = trimmed(parameterName(params[i]));
            // Each name is added once; the search for the quoted name drops repeats.
            if (known.find("'" + n + "'") == std::string::npos) known += std::string(known.empty() ? "" : ", ") + "'" + n + "'";
        }
        error(a.line, "[" + a.section + "] has no parameter '" + a.key + "'; it has " + known);
        return false;
    }
    if (matches.size() > 1) {
        std::string options;
        for (std::size_t k = 0; k < matches.size(); ++k) {
            const Parameter_c& p = params[matches[k]];
            const std::string u = parameterUnit(p);
            options += std::string(k > 0 ? ", " : "") + "'" + trimmed(parameterName(p)) + " #" + std::to_string(k + 1) + "'";
            // Each candidate is offered as "Name #k" and, if it has a unit, also as "Name (unit)".
            if (!u.empty()) options += " or '" + trimmed(parameterName(p)) + " (" + u + ")'";
        }
        error(a.line, "[" + a.section + "] has " + std::to_string(matches.size()) + " parameters named '" + a.key +
                          "'; write " + options);
        return false;
    }
    index = matches[0];
    std::string why;
    // The reserved check uses the resolved index, so a reserved parameter is rejected whatever
    // form its key was written in.
    if (reservedKey(group, params[index], index, why)) {
        error(a.line, "'" + a.key + "' cannot be set here: " + why);
        return false;
    }
    return true;
}

bool ProgramSource_c::assign(SynthCore_c& core) {
    // Success means no errors were added here, so earlier read errors alone do not make assign
    // fail.
    const std::size_t before = errors_.size();
    for (int g = ZelkaAssembly_c::kGroupGlobals; g < ZelkaAssembly_c::kGroupCount; ++g) {
        ModuleGroup_c* group = core.getModuleGroup(g);
        // Set 0 of every sound group is reset first, so unlisted parameters take their defaults
        // whatever the instrument held before.
        if (group != nullptr && group->getParameterSet() != nullptr) group->getParameterSet()->resetSet(0);
    }
    for (const Assignment& a : assignments_) {
        int group = 0, index = 0;
        if (!resolve(core, a, group, index)) continue;
        Parameter_c& p = core.getModuleGroup(group)->getParameterSet()->getParameters(0)[index];
        const DisplayTextParser_c::Status s = DisplayTextParser_c::apply(p, a.value.c_str());
        if (s != DisplayTextParser_c::kOk) {
            std::string hint;
            // For an enum, the value is stepped from min to max to collect each display text, then
            // the previous display text is applied back.
            if (p.getKind() == kParamEnum) {
                hint = "; the entries are";
                const std::string was = shown(p);
                for (int v = p.getMin(); v <= p.getMax(); ++v) {
                    p.setValue(v);
                    hint += std::string(v > p.getMin() ? ", " : " ") + "'" + shown(p) + "'";
                }
                DisplayTextParser_c::apply(p, was.c_str());
            } else if (p.getKind() == kParamNumber || p.getKind() == kParamLevel) {
                // For numbers and levels, the displays of min and max (plus the unit) form the
                // range, and the raw value is restored afterwards.
                const int was = p.getValue();
                p.setValue(p.getMin());
                hint = "; the range is " + shown(p);
                p.setValue(p.getMax());
                hint += " to " + shown(p);
                const std::string u = parameterUnit(p);
                if (!u.empty()) hint += " " + u;
                p.setValue(was);
            }
            error(a.line, "'" + a.value + "' for [" + a.section + "] " + a.key + ": " + DisplayTextParser_c::describe(s) +
                              hint);
        }
    }
    if (ParaSet_c* globals = core.getModuleGroup(ZelkaAssembly_c::kGroupGlobals)->getParameterSet()) {
        // The program name is written even when assignments failed.
        globals->setString(0, ZelkaGlo_c::kPrgName, name_.c_str());
    }
    return errors_.size() == before;
}

bool ProgramSource_c::verifyAssigned(SynthCore_c& core) {
    bool ok = true;
    for (const Assignment& a : assignments_) {
        int group = 0, index = 0;
        // Every key resolved once in assign, so a failure here ends the check at once.
        if (!resolve(core, a, group, index)) return false;
        Parameter_c& p = core.getModuleGroup(group)->getParameterSet()->getParameters(0)[index];
        bool same = false;
        if (p.getKind() == kParamText) {
            // Text parameters are compared as raw text. Every other kind has the source value
            // parsed and compared with the raw integer the instrument now holds.
            same = a.value == p.getText();
        } else {
            int wanted = 0;
            same = DisplayTextParser_c::parse(p, a.value.c_str(), wanted) == DisplayTextParser_c::kOk &&
                   wanted == p.getValue();
        }
        if (!same) {
            // This runs after the load-back, so a mismatch means the load's reactions or fixed
            // settings changed the value; shown(p) reports what it became.
            error(a.line, "[" + a.section + "] " + a.key + " = " + a.value +
                              " does not survive loading: the instrument sets it to '" + shown(p) +
                              "' when the program loads (leave it out or set what it depends on)");
            ok = false;
        }
    }
    return ok;
}

bool ProgramSource_c::compile(std::vector<unsigned char>& sound) {
    sound.clear();
    // A source with syntax errors is still resolved, so that every error is reported in one pass.
    const bool readOk = errors_.empty();
    const int line = nameLine_ > 0 ? nameLine_ : 1;

    // The values in a fresh instrument, captured and loaded back as a preset load does.
    CompileRig first;
    if (!first.assembled) {
        error(line, "the instrument could not be assembled");
        return false;
    }
    // Errors are sorted only here, where read and resolve errors are mixed and must be brought
    // into line order.
    if (!assign(first.core) || !readOk) {
        sortErrors();
        return false;
    }
    std::vector<unsigned char> raw;
    // Capturing and loading back into the same instrument runs the instrument's load reactions and
    // fixed settings on the assigned values, as a preset load does.
    if (!first.capture(raw) || !first.load(raw)) {
        error(line, "the sound could not be captured and loaded back");
        return false;
    }
    // The check runs on the loaded-back state, because that is what a user will get.
    if (!verifyAssigned(first.core)) return false;
    // This second capture holds the sound after the reactions, so loading it again should change
    // nothing.
    if (!first.capture(sound)) {
        error(line, "the sound could not be captured");
        return false;
    }

    // A second fresh instrument loads the bytes and must show the same sound.
    CompileRig second;
    // A separate rig makes sure the bytes load the same way in an instrument that never saw the
    // assignments.
    if (!second.assembled || !second.load(sound)) {
        error(line, "a fresh instrument could not load the compiled sound");
        sound.clear();
        return false;
    }
    for (int g = ZelkaAssembly_c::kGroupGlobals; g < ZelkaAssembly_c::kGroupCount; ++g) {
        ParaSet_c* a = first.core.getModuleGroup(g)->getParameterSet();
        ParaSet_c* b = second.core.getModuleGroup(g)->getParameterSet();
        for (int i = 0; i < a->getCount(); ++i) {
            Parameter_c& pa = a->getParameters(0)[i];
            Parameter_c& pb = b->getParameters(0)[i];
            // Every parameter of every sound group must match in both raw value and text. Each
            // mismatch is reported and clears sound, so compile returns false.
            if (pa.getValue() == pb.getValue() && std::string(pa.getText()) == pb.getText()) continue;
            error(line, std::string("the compiled sound loads differently: [") + sectionName(g) + "] " +
                            trimmed(parameterName(pa)) + " is '" + shown(pa) + "' but loads as '" + shown(pb) + "'");
            sound.clear();
        }
    }
    return !sound.empty();
}
