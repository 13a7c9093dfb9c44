// Common base of modules (Part_c) and voices (Tone_c): up to 64 child modules that receive the
// forwarded lifecycle calls. Children are not owned.
#pragma once

#include "framework/ModuleHost.h"
#include "framework/Note.h"
#include "platform/Tool.h"

class Part_c;

class PartGroup_c {
public:
    static constexpr int kMaxChildren = 64;

    PartGroup_c();
    PartGroup_c(const PartGroup_c&) = delete;
    PartGroup_c& operator=(const PartGroup_c&) = delete;

    virtual ~PartGroup_c();
    // Stores the rate and 1 / rate (a zero rate gives 1e9), then forwards. UI/host thread.
    virtual void setSampleRate(float rate);
    virtual void suspend();
    virtual void resume();
    virtual void resetAllParameters();
    // Each child: parameterChanged(set, -1).
    virtual void notifyAllChanged(int set);
    // noteOn, noteOff and kill go to enabled children only. Audio thread.
    virtual void noteOn(int set, Note_c note, bool keepState, bool legato);
    virtual void noteOff(int set, Note_c note);
    virtual void kill();

    // index clamped into 0..63; childCount grows to index + 1.
    void setChild(int index, Part_c* module);
    Part_c* getChild(int index) const;
    int getChildCount() const { return childCount; }
    ModuleHost_c* getOwner() const { return owner; }
    void setOwner(ModuleHost_c* host) { owner = host; }
    float getSampleRate() const { return sampleRate; }
    float getInvSampleRate() const { return invSampleRate; }

protected:
    ModuleHost_c* owner = nullptr;
    OsLib_c osLib;
    float sampleRate = -1.0f;
    float invSampleRate = -1.0f;
    Part_c* children[kMaxChildren] = {};
    int childCount = 0;
};
