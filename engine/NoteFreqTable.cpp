/*
 * Defines the tuning module's parameters and points the table at the storage of the "Frequencies"
 * array parameter, so the table lives inside the parameter set. A change of the path parameter
 * repairs damaged entries, loads the named TUN file over the table and then derives notes per
 * octave and semitone scale from the result. A non-empty load command is copied into the path and
 * handled as a path change. The tun helpers do the building, loading and analysis; this code
 * routes parameter changes to them in that order.
 */
#include "engine/NoteFreqTable.h"

#include <cmath>

#include "engine/TunTable.h"

NoteFreqTable_c::NoteFreqTable_c() = default;

std::int32_t NoteFreqTable_c::getModuleId() { return kModuleId; }

void NoteFreqTable_c::defineSingleParameters(ParaSet_c** shared) {
    Parameter_c* p = beginDefinition(shared, 1, kParameterCount, 200);
    if (p != nullptr) {
        p[kOnOff].defineSwitch("On/Off", 0);
        p[kFrequencies].defineArray("Frequencies", tun::kTableSize);
        p[kPath].defineString("TUN-File Path", true, false, nullptr);
        p[kLoadCommand].defineString("Load Command ", false, false, nullptr);
        endDefinition();
    }
    frequencyTable = nullptr;
    if (parameterSet == nullptr) return;
    Parameter_c* set0 = parameterSet->getParameters(0);
    if (set0 == nullptr || parameterSet->getCount() < kParameterCount) return;
    // The table is bound only when the array holds at least kTableSize entries; otherwise
    // frequencyTable stays null and building, repairing and analysing do nothing.
    if (set0[kFrequencies].getArrayCount() >= tun::kTableSize) frequencyTable = set0[kFrequencies].getArray();
    buildEqualTable(false);
}

void NoteFreqTable_c::buildEqualTable(bool) {
    if (frequencyTable == nullptr) return;
    tun::buildEqual(frequencyTable);
    if (parameterSet != nullptr) parameterSet->setString(0, kPath, kEqualName);
    // The known answers for this table (analysing it would give them up to rounding).
    notesPerOctave = 12;
    semitoneScale = 1.0f;
}

bool NoteFreqTable_c::loadTunFile(const char* path) { return tun::loadFile(path, frequencyTable); }

void NoteFreqTable_c::analyzeTable() {
    // The defaults are set first, so a missing table still reports 12 notes per octave and a scale
    // of 1.
    notesPerOctave = 12;
    semitoneScale = 1.0f;
    if (frequencyTable == nullptr) return;
    const tun::Analysis a = tun::analyze(frequencyTable);
    notesPerOctave = a.notesPerOctave;
    semitoneScale = a.semitoneScale;
}

void NoteFreqTable_c::repairTable() {
    if (frequencyTable == nullptr) return;
    for (int n = 0; n < tun::kTableSize; ++n) {
        const float f = frequencyTable[n];
        if (!std::isfinite(f) || !(f > 0.0f)) {
            // A bad entry n gets the base frequency times 2 to the power n/12; for example, entry
            // 12 becomes twice the base frequency.
            frequencyTable[n] = static_cast<float>(tun::kBaseFrequency * std::pow(2.0, n * 0.083333333333333));
        }
    }
}

void NoteFreqTable_c::parameterChanged(int set, int index) {
    Part_c::parameterChanged(set, index);
    if (parameterSet == nullptr || set < 0 || set >= 440 || parameterSet->getParameters(set) == nullptr) return;
    if (index == -1 || index == kPath) {
        // Repair runs before loading, so entries that the load leaves as they are reach
        // analyzeTable as positive finite values.
        repairTable();
        char path[Parameter_c::kTextBufferSize];
        parameterSet->getString(set, kPath, path, sizeof path);
        loadTunFile(path);  // a built-in name such as "12 Tone Equal" is no file: the table stays
        analyzeTable();
    } else if (index == kLoadCommand) {
        char command[Parameter_c::kTextBufferSize];
        parameterSet->getString(set, kLoadCommand, command, sizeof command);
        // An empty command is ignored; otherwise the recursive call takes the path branch, which
        // repairs, loads and analyses.
        if (command[0] != 0) {
            parameterSet->setString(set, kPath, command);
            parameterChanged(set, kPath);
        }
    }
}
