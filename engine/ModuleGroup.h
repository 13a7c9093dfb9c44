// A module group: the row of module instances of one kind (one module, or one per voice) that share a
// parameter set, with the kind's type code, instance number and group kind. The synth registers one
// group per module kind; groups list their modules without owning them.
//
// Threads: built on the UI thread during assembly, read-only afterwards (any thread).
#pragma once

#include <cstdint>

class Part_c;
class ParaSet_c;

class ModuleGroup_c {
public:
    // Group kinds: which parameter sets the group's modules have.
    enum Kind { kPerSoundSlot = 0, kPerFxSlot = 1, kSingle = 2 };

    // Room for capacity modules (at least 1); typeCode, instance and kind as registered.
    ModuleGroup_c(std::int32_t typeCode, int instance, int kind, int capacity);
    ~ModuleGroup_c();
    ModuleGroup_c(const ModuleGroup_c&) = delete;
    ModuleGroup_c& operator=(const ModuleGroup_c&) = delete;

    // Appends a module; false when the group is full or module is null.
    bool add(Part_c* module);
    bool contains(const Part_c* module) const;

    int getCount() const { return count_; }
    int getCapacity() const { return capacity_; }
    Part_c* getModule(int i) const { return (i >= 0 && i < count_) ? modules_[i] : nullptr; }
    std::int32_t getTypeCode() const { return typeCode_; }
    int getInstance() const { return instance_; }
    int getKind() const { return kind_; }
    // The shared parameter set (created and owned by the first module of the kind).
    ParaSet_c* getParameterSet() const { return parameterSet_; }
    ParaSet_c** sharedParameterSet() { return &parameterSet_; }
    // Active once every announced instance was added and the parameter set exists.
    bool isActive() const { return active_; }
    void setActive(bool on) { active_ = on; }

private:
    Part_c** modules_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    std::int32_t typeCode_ = 0;
    int instance_ = 0;
    int kind_ = 0;
    ParaSet_c* parameterSet_ = nullptr;
    bool active_ = false;
};
