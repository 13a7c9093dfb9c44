/*
 * Stores routes in two arrays of kMaxRoutes entries, allocated with nothrow new in the
 * constructor, so either may be null and every reader checks. route sorts each request: with no
 * set range and no condition it goes into the fixed list and is applied at once with set -1.
 * Otherwise it is only stored in the conditional list, to be applied later by applySet for a whole
 * set or by routeModule for a single module. Applying a route walks its group's modules through
 * the module-group array passed to setModuleGroups, which the bay does not own.
 */
#include "framework/AudioPatchBay.h"

#include <new>

#include "engine/ModuleGroup.h"
#include "framework/Part.h"
#include "framework/Support.h"

namespace {

// Clamps to the int16 range, so 40000 becomes 32767 and -40000 becomes -32768 instead of wrapping.
std::int16_t toShort(int v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace

AudioPatchBay_c::AudioPatchBay_c()
    : fixedRoutes(new (std::nothrow) PatchRoute_c[kMaxRoutes]),
      conditionalRoutes(new (std::nothrow) PatchRoute_c[kMaxRoutes]) {}

AudioPatchBay_c::~AudioPatchBay_c() {
    delete[] fixedRoutes;
    delete[] conditionalRoutes;
}

void AudioPatchBay_c::setModuleGroups(ModuleGroup_c* const* moduleGroups, int capacity) {
    groups = moduleGroups;
    groupCapacity = moduleGroups != nullptr && capacity > 0 ? capacity : 0;
}

ModuleGroup_c* AudioPatchBay_c::groupAt(int group) const {
    // Both a missing array and an index outside 0..groupCapacity-1 give null, and so do empty
    // slots in the array.
    if (groups == nullptr || group < 0 || group >= groupCapacity) return nullptr;
    return groups[group];
}

const PatchRoute_c* AudioPatchBay_c::getFixedRoute(int i) const {
    return (fixedRoutes != nullptr && i >= 0 && i < fixedCount) ? &fixedRoutes[i] : nullptr;
}

const PatchRoute_c* AudioPatchBay_c::getConditionalRoute(int i) const {
    return (conditionalRoutes != nullptr && i >= 0 && i < conditionalCount) ? &conditionalRoutes[i] : nullptr;
}

bool AudioPatchBay_c::addRoute(PatchRoute_c* list, int& count, const char* name, int group, int setLow, int setHigh,
                               InBuffer2_c* left, InBuffer2_c* right, Part_c* conditionModule,
                               int conditionParameter, int conditionValue) {
    // A null list from a failed allocation, or a full one, appends nothing.
    if (list == nullptr || count < 0 || count >= kMaxRoutes) return false;
    PatchRoute_c entry;
    copyText(entry.name, name, sizeof entry.name);
    entry.group = toShort(group);
    entry.left = left;
    entry.right = right;
    entry.setLow = toShort(setLow);
    entry.setHigh = toShort(setHigh);
    entry.conditionModule = conditionModule;
    entry.conditionParameter = toShort(conditionParameter);
    entry.conditionValue = toShort(conditionValue);
    // The name and the right buffer take no part in the duplicate check, so the same route under
    // another name or with another right buffer is refused.
    for (int i = 0; i < count; ++i) {
        const PatchRoute_c& e = list[i];
        if (e.group == entry.group && e.left == entry.left && e.setLow == entry.setLow && e.setHigh == entry.setHigh &&
            e.conditionModule == entry.conditionModule && e.conditionParameter == entry.conditionParameter &&
            e.conditionValue == entry.conditionValue) {
            return false;
        }
    }
    list[count++] = entry;
    return true;
}

int AudioPatchBay_c::route(const char* name, int group, int setLow, int setHigh, InBuffer2_c* left,
                           InBuffer2_c* right, Part_c* conditionModule, int conditionParameter, int conditionValue) {
    // Only when both bounds are negative does a route count as holding for any set. A route with
    // just one negative bound is conditional, and holds reads the missing bound as 0 or 32767.
    const bool anySet = setLow < 0 && setHigh < 0;
    const bool unconditional = conditionParameter < 0;
    if (anySet && unconditional) {
        if (fixedCount >= kMaxRoutes) return fixedCount;  // a full list ignores the request
        // The fixed route is stored without its condition module, and fixedCount-1 is the index of
        // the entry just appended.
        if (addRoute(fixedRoutes, fixedCount, name, group, -1, -1, left, right, nullptr, -1, 0)) {
            apply(fixedRoutes, -1, fixedCount - 1);
        } else if (fixedRoutes != nullptr) {
            // Already there (possibly with another right buffer): apply the request as given.
            PatchRoute_c entry;
            entry.group = toShort(group);
            entry.left = left;
            entry.right = right;
            // apply reads entry 0 of this one temporary, so the stored route keeps its original
            // right buffer while the modules get the requested one.
            apply(&entry, -1, 0);
        }
        return fixedCount;
    }
    // A refused conditional add, whether a duplicate or a full list, is silently ignored, and the
    // count returned stays the same.
    addRoute(conditionalRoutes, conditionalCount, name, group, setLow, setHigh, left, right, conditionModule,
             conditionParameter, conditionValue);
    return conditionalCount;
}

void AudioPatchBay_c::routeAlways(const char* name, int group, InBuffer2_c* left, InBuffer2_c* right,
                                  Part_c* conditionModule, int conditionParameter, int conditionValue) {
    // The condition is still passed on, so a conditionParameter of 0 or more makes route store the
    // request as conditional.
    route(name, group, -1, -1, left, right, conditionModule, conditionParameter, conditionValue);
}

bool AudioPatchBay_c::holds(const PatchRoute_c& r, int set) const {
    if (r.conditionParameter >= 0) {
        // A condition without a module to ask never holds.
        if (r.conditionModule == nullptr || r.conditionModule->getValue(set, r.conditionParameter) != r.conditionValue) {
            return false;
        }
    }
    if (r.setLow >= 0 || r.setHigh >= 0) {
        const int low = r.setLow >= 0 ? r.setLow : 0;
        // For example, setLow 3 with setHigh -1 holds for sets 3 to 32767, and setLow -1 with
        // setHigh 5 holds for sets 0 to 5.
        const int high = r.setHigh >= 0 ? r.setHigh : 32767;
        if (set < low || set > high) return false;
    }
    return true;
}

void AudioPatchBay_c::apply(const PatchRoute_c* list, int set, int entry) {
    if (list == nullptr || entry < 0) return;
    const PatchRoute_c& r = list[entry];
    ModuleGroup_c* g = groupAt(r.group);
    if (g == nullptr) return;
    for (int i = g->getCount() - 1; i >= 0; --i) {
        Part_c* m = g->getModule(i);
        if (m == nullptr) continue;
        // A set of -1 selects setOutput; any other set selects setOutputForSet for that set.
        if (set == -1) m->setOutput(r.left, r.right);
        else m->setOutputForSet(set, r.left, r.right);
    }
}

void AudioPatchBay_c::applySet(int set) {
    if (set < 0) return;  // -1 would turn the routes into fixed outputs
    // Every route that holds is applied in list order, so when two routes reach the same module
    // for a set, the later route's buffers are the ones left.
    for (int i = 0; i < conditionalCount; ++i) {
        if (holds(conditionalRoutes[i], set)) apply(conditionalRoutes, set, i);
    }
}

void AudioPatchBay_c::routeModule(Part_c* module, int set) {
    if (module == nullptr) return;
    // Unlike applySet, only the first route that holds and whose group contains the module counts;
    // later routes are never examined.
    for (int i = 0; i < conditionalCount; ++i) {
        const PatchRoute_c& r = conditionalRoutes[i];
        if (!holds(r, set)) continue;
        ModuleGroup_c* g = groupAt(r.group);
        if (g == nullptr || !g->contains(module)) continue;
        module->setOutputForSet(set, r.left, r.right);
        return;
    }
}
