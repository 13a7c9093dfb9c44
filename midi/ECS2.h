// The synth's MIDI controller assignment table ("ECS"): up to 128 assignments, each routing one
// controller (or NRPN number) on one MIDI channel to one parameter entry of one instrument, with a
// window on the controller side and one on the parameter side. Incoming controllers are looked up
// here and become parameter changes; parameter changes go back out as controllers through the same
// assignments. The table itself is the module's single parameter set (1415 parameters), so it is
// stored as a parameter block: in the settings store as "ZelkaECS2" and in "ECS" module files.
//
// Threads: the "Mode" actions, selectLearnTarget, the settings store and the factory table run on
// the UI thread (the message boxes and file I/O happen there); learnController,
// applyControllerValue, nextMatch and the feedback run on the audio thread and allocate nothing.
// The table has no lock of its own: the synth serialises parameter access.
#pragma once

#include <cstdint>

#include "framework/ParaSet.h"
#include "framework/Part.h"

class ControllerHost_c;

// The working form of one table entry.
struct ControllerAssignment_c {
    std::int32_t ccIdx = 0;        // controller key: a controller number or an NRPN number
    std::int32_t editIdx = 0;      // parameter entry; negative = inverted
    float minPar = 0.0f;           // parameter window, normalized 0..1
    float maxPar = 1.0f;
    std::int32_t minCC = 0;        // controller window, 0..127
    std::int32_t maxCC = 127;
    std::int32_t insIdx = 0;       // instrument
    std::int32_t midiChannel = 0;  // 0..15
    std::int32_t curve = 0;        // stored only
    std::int32_t mode = 0;         // 0 "Unused", 1..4 live
    std::int32_t group = 0;        // 0 always live, 1..5 live while "Active Group" has that number
};

class ECS2_c : public Part_c {
public:
    static constexpr std::int32_t kModuleId = makeModuleId("ECS2");
    static constexpr int kEntries = 128;
    static constexpr int kFields = 11;
    static constexpr int kFirstEntryParameter = 7;
    static constexpr int kParameterCount = kFirstEntryParameter + kEntries * kFields;  // 1415
    static constexpr int kValueNameSize = 64;
    static constexpr const char* kFileKind = "ECS";

    // Global parameters.
    enum Index {
        kVersion = 0,
        kOnOff = 1,        // learning / clearing active
        kMode = 2,         // the user action (ModeAction)
        kActiveGroup = 3,  // 1..5
        kReserved1 = 4,
        kReservedSw0 = 5,
        kReservedSw1 = 6,
    };
    // Fields of entry i: parameter kFirstEntryParameter + kFields * i + field.
    enum Field {
        kCCIdx = 0,
        kEditIdx = 1,
        kMinPar = 2,
        kMaxPar = 3,
        kInsIdx = 4,
        kMidiCh = 5,
        kCurve = 6,
        kEntryMode = 7,
        kMinCC = 8,
        kMaxCC = 9,  // stored as 127 - the upper end of the controller window
        kGroup = 10,
    };
    enum ModeAction { kOff = 0, kLearn = 1, kClear = 2, kClearAll = 3, kLoad = 4, kSave = 5, kRestoreFactory = 6 };
    // Types of an incoming controller message.
    enum MessageType { kNumberByte = 0, kAbsolute = 1, kIncrement = 2, kDecrement = 3 };

    struct Match_c {
        int index = -1;
        int instrument = 0;
        int parameterEntry = 0;
        bool inverted = false;
        int type = kAbsolute;
        float speed = 0.0f;  // increments and decrements: 0 slow .. 1 fast (25 ms apart or less)
    };

    // The value name in the settings store is shortName + "ECS2".
    explicit ECS2_c(const char* shortName = "Zelka");

    std::int32_t getModuleId() override;
    // Defines the 1415 parameters and resets the table. UI thread.
    void defineSingleParameters(ParaSet_c** shared) override;
    // The "Mode" actions and the other reactions to the module's own parameters. UI thread.
    void parameterChanged(int set, int index) override;

    // The owning synth (null: nothing is set, sent or stored).
    void setControllerHost(ControllerHost_c* host) { host_ = host; }
    ControllerHost_c* getControllerHost() const { return host_; }
    const char* getValueName() const { return valueName_; }
    bool isActive() const { return active_; }
    bool isClearMode() const { return clearMode_; }
    int getLearnEntry() const { return learnEntry_; }

    // ---- The table. UI thread unless noted.
    void resetTable();
    // The record of entry i (clamped to 0..127).
    ControllerAssignment_c readEntry(int i) const;  // any thread
    // Writes entry i; indexes above 127 or below 0 do nothing. Any thread (learning on the audio thread).
    void writeEntry(int i, const ControllerAssignment_c& record);
    // Returns the table index written (kEntries: nothing, the table is full). Audio or UI thread.
    int addAssignment(int channel, int key, int instrument, int editIdx, bool forceNew, int group);
    // Removes every assignment of the parameter entry of the instrument (only while "On/Off" is set).
    void removeAssignments(int instrument, int parameterEntry);
    void captureFactory();
    void restoreFactory();
    // resetTable, then the (controller, parameter entry) pairs on channel 1 for instrument 0 in order,
    // then captureFactory. UI thread (resume).
    void setupFactoryTable(const int (*pairs)[2], int count);
    // The instrument's factory table: 55 controllers.
    static const int kFactoryPairs[][2];
    static const int kFactoryPairCount;

    // ---- Settings store ("ZelkaECS2"). UI thread.
    bool storeToSettings();
    // Reads the stored table (a missing or foreign value leaves the table as it is); then "On/Off"
    // and "Mode" are 0. True when a table was read.
    bool loadFromSettings();

    // ---- Learning.
    // A control was touched in the editor. UI thread.
    void selectLearnTarget(int instrument, int parameterEntry);
    // A plain controller message while active. Audio thread.
    void learnController(int channel, int cc, int value);

    // ---- Incoming controllers. Audio thread; allocate nothing.
    // The next live assignment of the message after table index `position` (-1: from the start).
    bool nextMatch(int channel, int cc, int value, int position, Match_c& match);
    // Every live assignment of the message, in table order, sets its parameter entry.
    void applyControllerValue(int channel, int cc, int value);
    // Normalized target of a controller value through the entry's controller window.
    float controllerToValue(int index, int ccValue) const;
    // minPar + (maxPar - minPar) x clamp(x, 0, 1).
    float applyWindow(int index, float x) const;

    // ---- Controller feedback. Audio thread (command 'Y'); allocate nothing.
    int valueToController(int index, float x) const;
    // The n-th assignment (table order) of the instrument's parameter entry.
    bool findSendAssignment(int instrument, int parameterEntry, int n, int& channel, int& ccIdx, int& index) const;
    // Sends the entry's value through each of its assignments.
    void sendParameterAsController(int instrument, int parameterEntry);
    // Sends every assignment's current value; stops at the first "Unused" entry.
    void sendAllControllers();

private:
    static int clampIndex(int i) { return i < 0 ? 0 : i >= kEntries ? kEntries - 1 : i; }
    static int entryParameter(int i, int field) { return kFirstEntryParameter + kFields * i + field; }
    int raw(int index) const;  // value of parameter index of set 0
    void setRaw(int index, int v);  // without the module's reactions
    // (key, type) of a controller message; updates the key state.
    int controllerKey(int cc, int value, int& type);
    void runModeAction(int mode);

    ControllerHost_c* host_ = nullptr;
    char valueName_[kValueNameSize] = {};
    bool active_ = false;
    bool clearMode_ = false;
    int learnInstrument_ = -1;
    int learnEntry_ = -1;
    bool inModeAction_ = false;
    // Controller key state (audio thread).
    int keyState_ = 0;
    bool nrpnSelected_ = false;
    // Step tracker (audio thread).
    bool stepTracked_ = false;
    int stepEntry_ = -1;
    int stepInstrument_ = -1;
    std::uint32_t stepTime_ = 0;
    ControllerAssignment_c factoryTable_[kEntries];
};
