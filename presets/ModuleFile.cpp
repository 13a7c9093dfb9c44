/*
 * Moves one module's parameter block for one instrument between its parameter set and one of four
 * places: a file, a file dialog, a single in-memory restore point, or the set's defaults. Every
 * path first asks setFor for the set it works on. Saving writes whatever writeData produces.
 * Loading checks the block's first word against the module ID and its second word as the byte
 * count before it changes anything. moduleFileAction runs finished once on every path: inside the
 * dialog callback when a dialog started, otherwise before it returns.
 */
#include "presets/ModuleFile.h"

#include <cstdio>
#include <vector>

#include "engine/Instrument.h"
#include "engine/SynthCore.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "platform/Lock.h"
#include "presets/ChunkReader.h"
#include "presets/Disk.h"
#include "presets/ProgramHost.h"
#include "settings/SettingsAccess.h"

ModuleManager_c::ModuleManager_c(SynthCore_c& core, ProgramHost_c& host, const char* product)
    : core_(core), host_(host), product_(product != nullptr ? product : "") {}

// An instrument the set accepts is used as it is. Otherwise only a module with exactly one set
// falls back to set 0: instrument 5 on a single-set module gives 0, while on a four-set module
// with no set 5 it gives -1.
int ModuleManager_c::setFor(Part_c* module, int instrument) {
    const ParaSet_c* set = module != nullptr ? module->getParameterSet() : nullptr;
    if (set == nullptr || !set->isValid()) return -1;
    if (set->isValidSet(instrument)) return instrument;
    return set->getSetCount() == 1 ? 0 : -1;
}

bool ModuleManager_c::saveModuleFile(Part_c* module, const std::string& path, int instrument) {
    const int set = setFor(module, instrument);
    if (set < 0 || path.empty()) return false;
    ParaSet_c* parameters = module->getParameterSet();
    const int size = parameters->getDataSize(set);
    if (size <= 0) return false;
    // The buffer is sized from getDataSize, but only the count writeData returns goes to disk,
    // which may be fewer bytes.
    std::vector<unsigned char> block(static_cast<std::size_t>(size));
    const int written = parameters->writeData(block.data(), set);
    if (written <= 0) return false;
    return Disk_c::writeWholeFile(path, block.data(), written);
}

bool ModuleManager_c::loadModuleFile(Part_c* module, const std::string& path, int instrument) {
    Instrument_c* owner = core_.getInstrument(instrument);
    const int set = setFor(module, instrument);
    if (owner == nullptr || set < 0 || path.empty()) return false;
    ParaSet_c* parameters = module->getParameterSet();
    Disk_c file;
    if (!file.openRead(path)) return false;
    unsigned char header[8];
    if (!file.readAt(0, header, 8)) return false;
    // Both words come from the first eight bytes. The size word counts the whole file, these eight
    // bytes included, so the block is read again from offset 0.
    if (ChunkReader_c::wordAt(header, 0) != parameters->getModuleId()) return false;
    const std::int32_t size = ChunkReader_c::wordAt(header, 4);
    if (size <= 0 || size > kMaxFileBytes) return false;
    std::vector<unsigned char> block(static_cast<std::size_t>(size));
    if (!file.readAt(0, block.data(), size)) return false;  // shorter than its size word
    file.close();

    // Every check comes before this point, so a rejected file leaves the module untouched. Events
    // are switched off and the sound is locked around the read and the three change notifications,
    // and both are undone in reverse order.
    owner->setEventsEnabled(false);
    owner->lockSound();
    parameters->readData(block.data(), size, set);
    module->parameterChanged(set, -1);
    core_.onModuleParameterChanged(instrument, module, -1);
    host_.applyFixedSettings(instrument);
    owner->unlockSound();
    owner->setEventsEnabled(true);
    return true;
}

void ModuleManager_c::moduleFileAction(Part_c* module, int instrument, int action, const char* kindName,
                                       std::function<void()> finished) {
    const int set = setFor(module, instrument);
    if (set < 0 || action < kLoad || action > kReset) {
        if (finished) finished();
        return;
    }
    const std::string kind = kindName != nullptr ? kindName : "";
    ParaSet_c* parameters = module->getParameterSet();

    switch (action) {
        case kLoad:
        case kSave: {
            // One file dialog at a time: a request while one is open is dropped, and finishes at once
            // like one the dialog could not take.
            if (!dialog_.isOpen()) {
                dialog_.setTitle(kind + " Module Parameters");
                dialog_.setFilter(kind, kPattern);
                // With product "P" and kind "ECS" the dialog's registry name is "P_MOD_ECS", and
                // the default folder below becomes pluginFolder + "/PMod/ECS".
                dialog_.setRegistryName(product_ + "_MOD_" + kind);
                // A default folder for this kind of file, recorded once.
                const std::string folder = host_.pluginFolder() + "/" + product_ + "Mod/" + kind;
                writeSettingIfAbsent((product_ + "Mod_" + kind).c_str(), folder.c_str());
                dialog_.setMode(action == kLoad ? FileDialog_c::kOpen : FileDialog_c::kSave);
                // The callback keeps this and the raw module pointer, so both must still exist
                // when the dialog answers. An empty path skips the file step but still runs
                // finished.
                const bool started = dialog_.start(
                    host_.dialogOwner(), [this, module, instrument, action, finished](const std::string& path) {
                        if (!path.empty()) {
                            if (action == kLoad) {
                                if (loadModuleFile(module, path, instrument)) core_.refreshEditor();
                            } else {
                                saveModuleFile(module, path, instrument);
                            }
                        }
                        if (finished) finished();
                    });
                if (started) return;
            }
            if (finished) finished();
            return;
        }
        case kCapture:
            // A block larger than kRestoreBytes leaves the previous restore point as it was.
            if (parameters->getDataSize(set) <= kRestoreBytes) restoreSize_ = parameters->writeData(restore_, set);
            break;
        case kRestore:
            // Only a block of at least 12 bytes whose first word is this module's ID is applied,
            // so a point captured from a module of another type is ignored. The editor is
            // refreshed below either way.
            if (restoreSize_ >= 12 && ChunkReader_c::wordAt(restore_, 0) == parameters->getModuleId()) {
                parameters->readData(restore_, restoreSize_, set);
                host_.applyFixedSettings(instrument);
            }
            break;
        case kReset:
            parameters->resetSet(set);
            break;
    }
    if (action == kRestore || action == kReset) core_.refreshEditor();
    if (finished) finished();
}
