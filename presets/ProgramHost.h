// What the program, bank and preset-file code needs from the plug-in shell besides the synth core:
// the render handshake, the idle drain, host and editor refreshes, the instrument's own reactions and
// fixed settings after a load, the system settings and the change signal. The shell implements it
// (Synth / Zelka_c); tests implement it with the assembled instrument. Every default does the least
// harmful thing, so an implementation overrides only what it has.
//
// Threads: every operation is called on the UI/host thread.
#pragma once

#include <cstdint>
#include <string>

class ParaSet_c;
class SysGlo_c;

class ProgramHost_c {
public:
    virtual ~ProgramHost_c() = default;

    // ---- Lifecycle and host identity.
    virtual bool isOpened() const { return true; }
    virtual int getHostId() const { return 20; }
    // platform::nowMs() at the end of open (a host program change soon after open may be ignored).
    virtual std::uint32_t getOpenTime() const { return 0; }

    // ---- Render handshake. beginRenderBlock keeps the audio thread out of the render step and waits
    // until it is out; it returns false (and does nothing) when a resume or another load already
    // blocks rendering. endRenderBlock releases what a true beginRenderBlock set.
    virtual bool beginRenderBlock() { return false; }
    virtual void endRenderBlock() {}
    virtual void updateRunState() {}
    // The outputs are probed again before the next render.
    virtual void invalidateOutputs() {}

    // ---- Idle queue and refreshes.
    // Runs the queued idle commands (pending program changes are applied first).
    virtual void processIdleCommands() {}
    virtual void refreshHostDisplay() {}
    // The editor shows the program name of the instrument anew (after effSetProgramName).
    virtual void refreshProgramName() {}
    // A message box with the error icon, an OK button and no owner window.
    virtual void showMessage(const char* caption, const char* text);

    // ---- The instrument's part of a load (Zelka_c).
    // The instrument's own reactions to a change of every parameter of its sound (parameter -1).
    virtual void onSoundLoaded(int /*instrument*/) {}
    // The fixed settings applied after every sound or bank load (initInstrumentDefaults).
    virtual void applyFixedSettings(int /*instrument*/) {}

    // ---- Other owners' objects.
    // The system settings ("Default Preset Path", "Jump To Save Dir"); null when there are none.
    virtual SysGlo_c* systemSettings() { return nullptr; }
    // The controller assignment's parameter set (records ECS1 of a bank); null when there is none.
    virtual ParaSet_c* controllerParameterSet() { return nullptr; }
    // Who waits for the file dialogs' answers (platform::pollChildren is called with it on the idle
    // side); the default, this object, suits hosts that poll for themselves.
    virtual const void* dialogOwner() const { return this; }
    // True when the host delivered state of its own before the factory bank was listed: the bank's
    // default program is then not loaded over it.
    virtual bool keepsHostState() const { return false; }
    // The folder that holds the factory bank ("Zelka 3 Banks") and the module file folders, without a
    // trailing separator: see findPluginFolder, for this library file.
    virtual std::string pluginFolder() const;
    // The first of: the library's own folder, PREFIX/share/zelka for a library installed in
    // PREFIX/lib/<format>/ (or a bundle inside it), dataHome/zelka; the one that holds "Zelka 3 Banks".
    // The library's folder when none does.
    static std::string findPluginFolder(const std::string& libraryFolder, const std::string& dataHome);
    // The change signal after a preset file was saved or loaded: entry 67 reported as automated with
    // value (the host marks its project as changed).
    virtual void automateChangeSignal(float /*value*/) {}
};
