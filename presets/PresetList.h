// The instrument's programs as preset files on disk: per instrument a folder list (the banks: the
// sibling folders) and a file list (the .fxp files of the current bank folder); selection by index,
// by folder and by path, stepping, the factory bank loaded at start, the default preset path and the
// preset root, re-rooting of paths stored by a project made elsewhere, and saving and loading .fxp
// files through the chunk format.
//
// Threads: UI/host thread only (file I/O). Program changes from the host and from MIDI reach it
// through the idle queue ('I', 'J', 'K', 'M', 'N').
#pragma once

#include <cstdint>
#include <string>

#include "presets/FileList.h"

class ChunkFormat_c;
class SynthCore_c;
class ProgramHost_c;

class PresetList_c {
public:
    static constexpr int kMaxPrograms = 128;
    static constexpr int kMaxFolderIndex = 126;  // folders 0..126 can be selected
    static constexpr const char* kFactoryBanks = "Zelka 3 Banks";
    static constexpr const char* kFactoryFolder = "ZelkaFREE";
    static constexpr const char* kPresetExtension = "FXP";
    static constexpr const char* kLoadErrorCaption = "Load Error";
    static constexpr const char* kLoadErrorText = "This preset could not be loaded!";

    // Attaches itself to the chunk format, which must outlive it.
    explicit PresetList_c(ChunkFormat_c& chunk);
    ~PresetList_c();
    PresetList_c(const PresetList_c&) = delete;
    PresetList_c& operator=(const PresetList_c&) = delete;

    FileList_c* folderList(int instrument) const;
    FileList_c* fileList(int instrument) const;

    // ---- The host's view.
    // The current program number (effGetProgram): the current instrument's selected preset index.
    int getCurrentProgram() const { return currentProgram_; }
    void setCurrentProgram(int program) { currentProgram_ = program; }
    int getCurrentFolder() const { return currentFolder_; }
    // effGetProgramNameIndexed: the file name of entry index of the current instrument's file list
    // ("unknown" when there is none), cut to size bytes with the terminator (24 for the host). The
    // factory bank is scanned first if it was not yet (notifications off meanwhile). False for a null
    // text or an index outside 0..127.
    bool getProgramNameIndexed(int index, char* text, int size = 24);

    // ---- Preset files. Both return the sound's size, 0 on any failure. A load the host did not ask
    // for (the default program) sends no change signal.
    int savePresetFile(int instrument, const std::string& path);
    int loadPresetFile(int instrument, const std::string& path, bool signalChange = true);
    // Whether a preset file has been loaded into an instrument since construction.
    bool hasLoadedPreset() const { return presetLoaded_; }

    // ---- Selections (idle commands 'J' and 'M', 'K' and 'N'; applyHostProgramChange).
    void selectPreset(int instrument, int index);
    void selectPresetFolder(int instrument, int index);
    void selectPresetByPath(int instrument, const std::string& path);
    void stepPreset(int instrument, bool up);

    // ---- Factory bank and default preset.
    // Lists the folder as every instrument's bank and loads the default program into each, unless the
    // host delivered a state of its own (ProgramHost_c::keepsHostState), which is then kept.
    void openPresetFolder(const std::string& path, bool preferStoredDefault);
    // Once per plug-in object (the first getProgramNameIndexed, the first selection, or resume).
    void loadFactoryBank();
    bool isFactoryBankScanned() const { return factoryBankScanned_; }
    void markFactoryBankScanned() { factoryBankScanned_ = true; }
    // The stored "Default Preset Path", or the candidate when nothing is stored, preferStored is false
    // or the stored file is gone (the candidate then becomes the stored default). "" when there is neither.
    std::string getDefaultPresetPath(const std::string& candidate, bool preferStored);
    void setDefaultPresetPath(const std::string& path);
    // The folder of the folder of the default preset path ("" while unknown).
    const std::string& getPresetRoot();
    // Where a preset file dialog starts: the folder of the instrument's loaded preset, else the factory
    // bank's folder beside the plug-in ("" when neither is known).
    std::string presetFolder(int instrument);
    // root + the name of the path's folder + the path's file name; the path unchanged when it is
    // empty, when no root is known, or when it names a file that exists on this machine.
    std::string rerootPresetPath(const std::string& path);

    // ---- Reactions and the bank load.
    // The instrument-settings reaction to "Preset Load Path" (load that file; "Load Error" message on
    // failure) and "Preset Save Path" (save to that file).
    void onPresetPathChanged(int instrument, int parameter);
    // After a bank chunk was read: for every instrument the lists are set to the folder and file of
    // its (re-rooted) "Preset Load Path".
    void applyBankPaths();

private:
    SynthCore_c& core() const;
    ProgramHost_c& host() const;
    bool isCurrent(int instrument) const;
    void setInstrumentValue(int instrument, int index, int value);
    int getInstrumentValue(int instrument, int index) const;
    void setInstrumentText(int instrument, int index, const std::string& text);
    std::string getInstrumentText(int instrument, int index) const;
    // Loads the file named by "Preset Load Path"; the message on failure. True on success.
    bool loadFromLoadPath(int instrument);
    void sendChangeSignal();
    std::string programName();

    ChunkFormat_c& chunk_;
    int instruments_ = 0;
    FileList_c* folders_ = nullptr;  // one per instrument
    FileList_c* files_ = nullptr;    // one per instrument
    int currentProgram_ = 0;
    int currentFolder_ = 0;
    bool factoryBankScanned_ = false;
    bool presetLoaded_ = false;
    std::string presetRoot_;
    bool rootKnown_ = false;
};
