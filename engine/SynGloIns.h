// The per-instrument settings module (type code SYG1): one set of 33 values per instrument (MIDI
// channel, key and velocity zone, pitch-bend ranges, receive switches, mute and solo, transposition,
// output selection, ...). The index order is part of the stored format. The synth applies the
// changes (SynthCore_c::onModuleParameterChanged).
//
// Threads: defined on the UI thread during assembly; read and written through the Part_c parameter
// operations from any thread.
#pragma once

#include <cstdint>

#include "framework/Part.h"

class SynGloIns_c : public Part_c {
public:
    // Parameter indexes.
    enum Index {
        kVersion = 0,
        kProgram = 1,
        kUnused = 2,
        kUnusedOutput = 3,
        kMute = 4,
        kSolo = 5,
        kNotesOn = 6,
        kChoke = 7,
        kChannel = 8,         // "InsChIdx": 16 = all channels
        kUnnamedNumber = 9,
        kEdited = 10,
        kLegato = 11,
        kPitchBendUp = 12,
        kUnusedText = 13,
        kPresetLoadPath = 14,
        kPresetSavePath = 15,
        kGlobalDisplay = 16,
        kTrigger = 17,
        kBank = 18,
        kNoteLow = 19,
        kNoteHigh = 20,       // also named "Note Lo"
        kVelocityLow = 21,
        kVelocityHigh = 22,
        kTranspose = 23,      // "Note Fade"
        kVelocityFade = 24,
        kPitchBendDown = 25,  // -1 = "link" (the bend-up range)
        kReceiveModWheel = 26,
        kReceivePitchwheel = 27,
        kReceiveAftertouch = 28,
        kReceiveSustain = 29,
        kMasterVol = 30,
        kOutputSelection = 31,
        kMidiModWheel = 32,
        kCount = 33,
    };
    static constexpr std::int32_t kModuleId = makeModuleId("SYG1");
    static constexpr int kAllChannels = 16;
    static constexpr int kBendLink = -1;

    // programs: the range of "Program"; stereo and mono output counts: the "Output Selection" list.
    SynGloIns_c(int programs, int stereoOutputs, int monoOutputs);

    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override { return kModuleId; }

    // Zone check of a note from the host for instrument set: channel ("InsChIdx" 16 or equal), note
    // within "Note Lo" .. parameter 20, velocity within "Velo Lo" .. "Velo Hi". Any thread.
    bool acceptsNote(int set, int note, int velocity, int channel);

    // The generated "Output Selection" list (3 characters per entry: S01.., then M01..).
    const char* outputList() const { return outputList_; }

private:
    static constexpr int kMaxOutputEntries = 64;
    int programs_ = 128;
    int stereo_ = 1;
    int mono_ = 0;
    char outputList_[kMaxOutputEntries * 3 + 1] = {};
};
