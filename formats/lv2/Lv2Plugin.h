// The LV2 adapter: an LV2 instance over the synth (shell/Synth.h), and the synth's host
// (PluginHost_c) over the LV2 host's features, its ports and, while our UI is open, the UI's
// write_function, ui:touch and ui:resize. It translates; what a parameter, a program or a chunk
// means is the synth's.
//
// Ports and state. The state holds the whole sound (Lv2StateChunk_c): the synth's chunk and the
// control ports' values as the plug-in last saw them. run() applies a control port's value only when
// it differs from the value last seen on that port. restore() loads the chunk and takes the stored
// port values as seen, so a host that writes back the port values it saved changes nothing (also when
// it writes them a few blocks later: until then the port's old value is not taken for a change), while
// a value the user or the automation changes afterwards is applied. A program change by MIDI, on the
// panel or by a learned controller therefore never fights the host's ports, and a session saved
// after it reopens with that sound. While the UI is open the synth's reports of such changes move
// the host's ports too (write_function), so its controls follow.
//
// Threads, as the LV2 threading classes name them:
//   instantiation class (create, activate, deactivate, restore, destruction): the host's main thread;
//   audio class (connectPort, run): the audio thread;
//   save: any thread but the audio thread, possibly beside run();
//   UI (openUi, idleUi, closeUi): the host's UI thread.
// restore() may also arrive while run() runs (Ardour): it hands the port values to the audio thread
// through a small lock-free hand-over, and the synth's own load keeps the audio thread out (it renders
// silence meanwhile) without making it wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "formats/lv2/Lv2PortMap.h"
#include "lv2/atom/atom.h"
#include "lv2/core/lv2.h"
#include "lv2/state/state.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"
#include "shell/PluginHost.h"

class Synth;

class Lv2Plugin_c : private PluginHost_c {
public:
    // The block size the synth is told when the host gives no bound.
    static constexpr int kDefaultBlockSize = 4096;

    // A new instance with a new Zelka synth; null without urid:map, on a bad rate or when the synth
    // cannot open. Instantiation class.
    static std::unique_ptr<Lv2Plugin_c> create(double sampleRate, const LV2_Feature* const* features);
    // The same over a synth the caller made (tests). Instantiation class.
    static std::unique_ptr<Lv2Plugin_c> create(std::unique_ptr<Synth> synth, double sampleRate,
                                               const LV2_Feature* const* features);
    ~Lv2Plugin_c() override;
    Lv2Plugin_c(const Lv2Plugin_c&) = delete;
    Lv2Plugin_c& operator=(const Lv2Plugin_c&) = delete;

    Synth& synth() { return *synth_; }
    const Lv2PortMap_c& ports() const { return ports_; }

    // ---- LV2_Descriptor
    void connectPort(std::uint32_t port, void* data);  // audio class
    void activate();                                    // instantiation class
    void deactivate();                                  // instantiation class
    void run(std::uint32_t frames);                     // audio class

    // ---- state:interface
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // ---- The UI (through the bridge of Lv2UiBridge.h). UI thread.
    // Opens the editor as a child of the ui:parent feature's window; widget receives its X window.
    // Returns the UI's generation (> 0), or 0 when it cannot open.
    std::uint32_t openUi(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_Feature* const* features,
                         std::uintptr_t* widget);
    // Only the UI of the latest openUi does anything (a host that opened two UIs of one instance).
    int idleUi(std::uint32_t generation);
    void closeUi(std::uint32_t generation);

private:
    Lv2Plugin_c(std::unique_ptr<Synth> synth, LV2_URID_Map* map);
    bool initialize(double sampleRate, int blockSize);

    // ---- PluginHost_c
    void automate(int index, float value) override;
    void beginEdit(int index) override;
    void endEdit(int index) override;
    bool resizeWindow(int width, int height) override;
    HostIdentity_c identity() override { return {}; }
    bool suppliesIdle() override { return false; }
    bool resizesWindows() override { return true; }
    bool transport(TransportInfo_c& info) override;
    void midiOut(int offset, const std::uint8_t* bytes, int size) override;

    // Audio thread: the control ports, the events, the output sequence.
    void applyControlPorts();
    void readEvents(std::uint32_t frames);
    void readPosition(const LV2_Atom_Object* object);
    void prepareEventOutput();

    // UI thread: the host's ports take the values the sound has wherever they differ from what the
    // plug-in last saw on them (after the UI opened, and after reports made on another thread).
    void resyncPorts();
    // UI thread, inside restore: the state's synth chunk into the synth; setChunk's result.
    int loadStateChunk(const unsigned char* chunk, std::size_t size, bool programOnly, int factoryProgram);
    bool onUiThread() const;
    void unbindUi();

    struct Urids_c {
        LV2_URID atomBlank = 0, atomObject = 0, atomSequence = 0, atomChunk = 0, atomFloat = 0, atomDouble = 0,
                 atomInt = 0, atomLong = 0, midiEvent = 0, timePosition = 0, timeBeatsPerMinute = 0, timeSpeed = 0,
                 maxBlockLength = 0, nominalBlockLength = 0, uiScaleFactor = 0, chunkKey = 0;
    };

    std::unique_ptr<Synth> synth_;
    LV2_URID_Map* map_ = nullptr;
    Urids_c urids_;
    Lv2PortMap_c ports_;
    std::size_t controlCount_ = 0;

    // Port buffers (audio class).
    const LV2_Atom_Sequence* eventsIn_ = nullptr;
    LV2_Atom_Sequence* eventsOut_ = nullptr;
    float* outputs_[2] = {nullptr, nullptr};
    std::unique_ptr<const float*[]> controlPorts_;

    // The value each control port had when the plug-in last saw it (NaN: never). Written by run() and
    // by activate; read by save on any thread.
    std::unique_ptr<std::atomic<float>[]> lastSeen_;
    // restore's port values for run(): kIdle, kRestoring (the load runs: run() leaves the ports alone),
    // kReady (handOver_ holds them), kTaking (run() copies them).
    enum HandOver : int { kIdle = 0, kRestoring = 1, kReady = 2, kTaking = 3 };
    std::atomic<int> handOverState_{kIdle};
    std::unique_ptr<float[]> handOver_;
    // After a restore, until the host writes the stored value back (or a new one): the value the
    // port held when the stored values were taken over. It is the host's old value, not a change, and
    // is not applied. Audio thread.
    std::unique_ptr<float[]> staleValue_;
    std::unique_ptr<bool[]> awaitingWriteBack_;

    // The output sequence of this block (audio thread).
    std::uint32_t outCapacity_ = 0;  // bytes of body the host's buffer holds
    std::int64_t outLastFrame_ = 0;
    std::uint32_t blockFrames_ = 0;
    // The host's transport from the latest time:Position (audio thread).
    bool positionKnown_ = false;
    double tempo_ = 0.0;
    double speed_ = 0.0;

    // The open UI's host functions (UI thread), and reports made on other threads for it.
    std::atomic<bool> uiBound_{false};
    std::atomic<std::thread::id> uiThread_{};
    std::uint32_t uiGeneration_ = 0;
    LV2UI_Write_Function uiWrite_ = nullptr;
    LV2UI_Controller uiController_ = nullptr;
    const LV2UI_Touch* uiTouch_ = nullptr;
    const LV2UI_Resize* uiResize_ = nullptr;
    // A report could not go to the host where it was made (no UI, another thread): the UI's next idle
    // brings the host's ports in line with the sound.
    std::atomic<bool> resyncWanted_{false};
    // run() is writing this block's output sequence (midiOut is honoured only then).
    std::atomic<bool> inRun_{false};
};
