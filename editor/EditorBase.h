// What the plug-in asks of its editor. UI thread.
#pragma once

#include "vst/Vst2.h"

class EditorBase_c {
public:
    virtual ~EditorBase_c() = default;
    // The rectangle stays valid as long as the editor object lives.
    virtual bool getRect(vst::ERect** rect) = 0;
    // parent: the host's X11 window (an XID carried in the pointer); display: the host's Display*.
    virtual bool open(void* parent, void* display) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Host editor idle: handles window events and redraws.
    virtual void idle() = 0;
    virtual bool onKeyDown(int character, int virtualKey, int modifier) = 0;
    virtual bool onKeyUp(int character, int virtualKey, int modifier) = 0;
    virtual bool setKnobMode(int mode) = 0;
};
