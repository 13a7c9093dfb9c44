/*
 * Renders a generator's block. processGenerator opens the output buffer's mono write, which may
 * shorten count, and hands the samples to renderInto, which runs either one row at factor 1 or
 * several detuned rows. Each row clears its sync bits and then dispatches on generatorMode to a
 * per-row variant, which returns false here. The final result is and-ed with returnedFlag.
 */
#include "modules/Generator.h"

#include <cstring>

#include "framework/InBuffer2.h"

Generator_c::Generator_c(bool returned) : returnedFlag(returned) { routeOnStart = true; }

Generator_c::~Generator_c() = default;

void Generator_c::startNote(int set, Note_c note, bool keepState) { Part_c::startNote(set, note, keepState); }

void Generator_c::attach(ModuleHost_c* host, NoteFreqTable_c* table, std::uint32_t* rows) {
    Part_c::attach(host, table);
    syncRows = rows;
}

void Generator_c::setGeneratorMode(int mode) { generatorMode = mode; }

void Generator_c::setGeneratorSetting(int value) { generatorSetting = value; }

// Example: 0 becomes 1 and 9 becomes 5.
void Generator_c::setRowCount(int rows) { rowCount = rows < 1 ? 1 : (rows > kMaxRows ? kMaxRows : rows); }

bool Generator_c::processGenerator(int count) {
    if (!prepared || count <= 0) return false;  // an unprepared generator leaves its output untouched
    float* out = openOutput(count);
    if (out == nullptr) return false;
    // closeOutput follows every successful open, whatever the render returns.
    const bool result = renderInto(out, count);
    closeOutput();
    return result;
}

bool Generator_c::renderInto(float* out, int count) {
    if (out == nullptr || count <= 0) return false;
    if (count > kMaxBlock) count = kMaxBlock;  // the control buffers hold one block of steps
    outSamples = out;
    bool result = false;
    // A detune amount of 0.001 or less renders row 0 alone.
    if (detuneAmount > 0.001f) {
        result = processRows(count, detuneAmount);
    } else {
        rowFactor = 1.0f;
        result = processRow(count, 0);
    }
    outSamples = nullptr;
    return result && returnedFlag;
}

bool Generator_c::processRows(int count, float amount) {
    static const float spread[kMaxRows] = {0.0f, 0.0011f, -0.00117f, -0.00056f, 0.0006f};
    // Any row count below 5 still renders three rows. With amount 2, row 1 runs at 1 + 0.0011 x 2
    // = 1.0022.
    const int rows = rowCount >= 5 ? 5 : 3;
    bool result = true;
    for (int r = 0; r < rows; ++r) {
        rowFactor = 1.0f + spread[r] * amount;
        // processRow comes first in the expression, so every row renders even after an earlier row
        // has failed.
        result = processRow(count, r) && result;
    }
    rowFactor = 1.0f;
    return result;
}

bool Generator_c::processRow(int count, int row) {
    if (row < 0 || row >= kMaxRows) return false;
    // Clears the row's kSyncWordsPerRow words, one bit for each sample of a 256-sample block,
    // before the variant sets new bits.
    if (syncOutput && syncRows != nullptr)
        std::memset(syncRows + row * kSyncWordsPerRow, 0, sizeof(std::uint32_t) * kSyncWordsPerRow);
    switch (generatorMode) {
    case kModePlain: return processPlain(count, row);
    case kModeFreqInput: return processFreqInput(count, row);
    case kModeAmpInput: return processAmpInput(count, row);
    default: return false;
    }
}

bool Generator_c::processPlain(int, int) { return false; }

bool Generator_c::processAmpInput(int, int) { return false; }

bool Generator_c::processFreqInput(int, int) { return false; }

float* Generator_c::openOutput(int& count) {
    if (output == nullptr) return nullptr;
    float* out = nullptr;
    if (!output->openMonoWrite(false, out)) return nullptr;
    if (out == nullptr) {
        output->closeMonoWrite();
        return nullptr;
    }
    // Example: capacity 1024, position 960 and block length 256 leave room 64, so a count of 100
    // becomes 64.
    const int room = output->getCapacity() - output->getPosition();
    const int block = output->getBlockLength() < room ? output->getBlockLength() : room;
    if (count > block) count = block;
    return out;
}

void Generator_c::closeOutput() {
    if (output != nullptr) output->closeMonoWrite();
}
