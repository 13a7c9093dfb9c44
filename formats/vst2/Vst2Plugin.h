// The VST 2.4 adapter: the AEffect record and its dispatcher over the synth (shell/Synth.h), and the
// synth's host (PluginHost_c) over the audioMaster callback. It translates; what a parameter, a
// program or a chunk means is the synth's.
//
// Threads: the host's. The dispatcher runs on the host's UI side (effProcessEvents on its audio
// thread), processReplacing and process on the audio thread, setParameter and getParameter anywhere.
#pragma once

#include <memory>

#include "formats/vst2/AudioEffectX.h"
#include "midi/ECS2.h"
#include "shell/PluginHost.h"

class Synth;

class Vst2Plugin_c : public AudioEffectX, private PluginHost_c {
public:
    static constexpr vst::int32 kUniqueId = vst::fourCC('K', 'r', 'Z', 'f');
    // MIDI output lists handed to the host in turn: room for every controller of a full assignment
    // table twice, which is more than one block can send.
    static constexpr int kMidiOutSlots = 2 * ECS2_c::kEntries;

    Vst2Plugin_c(vst::HostCallback host, std::unique_ptr<Synth> synth);
    ~Vst2Plugin_c() override;

    Synth& synth() { return *synth_; }

    vst::intptr dispatcher(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt) override;
    void processReplacing(float** inputs, float** outputs, vst::int32 sampleFrames) override;
    void process(float** inputs, float** outputs, vst::int32 sampleFrames) override;
    void setParameter(vst::int32 index, float value) override;
    float getParameter(vst::int32 index) override;

    // The canDo strings this plug-in answers yes to (exact matches).
    static bool canDo(const char* text);

private:
    void onHostCall() override;
    bool getOutputProperties(int index, vst::VstPinProperties* properties) const;
    // The AEffect's output count follows the synth's (a bank may change it). UI side.
    void updateOutputCount();

    // ---- PluginHost_c over the audioMaster callback.
    void automate(int index, float value) override;
    void beginEdit(int index) override;
    void endEdit(int index) override;
    void refreshDisplay() override;
    bool resizeWindow(int width, int height) override;
    void wantMidi() override;
    HostIdentity_c identity() override;
    bool suppliesIdle() override;
    bool resizesWindows() override;
    bool outputConnected(int channel) override;
    bool transport(TransportInfo_c& info) override;
    void midiOut(int offset, const std::uint8_t* bytes, int size) override;

    std::unique_ptr<Synth> synth_;
    vst::ERect editorRect_{};  // handed to the host by effEditGetRect

    // MIDI output: preallocated lists of one event each, used in turn (audio thread). No slot is used
    // twice within one block: what a block would send beyond that (never reached by the assignment
    // table) is dropped.
    struct MidiOutSlot_c {
        vst::VstMidiEvent event{};
        vst::VstEvents list{};
    };
    MidiOutSlot_c midiOut_[kMidiOutSlots];
    int midiOutNext_ = 0;
    int midiOutInBlock_ = 0;
};

// A plug-in object for a host, with a new Zelka synth; null when memory is short.
vst::AEffect* createZelkaEffect(vst::HostCallback host);
