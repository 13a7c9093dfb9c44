// What the plug-in asks of its editor. Threads as named per operation.
#pragma once


class EditorBase_c {
public:
    virtual ~EditorBase_c() = default;
    // The panel's size in pixels (at its zoom); valid before open. False when this display cannot show
    // it (the host then makes no window for it). UI thread.
    virtual bool getSize(int& width, int& height) = 0;
    // parent: the host's X11 window (an XID carried in the pointer); display: the host's Display*
    // (not used: the editor has its own connection). UI thread.
    virtual bool open(void* parent, void* display) = 0;
    virtual void close() = 0;          // UI thread
    virtual bool isOpen() const = 0;   // any thread
    // Host editor idle: handles window events and redraws. UI thread.
    virtual void idle() = 0;
    // A file descriptor that becomes readable when the open panel has events to handle (its X
    // connection), for hosts that watch descriptors and then call idle; -1 when there is none. UI thread.
    virtual int eventFd() const { return -1; }
    // Keys the host forwards (effEditKeyDown / Up); true when the editor used the key. UI thread.
    virtual bool onKeyDown(int character, int virtualKey, int modifier) = 0;
    virtual bool onKeyUp(int character, int virtualKey, int modifier) = 0;
    // The host's knob mode (effSetEditKnobMode). UI thread.
    virtual bool setKnobMode(int mode) = 0;
    // A parameter entry changed: its controls are redrawn at the next idle pass. Any thread.
    virtual void paramChanged(int tag) = 0;
    // Everything is redrawn at the next idle pass (after program and bank loads). Any thread.
    virtual void requestFullRefresh() = 0;
    // The edit page and the back page swap (editor action 51). UI thread.
    virtual void togglePage() = 0;
    // The scale the host's display has (hosts built on JUCE announce it); 2 and more is a 200 % zoom
    // unless the user chose one. UI thread.
    virtual void setContentScale(float scale) = 0;
};
