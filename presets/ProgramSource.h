// A sound written as text: the source of one factory program (factory/programs/NN-Name.zps). It names
// the program and lists parameter values as the editor displays them, module by module:
//
//   # a comment line
//   Program = Round Bass
//
//   [Filter]
//   Cutoff = 1200
//   Resonance = 30
//   [Globals]
//   Fil Type = LP24
//   Mod.Source #1 = LFO 1
//
// Sections are the sound's modules ("Globals", "Osc 1 Waves", "Osc 2 Waves", "Chorus", "Chorus LFO 1".."4",
// "LFO 1".."3", "Amp Env", "Filter Env", "Glide", "Osc 1", "Osc 2", "Distortion", "Filter", "Noise",
// "Ring Mod"); keys are the module's parameter names; a name that the module uses more than once is
// written "Name #k" (the k-th of them) or "Name (unit)". Values are read by DisplayTextParser_c.
// Unlisted parameters keep their defaults. Names and sections ignore case and extra blanks.
//
// compile() builds the sound the way the plug-in will see it: the values go into a freshly assembled
// instrument at 44100 Hz, the sound is captured and loaded back as a preset load does (the
// instrument's reactions and fixed settings run), every listed value must have survived that, and a
// second fresh instrument that loads the captured bytes must show the same sound. Every problem is
// reported as "file:line: message".
//
// Threads: UI/tool thread only (allocates, builds instruments).
#pragma once

#include <string>
#include <vector>

class SynthCore_c;
class ZelkaAssembly_c;
class Parameter_c;

class ProgramSource_c {
public:
    static constexpr const char* kExtension = ".zps";
    static constexpr int kMaxNameLength = 20;  // "NN " + name fits the host's 24-character program name

    struct Assignment {
        int line = 0;
        std::string section;
        std::string key;
        std::string value;
    };

    // Reads a source text; fileName gives the program number (its leading digits) and the error
    // prefix. False when there were errors (see errors()).
    bool read(const std::string& text, const std::string& fileName);
    bool readFile(const std::string& path);

    // Sets the listed values into set 0 of an assembled instrument's sound groups (after resetting
    // them to their defaults) and the program name into "PrgName". No reactions run here. False on
    // unknown sections or parameters and unreadable values.
    bool assign(SynthCore_c& core);
    // Builds the sound bytes (the preset chunk of the program). False with errors.
    bool compile(std::vector<unsigned char>& sound);

    const std::string& name() const { return name_; }
    int number() const { return number_; }
    const std::string& fileName() const { return fileName_; }
    const std::vector<Assignment>& assignments() const { return assignments_; }
    // "NN Name.fxp": the file names sort in program order and show the number and name to a host.
    std::string presetFileName() const;
    const std::vector<std::string>& errors() const { return errors_; }

    // The section name of a sound group (2..21) of the assembled instrument; "" for other groups.
    static const char* sectionName(int group);

private:
    void error(int line, const std::string& message);
    void sortErrors();
    // The group and parameter index a key of a section names; false (with an error) if none.
    bool resolve(SynthCore_c& core, const Assignment& a, int& group, int& index);
    // Every listed value still holds in core's sound; false (with errors) otherwise.
    bool verifyAssigned(SynthCore_c& core);

    std::string fileName_;
    std::string name_;
    int nameLine_ = 0;
    int number_ = -1;
    std::vector<Assignment> assignments_;
    std::vector<std::string> errors_;
};
