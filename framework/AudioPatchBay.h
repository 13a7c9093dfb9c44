// The audio patch bay: the routing table that tells the modules of each module group which named
// buffers to write. Fixed routes take effect at once (setOutput on every module of the group);
// conditional routes hold for a range of sets and/or while a parameter of a condition module has a
// given value, and are applied per set (applySet) or to one module at note start (routeModule), for
// example "Osc 0" to "FilBuf0" while "RingMod OOL" is Off and to "RngBuf0" while it is On.
//
// Threads: routes are added during assembly on the UI thread before audio runs; routeModule runs on
// the audio thread at note start and reads the lists without a lock (no allocation).
#pragma once

#include <cstdint>

#include "platform/Tool.h"

class InBuffer2_c;
class ModuleGroup_c;
class Part_c;

// One route entry.
struct PatchRoute_c {
    static constexpr int kNameSize = 24;
    char name[kNameSize] = {};                // label of the route, e.g. "Osc 0"
    std::int16_t group = -1;                  // module group whose modules receive the route
    InBuffer2_c* left = nullptr;              // output buffers given to the modules (right may be null)
    InBuffer2_c* right = nullptr;
    std::int16_t setLow = -1;                 // sets the route applies to; -1 = any set
    std::int16_t setHigh = -1;
    Part_c* conditionModule = nullptr;        // module whose parameter decides; none for fixed routes
    std::int16_t conditionParameter = -1;     // -1 = no condition
    std::int16_t conditionValue = 0;          // the route holds while the parameter has this value
};

class AudioPatchBay_c : public Tool_c {
public:
    static constexpr int kMaxRoutes = 700;

    AudioPatchBay_c();
    AudioPatchBay_c(const AudioPatchBay_c&) = delete;
    AudioPatchBay_c& operator=(const AudioPatchBay_c&) = delete;

    ~AudioPatchBay_c() override;
    // Appends to list (count entries used) unless an entry with the same group, left buffer, set range,
    // condition module, parameter and value is there. False when nothing was appended.
    virtual bool addRoute(PatchRoute_c* list, int& count, const char* name, int group, int setLow, int setHigh,
                          InBuffer2_c* left, InBuffer2_c* right, Part_c* conditionModule, int conditionParameter,
                          int conditionValue);
    // Without set range and condition: a fixed route, applied at once to every module of the group.
    // Otherwise a conditional route, stored. Returns the number of routes in the list used; a full list
    // ignores the request.
    virtual int route(const char* name, int group, int setLow, int setHigh, InBuffer2_c* left, InBuffer2_c* right,
                      Part_c* conditionModule, int conditionParameter, int conditionValue);
    // route() without a set range.
    virtual void routeAlways(const char* name, int group, InBuffer2_c* left, InBuffer2_c* right,
                             Part_c* conditionModule, int conditionParameter, int conditionValue);
    // Every conditional route that holds for set: setOutputForSet(set, left, right) on its group's modules.
    virtual void applySet(int set);
    // The first conditional route that holds for set and whose group contains module routes it.
    // Audio thread.
    virtual void routeModule(Part_c* module, int set);
    // The entry's group, last module first: setOutput (set -1) or setOutputForSet (set, left, right).
    virtual void apply(const PatchRoute_c* list, int set, int entry);

    // The synth's module groups: an array of capacity entries (null where no group is registered).
    void setModuleGroups(ModuleGroup_c* const* groups, int capacity);
    // Whether a route's condition holds for set.
    bool holds(const PatchRoute_c& route, int set) const;

    int getFixedCount() const { return fixedCount; }
    int getConditionalCount() const { return conditionalCount; }
    const PatchRoute_c* getFixedRoute(int i) const;
    const PatchRoute_c* getConditionalRoute(int i) const;

private:
    ModuleGroup_c* groupAt(int group) const;

    PatchRoute_c* fixedRoutes = nullptr;        // kMaxRoutes entries, owned
    PatchRoute_c* conditionalRoutes = nullptr;  // kMaxRoutes entries, owned
    int fixedCount = 0;
    int conditionalCount = 0;
    ModuleGroup_c* const* groups = nullptr;     // not owned
    int groupCapacity = 0;
};
