/*
 * Runs the synth as a standalone JACK program. run() checks the display, joins a session when
 * NSM_URL is set, opens JACK, starts the synth, restores the saved state, applies the start
 * program and preset file, starts MIDI and audio, opens the panel and enters loop(). loop() polls
 * the signal pipe, JACK's notifications, the X connection and the session socket, and idles the
 * synth every kIdleMs. quit() only records the status and the save choice; shutDown() then saves,
 * closes the panel, stops JACK before ALSA and closes the synth.
 */
#include "formats/standalone/StandaloneApp.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/EditorBase.h"
#include "formats/standalone/StateFile.h"
#include "presets/FileList.h"
#include "presets/PresetList.h"
#include "shell/CmdBuffer.h"
#include "shell/Zelka.h"

namespace {

// Every message goes to stderr and is flushed at once.
void say(const std::string& text) {
    std::fprintf(stderr, "zelka: %s\n", text.c_str());
    std::fflush(stderr);
}

// Monotonic milliseconds, unaffected by clock changes; only differences are used, against
// kAnnounceWaitMs and the idle deadline.
std::int64_t nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// ASCII case-insensitive substring test: contains("Midi Through Port", "midi through") is true.
bool contains(const std::string& text, const std::string& part) {
    return lowerCase(text).find(lowerCase(part)) != std::string::npos;
}

// How long the announcement may wait for the session manager's answer.
constexpr std::int64_t kAnnounceWaitMs = 5000;

}  // namespace

StandaloneApp_c::StandaloneApp_c(const StandaloneOptions_c& options) : options_(options) {
    // The client name may be replaced later by the session's client id.
    clientName_ = options_.clientName;
    guiWanted_ = !options_.headless;
}

// run() already calls shutDown(), which resets synth_, so this second call returns at once.
StandaloneApp_c::~StandaloneApp_c() { shutDown(); }

// ---------------------------------------------------------------------------------------------
// The synth's host

void StandaloneApp_c::refreshDisplay() {
    // Programs are reported only while the loop runs; run() prints the first one itself.
    if (running_) tellProgram();
}

bool StandaloneApp_c::resizeWindow(int width, int height) {
    // A false return tells the caller that no window took the size (headless, or the panel is
    // hidden).
    if (!window_.exists()) return false;
    window_.resize(width, height);
    return true;
}

HostIdentity_c StandaloneApp_c::identity() {
    HostIdentity_c identity;
    identity.product = "zelka (standalone)";
    identity.vendor = "Morvane";
    return identity;
}

bool StandaloneApp_c::transport(TransportInfo_c& info) { return jack_.transport(info); }

void StandaloneApp_c::midiOut(int offset, const std::uint8_t* bytes, int size) { jack_.midiOut(offset, bytes, size); }

// ---------------------------------------------------------------------------------------------
// Start

int StandaloneApp_c::run() {
    // The pipe comes first: it is how signals reach the loop, and joinSession() waits on it too.
    if (!signals_.valid()) {
        say("cannot set up the signal handling");
        return kExitFailure;
    }
    std::string error;
    // The display first: without one the user hears why at once, before anything else starts.
    if (guiWanted_ && !window_.connect(error)) {
        // Outside a session, a missing display is fatal; inside one, the GUI is optional.
        if (NsmClient_c::url().empty()) {
            say(error);
            return kExitFailure;
        }
        say(error + "; going on without the panel");  // a session's GUI is optional
        guiWanted_ = false;
    }
    // The default state file lives in the settings folder under the client name; joinSession()
    // replaces it with one in the session's folder.
    statePath_ = StateFile_c::pathIn(StateFile_c::settingsFolder(), options_.clientName);
    // joinSession() returns false only when the program must stop, with exitStatus_ telling a
    // failure from a signal; a manager that cannot be reached lets the program go on alone.
    if (!NsmClient_c::url().empty() && !joinSession()) return exitStatus_;

    if (!jack_.open(clientName_, error)) {
        say(error);
        // Each failure after the session's open is answered, so the manager gets a reply to its
        // open.
        if (inSession_) nsm_.replyOpen(false, NsmClient_c::kErrGeneral, error);
        return kExitFailure;
    }
    if (!startSynth(error)) {
        say(error);
        if (inSession_) nsm_.replyOpen(false, NsmClient_c::kErrGeneral, error);
        return kExitFailure;
    }
    // The state is restored before applyStartChoices(), so a program or preset file given at start
    // overrides it.
    restoreState();
    if (!applyStartChoices(error)) {
        say(error);
        if (inSession_) nsm_.replyOpen(false, NsmClient_c::kErrBadProject, error);
        return kExitFailure;
    }
    startMidiAndAudio();
    // A failed start has already stopped JACK and set exitStatus_.
    if (!jack_.isOpen()) return exitStatus_;
    if (guiWanted_ && !openPanel(error)) {
        if (!inSession_) {
            say(error);
            return kExitFailure;
        }
        say(error + "; going on without the panel");
        guiWanted_ = false;
    }
    if (inSession_) {
        // The open is answered only now, once audio runs and the panel is settled; guiShown then
        // reports whether the window is up.
        nsm_.replyOpen(true, 0, "Open");
        if (guiWanted_) nsm_.guiShown(window_.exists());
    }
    std::printf("zelka: running as JACK client \"%s\" (%u Hz, %u frames)%s%s\n", jack_.name().c_str(),
                jack_.sampleRate(), jack_.bufferSize(), alsa_.isOpen() ? ", ALSA MIDI input " : "",
                alsa_.isOpen() ? alsa_.address().c_str() : "");
    tellProgram();
    std::fflush(stdout);
    // From here on a quit keeps the state (a session keeps it only when it asks).
    saveOnQuit_ = !inSession_;
    running_ = true;
    started_ = true;
    loop();
    // Called here, not only from the destructor, so a failed save can still change the returned
    // status.
    shutDown();
    return exitStatus_;
}

bool StandaloneApp_c::joinSession() {
    std::string error;
    const std::string url = NsmClient_c::url();
    // optional-gui is announced only when a window is possible.
    const std::string capabilities = guiWanted_ ? ":optional-gui:" : "";
    if (!nsm_.announce(url, "Zelka", capabilities, "zelka", error)) {
        say(error + "; going on without the session manager");
        // Returning true lets run() go on as a program without a session.
        return true;
    }
    // The announcement's answer, then the session's open: signals still end the program meanwhile.
    const std::int64_t announced = nowMs();
    NsmClient_c::Open_c open;
    for (;;) {
        nsm_.poll();
        // A refusal ends the program. A missing answer after kAnnounceWaitMs only makes it go on
        // alone; once the manager has answered, the wait for the open has no time limit.
        if (!nsm_.announceError().empty()) {
            say("the session manager refused us: " + nsm_.announceError());
            exitStatus_ = kExitFailure;
            return false;
        }
        if (nsm_.takeOpen(open)) break;
        if (!nsm_.announceAnswered() && nowMs() - announced > kAnnounceWaitMs) {
            say("the session manager at " + url + " does not answer; going on without it");
            return true;
        }
        // Waiting at most 100 ms at a time keeps the announcement's deadline checked even when
        // nothing arrives.
        pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {nsm_.fd(), POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) {
            say(std::string("waiting for the session manager failed: ") + std::strerror(errno));
            exitStatus_ = kExitFailure;
            return false;
        }
        // A signal during the wait ends the program with success; nothing has been loaded, so
        // there is nothing to save.
        if ((fds[0].revents & POLLIN) != 0 && signals_.take() != 0) {
            exitStatus_ = kExitOk;
            return false;
        }
    }
    inSession_ = true;
    // The session's client id becomes the JACK name; an empty id keeps the name from the options.
    if (!open.clientId.empty()) clientName_ = open.clientId;
    if (!StateFile_c::makeFolder(open.path, error)) {
        say(error);
        nsm_.replyOpen(false, NsmClient_c::kErrCreateFailed, error);
        exitStatus_ = kExitFailure;
        return false;
    }
    // From now on the state lives in the session's folder.
    statePath_ = StateFile_c::pathIn(open.path);
    return true;
}

bool StandaloneApp_c::startSynth(std::string& error) {
    synth_ = std::make_unique<Zelka_c>();
    synth_->setHost(this);
    Synth::HostCallLock_c lock(*synth_);
    synth_->open();
    if (!synth_->isOpened()) {
        error = "the synth could not start (out of memory?)";
        return false;
    }
    // JACK is already open, so the synth takes its rate and block size before restoreState()
    // resumes it.
    synth_->setSampleRate(static_cast<float>(jack_.sampleRate()));
    synth_->setBlockSize(static_cast<int>(jack_.bufferSize()));
    return true;
}

// The state of the last run (or of the session). A state that cannot be read is kept aside, never
// overwritten by the next save.
void StandaloneApp_c::restoreState() {
    std::vector<unsigned char> chunk;
    bool missing = false;
    std::string error;
    // missing separates a state file that does not exist (a first run: the factory sound, with no
    // message) from one that could not be read.
    const bool read = StateFile_c::readBank(statePath_, chunk, missing, error);
    synth_->onHostCall();
    Synth::HostCallLock_c lock(*synth_);
    if (read) synth_->setChunk(chunk.data(), static_cast<std::intptr_t>(chunk.size()), false);
    // resume() runs whether or not the state was read.
    synth_->resume();
    if (read || missing) return;
    // An empty name means the file could not be moved, and the message then says nothing about
    // where it is.
    const std::string aside = StateFile_c::keepAside(statePath_);
    const std::string kept = aside.empty() ? std::string() : " (the file is kept as " + aside + ")";
    say(error + "; starting with the factory sound" + kept);
}

bool StandaloneApp_c::applyStartChoices(std::string& error) {
    Zelka_c& synth = *synth_;
    if (options_.program >= 0) {
        int count = 0;
        std::string folder;
        {
            Synth::HostCallLock_c lock(synth);
            if (FileList_c* files = synth.presetList().fileList(synth.getCurrentInstrument())) {
                count = files->getCount();
                folder = files->getFolder();
            }
        }
        // A bank of 128 programs accepts 0 to 127, so 128 is refused with "(0 to 127)" in the
        // message. Without a file list, count stays 0 and every program is refused.
        if (options_.program >= count) {
            error = "there is no program " + std::to_string(options_.program) + ": the bank" +
                    (folder.empty() ? std::string() : " in " + folder) + " has " + std::to_string(count) +
                    (count == 1 ? " program" : " programs") + (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : "");
            return false;
        }
        // The road of a MIDI program change: the program of the bank the panel shows.
        synth.queueIdleCommand('M', synth.getCurrentInstrument(), options_.program, nullptr, nullptr,
                               CmdBuffer_c::Replace);
        Synth::HostCallLock_c lock(synth);
        // idle() is called here to carry out the queued change before going on.
        synth.idle();
    }
    if (!options_.fxpPath.empty()) {
        std::vector<unsigned char> sound;
        if (!StateFile_c::readPreset(options_.fxpPath, sound, error)) return false;
        Synth::HostCallLock_c lock(synth);
        // A result of 0 or less means the synth refused the data.
        if (synth.setChunk(sound.data(), static_cast<std::intptr_t>(sound.size()), true) <= 0) {
            error = options_.fxpPath + " does not load into Zelka";
            return false;
        }
    }
    return true;
}

void StandaloneApp_c::startMidiAndAudio() {
    std::string error;
    // ALSA input is optional, since JACK's own MIDI input still works; a failure only gives a
    // message.
    if (!alsa_.open(clientName_, error)) say(error + ": no ALSA MIDI input (JACK's MIDI input works)");
    // JACK gets the ring only when ALSA opened. ALSA starts after JACK, and a failed ALSA start
    // just closes ALSA.
    if (!jack_.start(*synth_, alsa_.isOpen() ? &alsaRing_ : nullptr, error)) {
        say(error);
        if (inSession_) nsm_.replyOpen(false, NsmClient_c::kErrGeneral, error);
        jack_.stop();
        exitStatus_ = kExitFailure;
        return;
    }
    // The ports are connected only after JACK has started.
    if (options_.connect) connectPorts();
    if (alsa_.isOpen() && !alsa_.start(alsaRing_, error)) {
        say(error + ": no ALSA MIDI input");
        alsa_.close();
    }
}

// --connect: the outputs to the system's playback ports; the hardware MIDI sources (or those whose
// names hold the name given) to our inputs. A device that JACK already bridges is not connected on
// ALSA a second time (every note would sound twice).
void StandaloneApp_c::connectPorts() {
    std::string error;
    if (!jack_.connectOutputs(error)) say(error);
    const std::string& wanted = options_.connectName;
    // An empty name matches everything.
    auto matches = [&](const std::string& text) { return wanted.empty() || contains(text, wanted); };
    std::vector<std::string> connected, available;
    std::vector<std::string> jackNames;  // every name and alias of the JACK sources we connected
    for (const JackClient_c::Source_c& source : jack_.midiSources()) {
        available.push_back(source.name + " (JACK)");
        // With no name given, only physical JACK sources are taken; with a name, the source's name
        // or any of its aliases may contain it.
        bool match = wanted.empty() ? source.physical : matches(source.name);
        for (const std::string& alias : source.aliases) match = match || (!wanted.empty() && matches(alias));
        if (!match) continue;
        if (!jack_.connectMidiSource(source.name, error)) {
            say(error);
            continue;
        }
        connected.push_back(source.name);
        jackNames.push_back(source.name);
        // Aliases are kept as well, because the bridged ALSA client's name may appear only in an
        // alias.
        for (const std::string& alias : source.aliases) jackNames.push_back(alias);
    }
    for (const AlsaMidiInput_c::Source_c& source : alsa_.sources()) {
        available.push_back(source.label() + " (ALSA)");
        // Bridges of the sequencer into JACK, and the loop-back port, are no keyboards.
        if (contains(source.clientName, "pipewire") || contains(source.clientName, "a2j") ||
            contains(source.clientName, "jack"))
            continue;
        // With no name, hardware sources other than the MIDI Through port are taken; with a name,
        // those whose label contains it.
        if (wanted.empty() ? !source.hardware || contains(source.clientName, "midi through")
                           : !matches(source.label()))
            continue;
        bool bridged = false;
        // A JACK source named or aliased with "USB Keyboard ..." marks the ALSA client "USB
        // Keyboard" as bridged, so that client is skipped.
        for (const std::string& name : jackNames) bridged = bridged || contains(name, source.clientName);
        if (bridged) continue;
        if (!alsa_.connect(source, error)) {
            say(error);
            continue;
        }
        connected.push_back(source.label() + " (ALSA)");
    }
    if (!connected.empty()) {
        for (const std::string& name : connected) say("MIDI from " + name);
        return;
    }
    // Nothing connected: the message lists every source found, so the user can choose a name.
    std::string list;
    for (const std::string& name : available) list += "\n  " + name;
    if (wanted.empty())
        say("no MIDI keyboard or controller was found to connect" +
            (available.empty() ? std::string() : "; the MIDI sources are:" + list));
    else
        say("no MIDI source has \"" + wanted + "\" in its name" +
            (available.empty() ? std::string("; there are no MIDI sources") : "; the MIDI sources are:" + list));
}

bool StandaloneApp_c::openPanel(std::string& error) {
    // connect() does nothing when run() has already connected.
    if (!window_.isConnected() && !window_.connect(error)) return false;
    EditorBase_c* editor = synth_->getEditor();
    int width = 0, height = 0;
    // The code takes a failed getSize as a display depth the panel cannot draw in.
    if (editor == nullptr || !editor->getSize(width, height)) {
        error = "this display cannot show the panel (it needs 16- or 24-bit colour); run \"zelka --headless\" for no window";
        return false;
    }
    if (!window_.create(width, height, kTitle, error)) return false;
    // The editor gets the window's X id as its parent; if it cannot open, the empty window is
    // destroyed too.
    if (!editor->open(reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_.xid())), nullptr)) {
        window_.destroy();
        error = "the panel did not open in its window";
        return false;
    }
    return true;
}

void StandaloneApp_c::closePanel() {
    if (synth_ != nullptr)
        if (EditorBase_c* editor = synth_->getEditor()) editor->close();
    window_.destroy();
}

// ---------------------------------------------------------------------------------------------
// The loop

void StandaloneApp_c::loop() {
    // The first turn idles at once; after that, poll sleeps until the next idle is due or a
    // descriptor is ready.
    std::int64_t nextIdle = nowMs();
    while (running_) {
        const std::int64_t now = nowMs();
        if (now >= nextIdle) {
            idle();
            nextIdle = now + kIdleMs;
            // continue reads the clock again, so an idle that overran runs again at once and the
            // poll timeout never goes negative.
            continue;
        }
        pollfd fds[4];
        int n = 0;
        fds[n++] = {signals_.fd(), POLLIN, 0};
        fds[n++] = {jack_.notifyFd(), POLLIN, 0};
        // The signal pipe and JACK always sit at slots 0 and 1; the window and the session take
        // the next slots only when present, with -1 otherwise, so four slots are enough.
        const int windowAt = window_.isConnected() ? n : -1;
        if (windowAt >= 0) fds[n++] = {window_.fd(), POLLIN, 0};
        const int sessionAt = inSession_ ? n : -1;
        if (sessionAt >= 0) fds[n++] = {nsm_.fd(), POLLIN, 0};
        const int r = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(nextIdle - now));
        if (r < 0 && errno != EINTR) {
            say(std::string("the main loop failed: ") + std::strerror(errno));
            quit(kExitFailure, saveOnQuit_);
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) onSignal(signals_.take());
        // running_ is checked before each handler, because any earlier one may have quit.
        if (running_ && (fds[1].revents & POLLIN) != 0) onJackChanges();
        // The X connection is read on every turn: xcb may hold events it read while answering a request.
        if (running_ && windowAt >= 0) onWindowEvents();
        // Any revents, not only POLLIN, calls the session handler.
        if (running_ && sessionAt >= 0 && fds[sessionAt].revents != 0) onSessionMessages();
    }
}

void StandaloneApp_c::idle() {
    Zelka_c& synth = *synth_;
    synth.onHostCall();
    {
        Synth::HostCallLock_c lock(synth);
        synth.idle();
    }
    // The editor's idle runs outside the synth's lock, and only while the editor is open.
    if (EditorBase_c* editor = synth.getEditor(); editor != nullptr && editor->isOpen()) editor->idle();
}

void StandaloneApp_c::quit(int status, bool save) {
    running_ = false;
    exitStatus_ = status;
    // Nothing is torn down here: the loop stops at its next check of running_, and run() then
    // calls shutDown().
    saveOnQuit_ = save;
}

void StandaloneApp_c::tellProgram() {
    char name[32] = {};
    synth_->getCurrentProgramName(name);
    const int program = synth_->getCurrentProgram();
    // Printed only when the number or the name changed: renaming the current program reports it
    // again under the same number.
    if (program == toldProgram_ && toldProgramName_ == name) return;
    toldProgram_ = program;
    toldProgramName_ = name;
    std::printf("zelka: program %d \"%s\"\n", program, name);
    std::fflush(stdout);
}

void StandaloneApp_c::onSignal(int number) {
    // take() gives 0 when the pipe held nothing.
    if (number == 0) return;
    // Under a session manager SIGTERM means "quit without saving": the session saves when it wants.
    quit(kExitOk, !inSession_);
}

void StandaloneApp_c::onJackChanges() {
    const JackClient_c::Changes_c changes = jack_.takeChanges();
    // Without the server nothing can play, so the program quits; outside a session it saves first.
    if (changes.serverGone) {
        say("the JACK server stopped" + (changes.reason.empty() ? std::string() : " (" + changes.reason + ")"));
        quit(kExitFailure, !inSession_);
        return;
    }
    Zelka_c& synth = *synth_;
    synth.onHostCall();
    bool changed = false;
    {
        Synth::HostCallLock_c lock(synth);
        // A zero value means unchanged, and the synth is updated only when the new value differs
        // from its own.
        if (changes.sampleRate != 0 && static_cast<float>(changes.sampleRate) != synth.getSampleRate()) {
            synth.setSampleRate(static_cast<float>(changes.sampleRate));
            changed = true;
        }
        if (changes.bufferSize != 0 && static_cast<int>(changes.bufferSize) != synth.getMaxBlockSize()) {
            synth.setBlockSize(static_cast<int>(changes.bufferSize));
            changed = true;
        }
    }
    if (changed) {
        std::printf("zelka: the server now runs at %.0f Hz, %d frames\n", static_cast<double>(synth.getSampleRate()),
                    synth.getMaxBlockSize());
        std::fflush(stdout);
    }
}

void StandaloneApp_c::onWindowEvents() {
    std::vector<PanelWindow_c::Key_c> keys;
    const PanelWindow_c::Event event = window_.poll(keys);
    // Keys the window got with the pointer elsewhere: to the panel, as a host passes them.
    if (EditorBase_c* editor = synth_->getEditor(); editor != nullptr && editor->isOpen()) {
        for (const PanelWindow_c::Key_c& k : keys) {
            if (k.down)
                editor->onKeyDown(k.character, k.virtualKey, k.modifiers);
            else
                editor->onKeyUp(k.character, k.virtualKey, k.modifiers);
        }
    }
    switch (event) {
        case PanelWindow_c::Event::kNone:
            return;
        case PanelWindow_c::Event::kCloseRequested:
            if (inSession_) {
                // The session's optional GUI: hidden, not quit.
                closePanel();
                nsm_.guiShown(false);
            } else {
                // Outside a session, closing the window quits and saves.
                quit(kExitOk, true);
            }
            return;
        case PanelWindow_c::Event::kConnectionLost:
            say("the X display went away");
            closePanel();
            if (inSession_) {
                nsm_.guiShown(false);
                // Clearing guiWanted_ stops later show requests from opening the panel again.
                guiWanted_ = false;
            } else {
                quit(kExitFailure, true);
            }
            return;
    }
}

void StandaloneApp_c::onSessionMessages() {
    nsm_.poll();
    NsmClient_c::Open_c open;
    // An open request while already running is refused; the program keeps its first session.
    if (nsm_.takeOpen(open)) nsm_.replyOpen(false, NsmClient_c::kErrGeneral, "zelka cannot switch sessions");
    if (nsm_.takeSave()) {
        std::string error;
        if (saveState(error))
            nsm_.replySave(true, 0, "Saved");
        else {
            say(error);
            nsm_.replySave(false, NsmClient_c::kErrGeneral, error);
        }
    }
    // A show request is honoured only when a GUI is wanted and no window is up; the reply reports
    // whether the window now exists.
    if (nsm_.takeShowGui() && guiWanted_ && !window_.exists()) {
        std::string error;
        if (!openPanel(error)) say(error);
        nsm_.guiShown(window_.exists());
    }
    if (nsm_.takeHideGui() && window_.exists()) {
        closePanel();
        nsm_.guiShown(false);
    }
}

// ---------------------------------------------------------------------------------------------
// State and the end

bool StandaloneApp_c::saveState(std::string& error) {
    Zelka_c& synth = *synth_;
    synth.onHostCall();
    void* data = nullptr;
    int size = 0;
    {
        Synth::HostCallLock_c lock(synth);
        size = synth.getChunk(&data, false);
    }
    // The chunk goes out with the synth's vendor version and program count, and writeBank() writes
    // it to statePath_.
    return StateFile_c::writeBank(statePath_, data, size, static_cast<std::uint32_t>(synth.getVendorVersion()),
                                  synth.config().numPrograms, error);
}

void StandaloneApp_c::shutDown() {
    if (!synth_) return;
    if (saveOnQuit_) {
        std::string error;
        // A failed save turns the exit status into a failure.
        if (!saveState(error)) {
            say("the state was not saved: " + error);
            exitStatus_ = kExitFailure;
        }
        saveOnQuit_ = false;
    }
    closePanel();
    if (jack_.isOpen() && started_) {
        const JackClient_c::Timing_c t = jack_.timing();
        const std::uint32_t rate = jack_.sampleRate();
        // Block length in microseconds: 256 frames at 48000 Hz gives 1000000 * 256 / 48000 = 5333
        // us. The 1000000ull keeps the product in 64 bits.
        const unsigned blockMicroseconds = rate > 0 ? static_cast<unsigned>(1000000ull * jack_.bufferSize() / rate) : 0u;
        std::printf("zelka: %llu blocks of %u frames rendered; the longest took %u us of the %u us a block lasts; "
                    "%u took longer; the server reported %u xruns\n",
                    static_cast<unsigned long long>(t.blocks), jack_.bufferSize(), t.longestMicroseconds,
                    blockMicroseconds,
                    t.late, jack_.xruns());
        std::fflush(stdout);
    }
    // No process callback after this; then nothing feeds the ring.
    jack_.stop();
    alsa_.close();
    {
        Synth::HostCallLock_c lock(*synth_);
        // suspend() comes before close(), under the lock, with audio already stopped.
        synth_->suspend();
        synth_->close();
    }
    // Resetting synth_ makes any later shutDown() return at once.
    synth_.reset();
}
