// The synth's tuning table: the frequency in Hz of every MIDI note (129 entries, note 128 for the
// interpolation above 127). Starts as 12-tone equal temperament; a TUN file retunes it note by note.
//
// Threads: defining, loading and analysing run on the thread that changes the parameters (host or
// editor thread). The audio thread reads frequencies() without a lock and may see a half-updated
// table for one block.
#pragma once

#include <cstdint>

#include "framework/ParaSet.h"
#include "framework/Part.h"

class NoteFreqTable_c : public Part_c {
public:
    static constexpr std::int32_t kModuleId = makeModuleId("TUN0");
    enum Index { kVersion = 0, kOnOff = 1, kFrequencies = 2, kPath = 3, kLoadCommand = 4, kParameterCount = 5 };
    static constexpr const char* kEqualName = "12 Tone Equal";

    NoteFreqTable_c();

    std::int32_t getModuleId() override;
    // Defines the five parameters (one set), then builds the equal table.
    void defineSingleParameters(ParaSet_c** shared) override;
    // Index -1 or 3: reads the file named by "TUN-File Path" over the table, then analyses it.
    // Index 4: a non-empty "Load Command " becomes the path and is loaded.
    void parameterChanged(int set, int index) override;

    // 12-tone equal temperament; the path text becomes "12 Tone Equal". The flag is unused.
    virtual void buildEqualTable(bool flag);

    int getNotesPerOctave() const { return notesPerOctave; }
    float getSemitoneScale() const { return semitoneScale; }
    bool loadTunFile(const char* path);
    void analyzeTable();

    // The 129 frequencies (storage of the "Frequencies" parameter), or null before definition.
    // Any thread.
    const float* frequencies() const { return frequencyTable; }

private:
    // Entries that are not positive finite numbers (from damaged stored data) take the equal value.
    void repairTable();

    float* frequencyTable = nullptr;
    int notesPerOctave = 12;
    float semitoneScale = 1.0f;
};
