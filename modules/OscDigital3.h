// The per-voice wavetable oscillator: reads its wave set's table with a phase accumulator, bends the
// waveform by a symmetry (phase-distortion) control, interpolates linearly and adds the result,
// scaled by an amplitude control, into its output. Amplitude, pitch offset and symmetry come from
// control buffers with one value per control step of 8 samples.
//
// Threads: defining, connecting and parameter edits on the UI/host thread; startNote and processing
// on the audio thread.
#pragma once

#include <cstdint>

#include "framework/ParaSet.h"
#include "modules/Generator.h"

class WaveROM3_c;

class OscDigital3_c : public Generator_c {
public:
    static constexpr std::int32_t kModuleId = makeModuleId("GOD2");
    enum ParameterIndex {
        kVersion = 0, kOnOff = 1, kCent = 2, kOctave = 3, kSemitone = 4,
        kTrack = 5, kFreeRun = 6, kPulseWidth = 7, kPhase = 8, kParameterCount = 9
    };
    static constexpr int kTableLength = 1024;
    static constexpr int kUntrackedKey = 24;   // the key with "Track" Off
    static constexpr int kDefaultKey = 60;     // the key without a tuning table

    OscDigital3_c();
    ~OscDigital3_c() override;

    // ---- Assembly (UI thread).
    // The wave set (shared by all voices) and the mix index to read.
    void setWaveSet(WaveROM3_c* waveSet, int index);
    // Control buffers with one value per control step (at least 32 values each), not owned.
    void setControlBuffers(const float* amplitude, const float* pitch, const float* symmetry);

    // ---- Part_c.
    void defineParameters(ParaSet_c** shared, int setCount) override;
    std::int32_t getModuleId() override;
    // Prepared only with wave set, the three control buffers, parameters and a rate above 1000.
    void prepare() override;
    // Audio thread. Key and frequency from the note and the tuning table, the starting table, the
    // start phase (unless keepState) and the symmetry offset.
    void startNote(int set, Note_c note, bool keepState) override;

    // ---- Generator_c. Audio thread.
    bool processPlain(int count, int row) override;

    // ---- Rendering without the generic row dispatch (the voice). Audio thread.
    // Whether row 0 alone renders (plain mode, no detune rows, no sync output) and the oscillator
    // is ready: then renderPair may replace processGenerator.
    bool canRenderPlainRow() const {
        return readyToRender() && generatorMode == kModePlain && !(detuneAmount > 0.001f) &&
               !(syncOutput && syncRows != nullptr);
    }
    // Row 0 of two oscillators in one loop, samples start..end-1 of the block (start a multiple of
    // 8: control steps start/8 onwards), added into outA and outB (which may be the same buffer:
    // a's sample is added first). Both must pass canRenderPlainRow.
    static void renderPair(OscDigital3_c& a, float* outA, OscDigital3_c& b, float* outB, int start, int end);
    // The output buffer's samples for this block (count limited to it), or null; endBlock closes it.
    float* beginBlock(int& count);
    void endBlock();

    // ---- Row 0 rendered elsewhere (the instrument's voice bank). Audio thread.
    struct RowState {
        double phase;    // 0 <= phase < 1024
        int zoneOffset;  // the pitch modulation's zone offset
        int tableZone;   // the wave set's zone of the table read (-1: none)
    };
    RowState rowState() const { return RowState{rowPhase[0], rowZoneOffset[0], tableZone}; }
    void setRowState(const RowState& s) {
        rowPhase[0] = s.phase;
        rowZoneOffset[0] = s.zoneOffset;
        tableZone = s.tableZone;
    }
    // The wave set and the index read (for one beginRead per wave set and index).
    WaveROM3_c* getWaveSet() const { return waveSet; }
    int getWaveSetIndex() const { return waveSetIndex; }
    // The zone of the table for key, as a zone change looks it up (-1: keep the table).
    int zoneForKey(int key) const;

    // ---- State (tests, the voice).
    float getBaseIncrement() const { return baseIncrement; }  // table units per sample
    int getBaseKey() const { return baseKey; }
    float getSymmetryOffset() const { return symmetryOffset; }
    double getRowPhase(int row) const { return rowPhase[clampRow(row)]; }
    int getRowZoneOffset(int row) const { return rowZoneOffset[clampRow(row)]; }
    // The published table of the zone the oscillator reads (UI side; tests).
    const float* getCurrentTable() const;
    int getTableZone() const { return tableZone; }

private:
    class Pair;  // row 0 of two oscillators in one loop (renderPair)

    // The values of one control step of one row.
    struct StepValues {
        const float* table;
        float amp;
        float increment;   // table units per sample
        bool undistorted;  // u = 1: the table position is the phase itself
        double split, slopeA, slopeB;
    };
    bool readyToRender() const {
        return prepared && tableZone >= 0 && waveSet != nullptr && amplitudeBuffer != nullptr && pitchBuffer != nullptr &&
               symmetryBuffer != nullptr;
    }
    // Control step `step`: amplitude, pitch (zone, table and increment) and symmetry. tables: the
    // wave set's tables from beginRead; zone and table: the table read now, changed with the zone.
    void beginStep(int step, float rowIncrement, int& zoneOffset, const float* tables, int& zone, const float*& table,
                   StepValues& v) const;

    // Samples start..end-1 of one row (start a multiple of 8), added into out.
    void renderRow(float* out, int row, int start, int end);
    static int clampRow(int row) { return row < 0 ? 0 : (row >= kMaxRows ? kMaxRows - 1 : row); }

    WaveROM3_c* waveSet = nullptr;      // not owned
    int waveSetIndex = 0;
    const float* amplitudeBuffer = nullptr;
    const float* pitchBuffer = nullptr;
    const float* symmetryBuffer = nullptr;
    double rowPhase[kMaxRows] = {};     // 0 <= phase < 1024, table units
    int rowZoneOffset[kMaxRows] = {};
    float baseIncrement = 0.0f;
    int baseKey = kDefaultKey;
    float symmetryOffset = 0.05f;
    int tableZone = -1;                 // the wave set's zone of the table read (-1: none yet)
};
