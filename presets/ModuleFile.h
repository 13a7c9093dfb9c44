// Module parameter files (.MOD): one module's parameter set for one instrument as exactly one
// parameter block (type code, size of the whole file, instance, the parameters), and one restore
// point per manager. The controller assignment table saves and loads itself this way.
//
// Threads: UI thread (file I/O; the dialogs are child processes whose answers arrive when the
// owner's idle side polls).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/FileDialog.h"

class SynthCore_c;
class ProgramHost_c;
class Part_c;

class ModuleManager_c {
public:
    enum Action { kLoad = 0, kSave = 1, kCapture = 2, kRestore = 3, kReset = 4 };
    static constexpr int kRestoreBytes = 16383;       // a block of 0x4000 bytes or more is not captured
    static constexpr int kMaxFileBytes = 4000000;     // larger module files are refused
    static constexpr const char* kPattern = "*.MOD";

    ModuleManager_c(SynthCore_c& core, ProgramHost_c& host, const char* product = "Zelka Free");
    ModuleManager_c(const ModuleManager_c&) = delete;
    ModuleManager_c& operator=(const ModuleManager_c&) = delete;

    // Action 0 load (open dialog), 1 save (save dialog), 2 capture the restore point, 3 restore it,
    // 4 reset the module's set of the instrument to its defaults. kindName names the files ("ECS").
    // A load or save finishes when its dialog is answered (later, see FileDialog_c); finished runs then
    // (also when it was cancelled), or at once for the other actions.
    void moduleFileAction(Part_c* module, int instrument, int action, const char* kindName,
                          std::function<void()> finished = nullptr);
    // False, and the module unchanged, for a file that cannot be read, starts with another type code,
    // has a size word of 0 or less or is shorter than its size word.
    bool loadModuleFile(Part_c* module, const std::string& path, int instrument);
    bool saveModuleFile(Part_c* module, const std::string& path, int instrument);

    FileDialog_c& dialog() { return dialog_; }
    bool hasRestorePoint() const { return restoreSize_ > 0; }

private:
    // The module's set for the instrument (set 0 for a module with a single set); -1 when none.
    static int setFor(Part_c* module, int instrument);

    SynthCore_c& core_;
    ProgramHost_c& host_;
    FileDialog_c dialog_;
    std::string product_;
    unsigned char restore_[kRestoreBytes] = {};
    int restoreSize_ = 0;
};
