// The chunk format that carries the instrument's stored state inside the host's projects: sounds
// (the parameter blocks of the sound's module groups, one after the other), banks (synth settings,
// instrument settings, tuning, then one PROG record per sound slot), the sound holders that keep each
// slot's current sound in serialized form, and the host's program entries (effGetChunk, effSetChunk,
// effSetProgram through idle command 'I', effSetProgramName).
//
// Loading never reads outside the data. Data whose first record is not whole, or is nothing this
// instrument stores, is refused before anything changes (setChunk returns 0 and the load's message
// says why): such data is damaged or belongs to something else, and loading it would only return every
// module to its defaults. Otherwise a record whose size is below 12 or runs past the data ends the walk
// there, and a block that no module group takes stops the load with a message ("Bank Load Error" at
// once for a bank, "Load Error" through the idle queue for a sound); what was read before stays.
//
// Threads: every operation runs on the UI/host thread. Sounds are applied inside the instrument's
// render lock (the instrument renders nothing meanwhile); a bank's instrument switch additionally
// keeps the audio thread out of the render step (ProgramHost_c::beginRenderBlock).
#pragma once

#include <cstdint>

#include "presets/SoundHolder.h"

class SynthCore_c;
class ProgramHost_c;
class PresetList_c;

class ChunkFormat_c {
public:
    static constexpr int kChunkBufferSize = 4000000;
    static constexpr int kHostProgramNameSize = 24;  // a program name for the host, terminator included
    static constexpr std::uint32_t kChunkQuietMs = 1000;     // host program changes ignored after setChunk
    static constexpr std::uint32_t kFruityQuietMs = 1500;    // ... and after open in host 6
    static constexpr int kFruityHostId = 6;

    // Allocates the chunk buffer and the holders (numSoundSlots and numFxSoundSlots of the core).
    ChunkFormat_c(SynthCore_c& core, ProgramHost_c& host);
    ~ChunkFormat_c();
    ChunkFormat_c(const ChunkFormat_c&) = delete;
    ChunkFormat_c& operator=(const ChunkFormat_c&) = delete;

    // False when the chunk buffer or the holders could not be allocated.
    bool isValid() const;
    // The preset lists: the program number and the folder and file shown after a bank load, and the
    // preset a host program change selects. Without them those steps do nothing.
    void setPresetList(PresetList_c* presets) { presets_ = presets; }

    // ---- Host entries. The shell brackets them with apiCallDepth.
    // A pointer to the current sound (isPreset) or to the whole bank and its size; 0 (and null) when
    // there is nothing or the bank is 4,000,000 bytes or more. The pointer stays valid until the next
    // getChunk.
    int getChunk(void** data, bool isPreset);
    int setChunk(const void* data, int size, bool isPreset);
    // True when setChunk would take the data: its first record is whole and one this instrument stores
    // (for a sound: one of its sound's blocks).
    bool canLoad(const void* data, int size, bool isPreset) const;
    // Idle command 'I'.
    void applyHostProgramChange(int program);
    // effSetProgramName: the current instrument's "PrgName" (instrument globals, parameter 1).
    void setProgramName(const char* text);
    // platform::nowMs() of the last setChunk (0 before the first).
    std::uint32_t getLastChunkLoadTime() const { return lastChunkLoadTime_; }

    // ---- Sounds. kind 0: sound slots (instruments), kind 1: effect slots.
    bool captureProgram(int slot, int kind);
    void applyProgramRecords(int slot, int kind);
    int storeProgramData(int slot, int kind, const void* data, int size);
    // -1 for null data or a size <= 0; 0 for a slot without instrument; else size.
    int setInstrumentProgramData(int slot, const void* data, int size);
    // Captures the slot's sound and hands out its holder's bytes; 0 (data null) without a holder.
    int getInstrumentProgramData(int slot, const unsigned char** data);

    // ---- Banks.
    // Writes into out (capacity bytes); the size written, or 0 (see getChunk).
    int writeBankChunk(unsigned char* out, int capacity, int firstSlot, int lastSlot, int firstFxSlot, int lastFxSlot,
                       bool withSynthSettings, bool withSingleGroups, bool withTuning);
    // Returns size, also after an error.
    int readBankChunk(const void* data, int size, int slotBase, int fxSlotBase, bool skipGlobals);

    // ---- Notifications: with them off, loads refresh neither the editor nor the host. Returns the
    // previous state.
    bool setNotifications(bool on);
    bool notificationsOn() const { return notify_; }

    SoundHolder_c& holders() { return holders_; }
    SynthCore_c& core() { return core_; }
    ProgramHost_c& host() { return host_; }

private:
    int findSoundGroup(std::int32_t tag, int instance, int kind) const;
    void announceLoaded(int slot, int kind);
    void queueLoadError(std::int32_t tag, int index);
    void reportRefused(const void* data, int size, bool isPreset);
    void applyFixedSettingsToAll();
    void afterBankLoad();

    SynthCore_c& core_;
    ProgramHost_c& host_;
    PresetList_c* presets_ = nullptr;
    SoundHolder_c holders_;
    unsigned char* chunkBuffer_ = nullptr;
    bool notify_ = true;
    bool chunkLoaded_ = false;
    std::uint32_t lastChunkLoadTime_ = 0;
};
