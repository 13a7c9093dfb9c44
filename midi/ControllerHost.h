// What the controller assignment table needs from the synth that owns it: the parameter entries it
// reads and sets, MIDI output for controller feedback, the time of incoming messages and the module
// file dialog. The plug-in's Synth implements it; tests implement it with a small table of their own,
// so the table never depends on the VST shell.
#pragma once

#include <cstdint>

#include <functional>

#include "platform/Clock.h"
#include "platform/MessageBox.h"

class Part_c;

class ControllerHost_c {
public:
    // What the table needs to know about one parameter entry of one instrument.
    struct EntryState_c {
        bool bound = false;  // false: the entry names no module parameter (nothing to set or send)
        float value = 0.0f;  // the module parameter's normalized value 0..1
        int range = 0;       // maximum - minimum of the module parameter, in raw units
        float step = 0.0f;   // the module parameter's own normalized step (positive)
    };

    virtual ~ControllerHost_c() = default;

    // The state of parameter entry `entry` of `instrument`. Audio thread (incoming controllers and
    // feedback) or UI thread; allocates nothing.
    virtual EntryState_c describeControllerEntry(int instrument, int entry) = 0;
    // Sets parameter entry `entry` of `instrument` to the normalized value as a controller does:
    // locked entries are reached too, every voice and the editor follow, no feedback is sent.
    // Audio thread (incoming controllers); allocates nothing.
    virtual void setControllerEntry(int instrument, int entry, float value) = 0;
    // One control change to the host's MIDI output (channel 0..15, controller 0..127, value 0..127).
    // Audio thread (command 'Y'); allocates nothing.
    virtual void sendControllerMessage(int channel, int controller, int value) = 0;
    // Milliseconds on a monotonic clock that wraps like a 32-bit tick count. Any thread.
    virtual std::uint32_t controllerTimeMs() { return platform::nowMs(); }
    // A module file action of the table (0 load through an open dialog, 1 save through a save dialog;
    // the codes of ModuleManager_c) for files of kind `kindName`; finished runs when it is done (once
    // the dialog is answered, which is later). UI thread.
    virtual void controllerFileAction(Part_c* /*module*/, int /*action*/, const char* /*kindName*/,
                                      std::function<void()> finished) {
        if (finished) finished();
    }
    // A Yes/No question; answered(yes) runs once the user answered (later, on the idle side). UI thread.
    virtual void askQuestion(const char* text, const char* title, std::function<void(bool yes)> answered) {
        platform::askYesNo(this, text, title, std::move(answered));
    }
};
