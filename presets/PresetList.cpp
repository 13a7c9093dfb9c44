/*
 * Keeps, per instrument, a list of bank folders and a list of the preset files in one of them. The
 * selection itself lives in the instrument settings ("Program", "Bank", "Preset Load Path"), and
 * currentProgram_ and currentFolder_ mirror it for the current instrument only. Loading goes from
 * a path through FxpFile_c::read into the chunk format, then back into the lists through
 * selectPresetByPath. Saving captures the instrument's program through the chunk format and writes
 * it with FxpFile_c::write. The factory bank is scanned at most once, on first need. The preset
 * root, two folders above the default preset path, is the base rerootPresetPath rebuilds stored
 * paths on.
 */
#include "presets/PresetList.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/SynGloIns.h"
#include "engine/SynthCore.h"
#include "framework/ParaSet.h"
#include "framework/Support.h"
#include "presets/ChunkFormat.h"
#include "presets/Disk.h"
#include "presets/FxpFile.h"
#include "presets/ProgramHost.h"
#include "settings/SysGlo.h"

namespace {

// Host ID for which selectPreset leaves out refreshHostDisplay; selectPresetByPath does not check
// it.
constexpr int kHostIdNoDisplayRefresh = 15;

// Copies text into out (size bytes with the terminator) without cutting a UTF-8 character in two.
void copyName(char* out, const std::string& text, int size) {
    if (out == nullptr || size <= 0) return;
    std::size_t n = text.size();
    if (n > static_cast<std::size_t>(size - 1)) {
        n = static_cast<std::size_t>(size - 1);
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

PresetList_c::PresetList_c(ChunkFormat_c& chunk) : chunk_(chunk) {
    instruments_ = chunk.core().getNumInstruments();
    if (instruments_ <= 0) {
        instruments_ = 0;
        return;
    }
    // If either allocation fails, both arrays are released and instruments_ is left at 0. Every
    // per-instrument accessor then returns null, every loop over instruments does nothing, and the
    // list is not registered with the chunk format.
    folders_ = new (std::nothrow) FileList_c[static_cast<std::size_t>(instruments_)];
    files_ = new (std::nothrow) FileList_c[static_cast<std::size_t>(instruments_)];
    if (folders_ == nullptr || files_ == nullptr) {
        delete[] folders_;
        delete[] files_;
        folders_ = files_ = nullptr;
        instruments_ = 0;
        return;
    }
    for (int i = 0; i < instruments_; ++i) {
        files_[i].addExtension(kPresetExtension);
        files_[i].setCutExtension(kPresetExtension);
    }
    // The destructor undoes this registration before freeing the arrays.
    chunk.setPresetList(this);
}

PresetList_c::~PresetList_c() {
    chunk_.setPresetList(nullptr);
    delete[] folders_;
    delete[] files_;
}

SynthCore_c& PresetList_c::core() const { return chunk_.core(); }
ProgramHost_c& PresetList_c::host() const { return chunk_.host(); }

FileList_c* PresetList_c::folderList(int instrument) const {
    return (instrument >= 0 && instrument < instruments_) ? &folders_[instrument] : nullptr;
}

FileList_c* PresetList_c::fileList(int instrument) const {
    return (instrument >= 0 && instrument < instruments_) ? &files_[instrument] : nullptr;
}

bool PresetList_c::isCurrent(int instrument) const {
    return instrument >= 0 && instrument < instruments_ && instrument == core().getCurrentInstrument();
}

// The preset state lives in the instrument settings; it is written directly, so that the synth's
// reactions to "Program" and "Bank" (which queue selections) do not run again.
void PresetList_c::setInstrumentValue(int instrument, int index, int value) {
    if (ParaSet_c* set = core().getSynGloIns().getParameterSet()) {
        if (set->isValidSet(instrument)) set->setValue(instrument, index, value);
    }
}

int PresetList_c::getInstrumentValue(int instrument, int index) const {
    const ParaSet_c* set = core().getSynGloIns().getParameterSet();
    return (set != nullptr && set->isValidSet(instrument)) ? set->getValue(instrument, index) : 0;
}

void PresetList_c::setInstrumentText(int instrument, int index, const std::string& text) {
    if (ParaSet_c* set = core().getSynGloIns().getParameterSet()) {
        if (set->isValidSet(instrument)) set->setString(instrument, index, text.c_str());
    }
}

std::string PresetList_c::getInstrumentText(int instrument, int index) const {
    std::string text;
    const ParaSet_c* set = core().getSynGloIns().getParameterSet();
    if (set != nullptr && set->isValidSet(instrument)) set->getStringObject(instrument, index, text);
    return text;
}

void PresetList_c::sendChangeSignal() {
    host().automateChangeSignal(1.0f);
    // Each save and each signalled load sends these two automation values in a row: 1.0, then a
    // random one.
    host().automateChangeSignal(static_cast<float>(randomInt()) * (1.0f / 32767.0f));
}

// ---- The host's view.

bool PresetList_c::getProgramNameIndexed(int index, char* text, int size) {
    if (text == nullptr || size <= 0 || index < 0 || index >= kMaxPrograms) return false;
    // The scan can load default presets, so notifications are off during it and their previous
    // state is put back afterwards.
    if (!factoryBankScanned_) {
        const bool previous = chunk_.setNotifications(false);
        loadFactoryBank();
        chunk_.setNotifications(previous);
    }
    // The name always comes from the current instrument's file list. An index past its end still
    // returns true, with "unknown".
    const FileList_c* list = fileList(core().getCurrentInstrument());
    if (list != nullptr && index < list->getCount()) copyName(text, list->getEntryName(index), size);
    else copyName(text, "unknown", size);
    return true;
}

std::string PresetList_c::programName() {
    char name[ChunkFormat_c::kHostProgramNameSize];
    // An out-of-range currentProgram_ reads entry 0. The saved file therefore carries the current
    // instrument's selected name, whichever instrument is being saved.
    getProgramNameIndexed(currentProgram_ >= 0 && currentProgram_ < kMaxPrograms ? currentProgram_ : 0, name,
                          sizeof name);
    return name;
}

// ---- Preset files.

int PresetList_c::savePresetFile(int instrument, const std::string& path) {
    // The program is captured into holder slot (instrument, 0). That holder is what gets written,
    // and its size is what is returned.
    if (path.empty() || !chunk_.captureProgram(instrument, 0)) return 0;
    const MemC_c* holder = chunk_.holders().get(instrument, 0);
    if (holder == nullptr || holder->getSize() <= 0) return 0;
    if (!FxpFile_c::write(path, programName().c_str(), holder->data(), holder->getSize())) return 0;
    SysGlo_c* system = host().systemSettings();
    if (system != nullptr && system->getBool(0, SysGlo_c::kJumpToSaveDir)) {
        selectPresetByPath(instrument, path);
        setInstrumentText(instrument, SynGloIns_c::kPresetLoadPath, path == "fault" ? std::string() : path);
    }
    sendChangeSignal();
    return holder->getSize();
}

int PresetList_c::loadPresetFile(int instrument, const std::string& path, bool signalChange) {
    std::vector<unsigned char> sound;
    // Nothing is recorded unless both the file read and setInstrumentProgramData succeed. A
    // negative result from the latter is returned as 0.
    if (FxpFile_c::read(path, sound) <= 0) return 0;
    const int result = chunk_.setInstrumentProgramData(instrument, sound.data(), static_cast<int>(sound.size()));
    if (result > 0) {
        presetLoaded_ = true;
        setInstrumentText(instrument, SynGloIns_c::kPresetLoadPath, path);
        selectPresetByPath(instrument, path);
        if (signalChange) sendChangeSignal();
    }
    return result > 0 ? result : 0;
}

bool PresetList_c::loadFromLoadPath(int instrument) {
    const std::string path = getInstrumentText(instrument, SynGloIns_c::kPresetLoadPath);
    if (loadPresetFile(instrument, path) > 0) return true;
    host().showMessage(kLoadErrorCaption, kLoadErrorText);
    return false;
}

void PresetList_c::onPresetPathChanged(int instrument, int parameter) {
    if (instrument < 0 || instrument >= instruments_) return;
    if (parameter == SynGloIns_c::kPresetLoadPath) loadFromLoadPath(instrument);
    else if (parameter == SynGloIns_c::kPresetSavePath)
        savePresetFile(instrument, getInstrumentText(instrument, SynGloIns_c::kPresetSavePath));
}

// ---- Selections.

void PresetList_c::selectPreset(int instrument, int index) {
    if (!isCurrent(instrument) || index < 0 || index >= kMaxPrograms) return;
    // A program chosen before the bank was listed (a host's program change before the first resume).
    if (!factoryBankScanned_) loadFactoryBank();
    FileList_c& list = files_[instrument];
    if (index >= list.getCount()) return;
    std::string path;
    if (!list.getEntryPath(index, path)) return;
    // Program, load path and currentProgram_ change before the load and stay changed if it fails.
    // The selectPresetByPath inside the load refreshes nothing because notifications are off. The
    // host display is refreshed once at the end, and only if notifications were on before.
    const bool previous = chunk_.setNotifications(false);
    setInstrumentValue(instrument, SynGloIns_c::kProgram, index);
    setInstrumentText(instrument, SynGloIns_c::kPresetLoadPath, path);
    currentProgram_ = index;
    loadFromLoadPath(instrument);
    chunk_.setNotifications(previous);
    if (previous && host().getHostId() != kHostIdNoDisplayRefresh) host().refreshHostDisplay();
}

void PresetList_c::selectPresetFolder(int instrument, int index) {
    if (!isCurrent(instrument) || index < 0 || index > kMaxFolderIndex) return;
    FileList_c& folders = folders_[instrument];
    if (index >= folders.getCount()) return;
    std::string folder;
    if (!folders.getEntryPath(index, folder)) return;
    setInstrumentValue(instrument, SynGloIns_c::kBank, index);
    // Program goes to 0 in both branches. With an empty folder the load path and currentProgram_
    // keep their old values, while the bank index still changes.
    setInstrumentValue(instrument, SynGloIns_c::kProgram, 0);
    FileList_c& files = files_[instrument];
    files.scanFolder(folder, false);
    std::string first;
    if (files.getCount() == 0 || !files.getEntryPath(0, first)) {
        core().refreshEditor();
    } else {
        setInstrumentText(instrument, SynGloIns_c::kPresetLoadPath, first);
        // The load's own selectPresetByPath may overwrite Bank and Program with the indices it
        // finds for this path.
        loadFromLoadPath(instrument);
        currentProgram_ = 0;
    }
    currentFolder_ = index;
}

void PresetList_c::selectPresetByPath(int instrument, const std::string& path) {
    if (path.empty() || instrument < 0 || instrument >= instruments_) return;
    const int bank = folders_[instrument].findEntry(path, true);
    const int program = files_[instrument].findEntry(path, false);
    // When a list does not find the path, that list's index is set to 0.
    setInstrumentValue(instrument, SynGloIns_c::kBank, bank >= 0 ? bank : 0);
    setInstrumentValue(instrument, SynGloIns_c::kProgram, program >= 0 ? program : 0);
    if (isCurrent(instrument)) {
        currentProgram_ = getInstrumentValue(instrument, SynGloIns_c::kProgram);
        currentFolder_ = getInstrumentValue(instrument, SynGloIns_c::kBank);
    }
    if (chunk_.notificationsOn()) {
        core().refreshEditor();
        host().refreshHostDisplay();
    }
}

void PresetList_c::stepPreset(int instrument, bool up) {
    if (instrument < 0 || instrument >= instruments_) return;
    const int count = files_[instrument].getCount();
    if (count <= 0) return;
    // The step is clamped, not wrapped: with 5 files and Program 4, stepping up asks for 5 and
    // gets 4, so the last preset is selected and loaded again.
    int index = getInstrumentValue(instrument, SynGloIns_c::kProgram) + (up ? 1 : -1);
    if (index < 0) index = 0;
    if (index > count - 1) index = count - 1;
    selectPreset(instrument, index);
}

// ---- Factory bank and default preset.

void PresetList_c::openPresetFolder(const std::string& path, bool preferStoredDefault) {
    if (SysGlo_c* system = host().systemSettings()) system->loadSettings();
    std::string folder = path;
    // A relative path is taken below the plug-in folder. If joining fails, the folder stays empty,
    // nothing is scanned, and each instrument's default comes from the stored path only.
    if (!Disk_c::isAbsolute(path) && !Disk_c::join(host().pluginFolder(), path, folder)) folder.clear();
    // Whatever the host set before (a chunk, parameter values, a program choice) stays: the bank is
    // only listed then.
    const bool loadDefault = !host().keepsHostState();
    // The flag is set before the program change and the loads, so a selectPreset reached from them
    // finds the bank marked scanned and does not start loadFactoryBank again.
    factoryBankScanned_ = true;
    if (loadDefault) chunk_.applyHostProgramChange(0);
    for (int i = 0; i < instruments_; ++i) {
        std::string first;
        if (!folder.empty()) {
            // Every instrument lists the same folder, and its first file is offered as the
            // candidate default. The first instrument's call to getDefaultPresetPath may already
            // store that candidate as the default.
            files_[i].scanFolder(folder, false);
            files_[i].getEntryPath(0, first);
        }
        const std::string p = getDefaultPresetPath(first, preferStoredDefault);
        // The host did not ask for this load: it is not reported as a change of the project.
        if (!p.empty() && loadDefault) loadPresetFile(i, p, false);
    }
}

void PresetList_c::loadFactoryBank() {
    if (factoryBankScanned_) return;
    std::string path;
    // The joined path is relative, so openPresetFolder takes it below the plug-in folder.
    Disk_c::join(kFactoryBanks, kFactoryFolder, path);
    openPresetFolder(path, true);
}

std::string PresetList_c::getDefaultPresetPath(const std::string& candidate, bool preferStored) {
    SysGlo_c* system = host().systemSettings();
    std::string stored;
    if (system != nullptr && system->getParameterSet() != nullptr)
        system->getParameterSet()->getStringObject(0, SysGlo_c::kDefaultPresetPath, stored);
    std::string result = stored;
    // A stored default that is gone (its bank moved, or removed with an earlier install) gives way too.
    if (stored.empty() || !preferStored || (!candidate.empty() && !Disk_c::isFile(stored))) {
        if (!candidate.empty()) {
            setDefaultPresetPath(candidate);
            result = candidate;
        } else if (stored.empty()) {
            return std::string();
        }
    }
    // The root is two folders up: "/x/Banks/Bass/a.fxp" gives "/x/Banks". The early return of ""
    // leaves the root as it was.
    presetRoot_ = Disk_c::folderOf(Disk_c::folderOf(result));
    rootKnown_ = !presetRoot_.empty();
    return result;
}

void PresetList_c::setDefaultPresetPath(const std::string& path) {
    if (SysGlo_c* system = host().systemSettings()) system->setString(0, SysGlo_c::kDefaultPresetPath, path.c_str());
    presetRoot_ = Disk_c::folderOf(Disk_c::folderOf(path));
    rootKnown_ = !presetRoot_.empty();
}

const std::string& PresetList_c::getPresetRoot() {
    // A project may be loaded before the factory bank was scanned: the root then comes from the
    // stored default preset path.
    if (!rootKnown_) {
        SysGlo_c* system = host().systemSettings();
        if (system != nullptr && system->getParameterSet() != nullptr) {
            // Settings are reloaded from storage first. With nothing stored the root stays
            // unknown, and the lookup is tried again on the next call.
            system->loadSettings();
            std::string stored;
            system->getParameterSet()->getStringObject(0, SysGlo_c::kDefaultPresetPath, stored);
            if (!stored.empty()) {
                presetRoot_ = Disk_c::folderOf(Disk_c::folderOf(stored));
                rootKnown_ = !presetRoot_.empty();
            }
        }
    }
    return presetRoot_;
}

std::string PresetList_c::presetFolder(int instrument) {
    const std::string loaded = getInstrumentText(instrument, SynGloIns_c::kPresetLoadPath);
    // The loaded preset's folder is used only while that file exists. The factory folder is
    // returned without checking that it exists.
    if (!loaded.empty() && Disk_c::isFile(loaded)) return Disk_c::folderOf(loaded);
    std::string banks, factory;
    if (!Disk_c::join(host().pluginFolder(), kFactoryBanks, banks) || !Disk_c::join(banks, kFactoryFolder, factory))
        return std::string();
    return factory;
}

std::string PresetList_c::rerootPresetPath(const std::string& path) {
    if (path.empty()) return path;
    const std::string& root = getPresetRoot();
    if (root.empty()) return path;
    // A file that is there on this machine keeps its path (a project made here, outside the root).
    if (Disk_c::isAbsolute(path) && Disk_c::isFile(path)) return path;
    // With root "/home/u/Banks" and a stored "/other/Banks/Bass/a.fxp" that is not on this disk,
    // bank is "Bass", file is "a.fxp", and the result is "/home/u/Banks/Bass/a.fxp". The result is
    // not checked for existence, and a relative path is rebuilt the same way.
    const std::string bank = Disk_c::lastComponent(Disk_c::folderOf(path));
    const std::string file = Disk_c::lastComponent(path);
    std::string folder;
    std::string result;
    if (file.empty() || !Disk_c::join(root, bank, folder) || !Disk_c::join(folder, file, result)) return path;
    return result;
}

void PresetList_c::applyBankPaths() {
    for (int i = 0; i < instruments_; ++i) {
        const std::string stored = getInstrumentText(i, SynGloIns_c::kPresetLoadPath);
        if (stored.empty()) continue;
        const std::string path = rerootPresetPath(stored);
        // Only a changed path is written back. Every instrument with a stored path is then
        // re-selected in the lists, but no preset is loaded.
        if (path != stored) setInstrumentText(i, SynGloIns_c::kPresetLoadPath, path);
        selectPresetByPath(i, path);
    }
}
