// All parameters of one module kind, in one or more copies ("sets": per program, per instrument or
// single). Owns the parameters and their definitions, and writes / reads one set as a parameter block:
// little-endian 32-bit words moduleId, byte size, instance, then one entry per parameter.
//
// Threads: definition and construction on the UI thread during assembly; edits, resets, writeData and
// readData on the UI/host thread; the audio thread only reads parameter fields (see Parameter_c).
#pragma once

#include <cstdint>
#include <string>

#include "framework/Parameter.h"

class ParaSet_c {
public:
    // Allocates setCount x count empty parameters and count undefined definitions; parameter i of set 0
    // gets definition i. On bad sizes or allocation failure the set stays invalid (every operation
    // does nothing).
    ParaSet_c(std::int32_t moduleId, int setCount, int count);
    ParaSet_c(const ParaSet_c&) = delete;
    ParaSet_c& operator=(const ParaSet_c&) = delete;

    virtual ~ParaSet_c();
    virtual void resetSet(int set);
    // Restores the defaults of sets first .. end - 1 (first clamped into [0, end - 1], end limited to
    // the set count but at least first + 1). Nothing when invalid or locked.
    virtual void resetRange(int first, int end);
    virtual void resetAll();
    virtual void setInstance(int instance);
    // Copies set 0 over every other set (shared definitions, own texts) and marks the set defined.
    virtual void finishDefinition();
    virtual bool isDefined() const;
    virtual bool isValidSet(int set) const;

    // Per-parameter operations: index clamped into [0, count - 1]; an invalid set does nothing and
    // returns 0, 0.0 or empty text.
    virtual void setNormalized(int set, int index, float x);
    virtual float getNormalized(int set, int index) const;
    virtual void setValue(int set, int index, int v);
    virtual void setMaximum(int set, int index, int max);
    virtual void setMinimum(int set, int index, int min);
    virtual float getFloat(int set, int index) const;
    virtual int getValue(int set, int index) const;
    virtual void setBool(int set, int index, bool on);
    virtual bool getBool(int set, int index) const;
    virtual float getDefaultNormalized(int set, int index) const;
    virtual int findEnumIndex(int set, int index, const char* name) const;
    virtual float getGain(int set, int index) const;
    virtual void setString(int set, int index, const char* text);
    // out is first emptied; null out does nothing.
    virtual void getString(int set, int index, char* out, int len = Parameter_c::kTextBufferSize) const;
    virtual void getStringObject(int set, int index, std::string& out) const;
    virtual float getStep(int index, int direction) const;  // always on set 0
    virtual void getUnit(int set, int index, char* out) const;  // out holds at least 24 characters
    virtual void getDisplay(int set, int index, char* out, int len);
    virtual void getName(int set, int index, char* out) const;  // out holds at least 24 characters
    // First parameter of the set, or null.
    virtual Parameter_c* getParameters(int set);
    virtual const Parameter_c* getParameters(int set) const;
    // Bytes writeData produces for the set (set clamped).
    virtual int getDataSize(int set) const;
    // Writes one set as a block (getDataSize bytes) and returns its size; set clamped.
    virtual int writeData(void* destination, int set) const;
    // Reads one set from a block of sizeBytes bytes starting at its header word; never reads past
    // sizeBytes. Returns sizeBytes (0 without parameters or for a negative size); set clamped.
    virtual int readData(const void* source, int sizeBytes, int set);
    virtual void setLocked(bool locked);
    virtual void buildSetTable();

    // Plain accessors.
    bool isValid() const { return valid_; }
    bool isLocked() const { return locked_; }
    std::int32_t getModuleId() const { return moduleId_; }
    int getCount() const { return count_; }
    int getSetCount() const { return setCount_; }
    int getInstance() const { return instance_; }
    // Parameter index of set, or null (set and index not clamped).
    Parameter_c* getParameter(int set, int index);
    const Parameter_c* getParameter(int set, int index) const;

private:
    Parameter_c* at(int set, int index);
    const Parameter_c* at(int set, int index) const;
    int clampSet(int set) const;

    Parameter_c* parameters_ = nullptr;
    bool valid_ = false;
    bool defined_ = false;
    bool locked_ = false;
    std::int32_t moduleId_ = 0;
    int count_ = 0;
    int instance_ = -1;
    int setCount_ = 0;
    ParameterDefinition_c* definitions_ = nullptr;
    Parameter_c** setTable_ = nullptr;
};

// Packs four characters into a module type code, first character in the most significant byte.
constexpr std::int32_t makeModuleId(const char (&code)[5]) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}
