// What the editor needs from the synth it belongs to: the parameter entries its controls edit, the
// texts they show, the actions of its command areas and the learn touch. The plug-in implements it
// (Synth); the editor and its controls know nothing else of the synth.
//
// Threads: UI thread (the editor's open, idle, close and the mouse and keys), unless named.
#pragma once

#include <string>
#include <vector>

class EditorSynth_c {
public:
    // What an entry's module parameter is: its range and default in raw units, curve, decimals and
    // display kind (ParameterKind) and, for enumerations, the packed list of names
    // (entryWidth characters each, minimum..maximum). bound is false for an entry bound to nothing.
    struct EntryDescription_c {
        bool bound = false;
        int minimum = 0;
        int maximum = 0;
        int defaultValue = 0;
        float curve = 0.0f;
        int decimals = 0;
        int kind = 0;
        const char* list = nullptr;  // static text, not owned
        int entryWidth = 0;
    };

    virtual ~EditorSynth_c() = default;

    // The synth is open and its tables exist (the editor builds nothing before).
    virtual bool resourcesReady() = 0;
    virtual EntryDescription_c describeEntry(int entry) = 0;
    // Normalized value 0..1 of the entry's module parameter.
    virtual float getParameterValue(int entry) = 0;
    // Its integer value.
    virtual int getParameterInteger(int entry) = 0;
    // Its display text ("" when unbound), at most 319 characters.
    virtual std::string getParameterText(int entry) = 0;
    // The unit its value is in ("Hz", "sec", "%"; "" for none).
    virtual std::string getParameterUnit(int) { return std::string(); }
    // An edit of the user: the value is set and a visible entry is reported to the host.
    virtual void setParameterAutomated(int entry, float value) = 0;
    // One step of the parameter up (+1) or down (-1), reported as above.
    virtual void nudgeParameter(int entry, int direction) = 0;
    virtual void setParameterFromText(int entry, const char* text) = 0;
    // A gesture on a visible entry begins / ends (the host's audioMasterBeginEdit / EndEdit).
    virtual void beginParameterEdit(int entry) = 0;
    virtual void endParameterEdit(int entry) = 0;
    // The user touched the control of an entry (the controller assignment may learn it).
    virtual void notifyControllerAssignment(int entry) = 0;
    // Editor actions (page switch, preset steps, random sound, keys ...); true when handled. a = -1
    // means the current instrument.
    virtual bool handleEditorAction(int action, int a, int b, void* data) = 0;
    static constexpr int kActionKeyDown = 5;          // b: the virtual key (low byte) and modifiers
    static constexpr int kKeyLeft = 11;               // virtual keys (gui::VirtualKey) the synth uses
    static constexpr int kKeyRight = 13;
    static constexpr int kActionKeyUp = 6;
    static constexpr int kActionQuickSave = 13;       // a: the entry that takes the last loaded path (92)
    static constexpr int kActionNextPreset = 15;
    static constexpr int kActionPreviousPreset = 16;
    static constexpr int kActionRandomSound = 50;
    static constexpr int kActionTogglePage = 51;
    // The queued idle work of the synth (program changes, answers of dialogs).
    virtual void processIdleCommands() = 0;
    // The file names of the current instrument's bank list (folders) or program list (files).
    virtual std::vector<std::string> presetListNames(bool folders) = 0;
    // Who the editor's file dialogs are answered to: the synth's idle side polls for it.
    virtual const void* dialogOwner() = 0;
    // The folder the preset dialogs open in until they remember one: the loaded preset's bank, else
    // the factory bank ("" when unknown).
    virtual std::string presetFolder() { return std::string(); }
    // Asks the host to resize the editor window (audioMasterSizeWindow); false when it cannot.
    virtual bool requestWindowSize(int width, int height) = 0;
};
