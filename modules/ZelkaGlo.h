// The instrument globals (type code SYG2): the instrument-wide values that no sound module owns — main
// volume, the modulation matrix (24 stored slots of source, amount and destination), filter type and
// envelope depth, oscillator balance and detune, the LFO mono switches, voices, ring-modulator and
// noise mix, velocity to volume, filter FM and a few stored switches. The voice reads them at note
// start and block start; the synth reacts to some of them (filter type, pulse-width offset, ...).
//
// The source and destination lists of the matrix are built from tables with their alternative names,
// so stored programs that used older names still find their entries.
//
// Threads: defined on the UI thread during assembly; the parameters are edited from the UI/host thread
// and read by the audio thread (Parameter_c fields are atomic).
#pragma once

#include <cstdint>

#include "framework/CodedEnuData.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"

class ZelkaGlo_c : public Part_c {
public:
    static constexpr std::int32_t kModuleId = makeModuleId("SYG2");  // 1398359858

    // Parameter indexes (the stored order).
    enum Index {
        kUndefined = 0,  // slot 0 has no definition
        kPrgName = 1,
        kMainVol = 2,
        kScaleCentre = 3,
        kModSource = 4,    // 4..27, one per matrix slot
        kModAmount = 28,   // 28..51
        kModDest = 52,     // 52..75
        kDMVol = 76,
        kDMVel = 77,
        kDMWh = 78,
        kPresetSavePath = 79,
        kPresetLoadPath = 80,
        kEnvDepth = 81,
        kPEToOsc0 = 82,
        kPEToOsc1 = 83,
        kGlideRetrigAmp = 84,
        kGlideRetrigFil = 85,
        kDetune = 86,
        kOscBal = 87,
        kExactness = 88,
        kFilType = 89,
        kFilInv = 90,
        kSpread = 91,
        kLfo0Mono = 92,  // 92..94: LFO 1..3
        kLfo1Mono = 93,
        kLfo2Mono = 94,
        kVoices = 95,
        kLfoSelect = 96,
        kRingmodMix = 97,
        kRingModOOL = 98,
        kNoiseMix = 99,
        kVelVol = 100,
        kFilterFmSource = 101,
        kFilterFmDepth = 102,
        kOscPwOffset = 103,
        kParameterCount = 104,
    };
    static constexpr int kMatrixSlots = 24;   // stored
    static constexpr int kActiveSlots = 7;    // the voice uses slots 0..6
    static constexpr int kDepthDestinations = 3;
    static constexpr int kFirstDepthDestination = 10;  // "Matrix Depth 1"

    // Matrix source values ("Mod.Source"); -1 = slot off.
    enum Source {
        kSrcOff = -1,
        kSrcNoteLog = 0,
        kSrcNoteLin = 1,
        kSrcVelocity = 2,
        kSrcAftertouch = 3,
        kSrcPitchWheel = 4,
        kSrcModWheel = 5,
        kSrcBreath = 6,
        kSrcFoot = 7,
        kSrcExpression = 8,
        kSrcCC16 = 9,  // 9..12: CC16..CC19
        kSrcAmpEnvelope = 13,
        kSrcFilterEnvelope = 14,
        kSrcLfo1 = 15,
        kSrcConstant = 16,
        kSourceCount = 17,
    };
    // Matrix destination values ("Mod.Dest."); -1 = slot off.
    enum Destination {
        kDstOff = -1,
        kDstOsc1Amp = 0,
        kDstOsc1Pitch = 1,
        kDstOsc1Sym = 2,
        kDstOsc2Amp = 3,
        kDstOsc2Pitch = 4,
        kDstOsc2Sym = 5,
        kDstCutoff = 6,
        kDstResonance = 7,
        kDstMainAmp = 8,
        kDstMainPitch = 9,
        kDstDepth1 = 10,  // working amount of slot 0
        kDstDepth2 = 11,
        kDstDepth3 = 12,
        kDstLfo1Speed = 13,
        kDestinationCount = 14,
    };
    // "Fil Type" entries and "Filter FM Source" entries.
    enum FilType { kLP12 = 0, kLP24 = 1, kBP12 = 2, kHP12 = 3 };
    enum FmSource { kFmOsc1 = 0, kFmOsc2 = 1, kFmNoise = 2 };

    ZelkaGlo_c();
    ~ZelkaGlo_c() override;

    // Builds the two matrix lists (first call), creates or takes the shared set and defines it. Slot 0
    // stays without a definition (it is stored as the word 0). UI thread.
    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;

    // The packed lists (16 characters per entry, first entry = value -1) and their alternatives.
    const CodedEnuData_c& sourceList() const { return sources; }
    const CodedEnuData_c& destinationList() const { return destinations; }
    // The filter's "Type " value for a "Fil Type" value (0..3 -> 1, 2, 5, 3); other values give 1.
    static int filterTypeFor(int filType);
    // For the editor's amount display of matrix slot `slot` in set: 48 when the slot ends on a pitch
    // ("Osc 1 Pitch", "Osc 2 Pitch", "Main Pitch"), following "Matrix Depth k" to slot k - 1 for at
    // most 5 steps; otherwise 0. Any thread.
    int modulationDisplayRange(int set, int slot);

private:
    CodedEnuData_c sources;
    CodedEnuData_c destinations;
};
