// What the synth asks of the host it runs in, whatever the plug-in format: each format's adapter
// (formats/<name>/) implements it over its host's interface. The synth never decides how a format
// reaches its host; an adapter never decides what a parameter or a program means.
//
// Threads. The synth calls the UI-side operations only on a thread of the host's own that is not
// its audio thread: what the synth's own threads (the idle timer, the editor's fallback pump) have
// for the host waits in the synth until the host's next call (Synth::HostCall_c). transport and
// midiOut are audio-thread calls (real-time: no allocation, no lock, no waiting). The questions are
// asked on the UI side at open.
#pragma once

#include <cstdint>
#include <string>

// The host's song position and tempo, as far as it tells them.
struct TransportInfo_c {
    double tempo = 0.0;    // beats per minute; 0 when unknown
    bool playing = false;  // the transport runs
};

// Who the host is, for the habits of known hosts.
struct HostIdentity_c {
    std::string product;
    std::string vendor;
    int version = 0;
};

class PluginHost_c {
public:
    virtual ~PluginHost_c() = default;

    // ---- UI side (a host thread that is not the audio thread).
    // The user edited entry `index` (host numbering: instrument x stride + entry) to `value` (0..1),
    // or a value changed that the host has not seen: the host records and shows it.
    virtual void automate(int /*index*/, float /*value*/) {}
    // A gesture on an entry begins / ends (the host groups the automation between them).
    virtual void beginEdit(int /*index*/) {}
    virtual void endEdit(int /*index*/) {}
    // Many values or names changed (a program loaded): the host shows them anew.
    virtual void refreshDisplay() {}
    // The editor asks for a window of width x height pixels; false when the host does not resize.
    virtual bool resizeWindow(int /*width*/, int /*height*/) { return false; }
    // The synth would like MIDI input (hosts that ask the plug-in).
    virtual void wantMidi() {}

    // ---- Questions (UI side, at open and resume).
    virtual HostIdentity_c identity() { return {}; }
    // The host calls the synth's idle regularly (else the synth's own timer does the idle work).
    virtual bool suppliesIdle() { return false; }
    // The host honours resizeWindow.
    virtual bool resizesWindows() { return false; }
    // Whether output channel `channel` is connected (hosts that say; true otherwise).
    virtual bool outputConnected(int /*channel*/) { return true; }

    // ---- Audio thread.
    // The host's tempo and transport for the block about to render; false when it tells nothing.
    virtual bool transport(TransportInfo_c& /*info*/) { return false; }
    // A MIDI message the synth sends out (controller feedback) at frame offset of the block.
    virtual void midiOut(int /*offset*/, const std::uint8_t* /*bytes*/, int /*size*/) {}
    // Voice `voice` began playing `key` on `channel` (the note as it came in), or its sound ended
    // (released and faded, cut, or every voice stopped), near frame offset of the block being
    // rendered; a voice taken from a sounding note is only started again. For formats that follow
    // notes to their end. Audio thread while rendering (or the UI side while rendering is blocked).
    virtual void voiceStarted(int /*offset*/, int /*voice*/, int /*channel*/, int /*key*/) {}
    virtual void voiceEnded(int /*offset*/, int /*voice*/) {}
};
