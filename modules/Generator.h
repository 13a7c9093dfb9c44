// Base of the sound sources (oscillators, noise): rows of the same signal at slightly different rates
// (detune), a generator mode that selects the per-row variant, and optional sync bit rows.
//
// Threads: attach and the setters run on the UI/host thread during assembly; processGenerator and
// startNote run on the audio thread.
#pragma once

#include <cstdint>

#include "framework/Part.h"

class Generator_c : public Part_c {
public:
    static constexpr int kMaxRows = 5;
    static constexpr int kMaxBlock = 256;               // samples per block at most
    static constexpr int kSyncWordsPerRow = kMaxBlock / 32;  // one sync bit per sample

    // Generator modes.
    enum Mode { kModePlain = 0, kModeFreqInput = 1, kModeAmpInput = 2 };

    explicit Generator_c(bool returnedFlag = false);
    ~Generator_c() override;

    // Audio thread: the Part_c note start.
    void startNote(int set, Note_c note, bool keepState) override;

    // ---- Operations added by Generator_c, in slot order.
    using Part_c::attach;
    // UI thread. Part_c attach plus the sync bit rows (kMaxRows x kSyncWordsPerRow words, or null).
    virtual void attach(ModuleHost_c* host, NoteFreqTable_c* tuning, std::uint32_t* syncRows);
    virtual void setGeneratorMode(int mode);  // UI thread
    virtual void setGeneratorSetting(int value);  // stored only; nothing reads it
    // Audio thread. Renders count samples (all rows) added into the output buffer; returns the rows'
    // result and-ed with the returned flag given at construction.
    virtual bool processGenerator(int count);
    // Audio thread. Row 0 at factor 1, rows 1..4 slightly sharp and flat by the detune amount.
    virtual bool processRows(int count, float detuneAmount);
    // Audio thread. Clears the row's sync bits (with sync output on), then runs the mode's variant.
    virtual bool processRow(int count, int row);
    virtual bool processPlain(int count, int row);       // empty here
    virtual bool processAmpInput(int count, int row);    // empty here
    virtual bool processFreqInput(int count, int row);   // empty here

    // UI thread.
    void setRowCount(int rows);  // clamped into 1..5
    void setDetuneAmount(float amount) { detuneAmount = amount; }
    void setSyncOutput(bool on) { syncOutput = on; }
    int getRowCount() const { return rowCount; }
    int getGeneratorMode() const { return generatorMode; }
    float getRowFactor() const { return rowFactor; }

    // Audio thread. Renders count samples added into out instead of the output buffer (used where a
    // module runs outside the patch bay, and by tests and benchmarks). Nothing when out is null.
    bool renderInto(float* out, int count);

protected:
    // Audio thread. Opens the mono write of the output buffer for this block: the samples to add into,
    // or null when there is no output; count is limited to the buffer's block. closeOutput ends it.
    float* openOutput(int& count);
    void closeOutput();

    // Marks sample n of row as a cycle start (only with sync output on and sync rows present).
    void setSyncBit(int row, int n) {
        if (syncOutput && syncRows != nullptr && row >= 0 && row < kMaxRows && n >= 0 && n < kMaxBlock)
            syncRows[row * kSyncWordsPerRow + (n >> 5)] |= 1u << (n & 31);
    }

    bool syncOutput = false;
    bool secondFlag = false;
    int rowCount = kMaxRows;
    float rowFactor = 1.0f;         // set before each row
    int generatorMode = kModePlain;
    int generatorSetting = 0;
    float detuneAmount = 0.0f;
    std::uint32_t* syncRows = nullptr;  // not owned
    bool returnedFlag = false;
    float* outSamples = nullptr;  // the block's output while processGenerator runs (audio thread)
};
