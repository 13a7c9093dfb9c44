// Base of the signal processors (filter, ring modulator, distortion, chorus): block processing with
// an effect tail, the FM-input switch, and the buffer access the processors share.
//
// Threads: processWithTail, process, bypass and the FM-input switch run on the audio thread; the
// rest of the lifecycle comes from the UI/host thread (Part_c).
#pragma once

#include "framework/Part.h"

class VariatorBase_c : public Part_c {
public:
    VariatorBase_c();
    ~VariatorBase_c() override;

    // ---- Operations added by VariatorBase_c, in slot order.
    // Audio thread, every block. active: the input sounds now (or sounded in the previous block).
    // Processes while active and for the tail time after it; returns whether it still produced output.
    virtual bool processWithTail(bool active, int count);
    // Audio thread. Renders count samples; empty here.
    virtual void process(int count);
    // Audio thread. processWithTail with active = the input buffer holds a signal in this block.
    virtual bool processIfInputActive(int count);
    // Audio thread. Adds the input buffer into the output buffer when both exist and the input is active.
    virtual void bypass(int count);
    // Audio thread (the voice switches it every block).
    virtual void setFmInput(bool on);
    // Seconds of output after the input stopped: 0.1 here.
    virtual float getTailTime();
    // Sets the restart flag.
    virtual void restart();

    bool isFmInputOn() const { return fmInput; }
    bool hasRestartFlag() const { return restartFlag; }
    int getTailRemaining() const { return tailRemaining; }

protected:
    // Buffer access for the processing operations (audio thread). Each limits count to the samples the
    // buffer holds from its position in this block. Reading gives channel 0 of a mono (or untouched)
    // buffer, or the average of both channels of a stereo one; null when the buffer is missing. A
    // write must be closed with the matching end call; the writer adds into the samples.
    static const float* readMono(InBuffer2_c* buffer, int& count);
    static bool holdsSignal(const InBuffer2_c* buffer);
    static float* beginMonoWrite(InBuffer2_c* buffer, int& count);
    static void endMonoWrite(InBuffer2_c* buffer);
    static bool beginStereoWrite(InBuffer2_c* buffer, int& count, float*& left, float*& right);
    static void endStereoWrite(InBuffer2_c* buffer);

    bool fmInput = false;
    bool restartFlag = false;
    bool idle = true;         // nothing processed since the tail was spent (or ever)
    bool inTail = false;      // counting down the tail
    int tailRemaining = 0;    // samples
};
