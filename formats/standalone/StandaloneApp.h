// The standalone program `zelka`: the synth (Zelka_c) on a JACK client, with an ALSA sequencer input,
// the panel in a window of its own (or none, headless), its state kept between runs, and a session
// manager's client (NSM) when one started it. The program is the synth's host (PluginHost_c): its
// main thread is the host's UI thread, which runs the event loop (signals, X events of the window,
// the session manager's messages, JACK's rate and buffer size changes) and the idle calls of the synth
// and the editor every 30 ms; JACK's process thread renders (JackClient_c).
//
// Threads: construction, run and destruction on the main thread; the PluginHost_c questions and
// notifications on the main thread; transport and midiOut on JACK's process thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/standalone/AlsaMidiInput.h"
#include "formats/standalone/JackClient.h"
#include "formats/standalone/MidiRing.h"
#include "formats/standalone/NsmClient.h"
#include "formats/standalone/PanelWindow.h"
#include "formats/standalone/SignalPipe.h"
#include "formats/standalone/StandaloneOptions.h"
#include "shell/PluginHost.h"

class Zelka_c;

class StandaloneApp_c : private PluginHost_c {
public:
    // Exit statuses.
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailure = 1;  // something the user can act on (told on standard error)
    static constexpr int kExitUsage = 2;
    static constexpr int kIdleMs = 30;       // the synth's and the editor's idle period
    static constexpr const char* kTitle = "Zelka Free";

    explicit StandaloneApp_c(const StandaloneOptions_c& options);
    ~StandaloneApp_c() override;
    StandaloneApp_c(const StandaloneApp_c&) = delete;
    StandaloneApp_c& operator=(const StandaloneApp_c&) = delete;

    // Starts everything, runs until the user, a signal, the session manager or the server ends it,
    // and returns the exit status.
    int run();

private:
    // ---- PluginHost_c
    // After a program change (by MIDI, on the panel): the program is told on standard output.
    void refreshDisplay() override;
    bool resizeWindow(int width, int height) override;
    HostIdentity_c identity() override;
    bool suppliesIdle() override { return true; }
    bool resizesWindows() override { return true; }
    bool transport(TransportInfo_c& info) override;                       // audio thread
    void midiOut(int offset, const std::uint8_t* bytes, int size) override;  // audio thread

    // ---- Start and stop (main thread).
    // Under a session manager: announces and waits for the session to open us. False: quit with
    // exitStatus_.
    bool joinSession();
    bool startSynth(std::string& error);
    void restoreState();
    bool applyStartChoices(std::string& error);
    void startMidiAndAudio();
    void connectPorts();
    bool openPanel(std::string& error);
    void closePanel();
    void shutDown();
    // Saves the synth's bank into the state file; false with error set.
    bool saveState(std::string& error);

    // ---- The loop (main thread).
    void loop();
    void idle();
    void onSignal(int number);
    void onJackChanges();
    void onWindowEvents();
    void onSessionMessages();
    void quit(int status, bool save);
    // Prints "zelka: program N "name"" when the program differs from the one told last.
    void tellProgram();

    StandaloneOptions_c options_;
    SignalPipe_c signals_;
    NsmClient_c nsm_;
    bool inSession_ = false;
    std::string clientName_;
    std::string statePath_;
    bool guiWanted_ = false;  // a window when the display allows it

    // Declared in this order so that they go in reverse: the synth before the client that renders it,
    // the ring after both of its ends.
    MidiRing_c alsaRing_;
    AlsaMidiInput_c alsa_;
    JackClient_c jack_;
    PanelWindow_c window_;
    std::unique_ptr<Zelka_c> synth_;

    int toldProgram_ = -1;
    std::string toldProgramName_;
    bool running_ = false;
    bool started_ = false;  // the loop ran: the quit tells how the rendering went
    bool saveOnQuit_ = false;
    int exitStatus_ = kExitOk;
};
