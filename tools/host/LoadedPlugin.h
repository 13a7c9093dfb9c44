// One VST 2.4 plug-in instance, loaded as a host does it: dlopen (RTLD_LOCAL | RTLD_NOW), the entry
// point VSTPluginMain (else main) called with our host callback, the magic checked. Typed wrappers
// for the dispatcher opcodes we use, parameters, and processing with owned buffers and a
// preallocated MIDI list.
//
// Threads: loading, the dispatcher wrappers and prepareAudio are UI-thread calls; processReplacing,
// processEvents and sendMidi are audio-thread calls and allocate nothing.
#pragma once

#include <string>
#include <vector>

#include "tools/host/AudioBuffers.h"
#include "tools/host/MidiEventList.h"
#include "tools/host/StringReply.h"
#include "tools/host/VstHost.h"
#include "vst/Vst2.h"

enum class LoadStatus {
    Ok,
    FileMissing,    // no such file
    OpenFailed,     // dlopen refused it
    NoEntryPoint,   // neither VSTPluginMain nor main
    NullEffect,     // the entry point returned no record
    BadMagic,       // the record is not a VST 2 effect
    AlreadyLoaded,
};

const char* loadStatusText(LoadStatus status);

using PluginEntry = vst::AEffect* (*)(vst::HostCallback host);

class LoadedPlugin_c {
public:
    explicit LoadedPlugin_c(VstHost_c& host);
    ~LoadedPlugin_c();
    LoadedPlugin_c(const LoadedPlugin_c&) = delete;
    LoadedPlugin_c& operator=(const LoadedPlugin_c&) = delete;

    // UI thread. Loads the library and creates the instance; error() says what went wrong.
    LoadStatus load(const std::string& path);
    // The same with an entry point that is already in this process (a test's own fake plug-in).
    LoadStatus attach(PluginEntry entry);
    // Suspends and closes the instance if needed (effClose frees it) and unloads the library.
    void unload();

    bool loaded() const { return effect_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    vst::AEffect* effect() const { return effect_; }
    VstHost_c& host() { return host_; }

    // Raw dispatcher call (UI thread unless the opcode is an audio-thread one).
    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                         float opt = 0.0f);

    // Lifecycle (UI thread). setSampleRate and setBlockSize also tell our host.
    vst::intptr open();
    vst::intptr close();  // effClose: the plug-in frees its record; the instance is gone afterwards
    vst::intptr setSampleRate(float rate);
    vst::intptr setBlockSize(int frames);
    vst::intptr mainsChanged(bool on);
    vst::intptr resume() { return mainsChanged(true); }
    vst::intptr suspend() { return mainsChanged(false); }
    vst::intptr idle();
    vst::intptr editIdle();

    // Strings. The buffer handed over is zero-filled and larger than `size`.
    StringReply_c queryString(vst::int32 opcode, vst::int32 index, int size, vst::intptr value = 0);
    StringReply_c paramName(int index, int size = 64) { return queryString(vst::effGetParamName, index, size); }
    StringReply_c paramLabel(int index, int size = 64) { return queryString(vst::effGetParamLabel, index, size); }
    StringReply_c paramDisplay(int index, int size = 64) { return queryString(vst::effGetParamDisplay, index, size); }
    StringReply_c programName(int size = vst::kProgramNameSize) { return queryString(vst::effGetProgramName, 0, size); }
    StringReply_c programNameIndexed(int program, int category = -1, int size = 64) {
        return queryString(vst::effGetProgramNameIndexed, program, size, category);
    }
    StringReply_c effectName(int size = vst::kEffectNameSize) { return queryString(vst::effGetEffectName, 0, size); }
    StringReply_c vendorString(int size = vst::kVendorStringSize) { return queryString(vst::effGetVendorString, 0, size); }
    StringReply_c productString(int size = vst::kProductStringSize) {
        return queryString(vst::effGetProductString, 0, size);
    }

    // Simple queries.
    vst::intptr vendorVersion() { return dispatch(vst::effGetVendorVersion); }
    vst::intptr vstVersion() { return dispatch(vst::effGetVstVersion); }
    vst::intptr category() { return dispatch(vst::effGetPlugCategory); }
    vst::intptr canDo(const char* text) { return dispatch(vst::effCanDo, 0, 0, const_cast<char*>(text)); }
    vst::intptr setProgram(int program) { return dispatch(vst::effSetProgram, 0, program); }
    vst::intptr getProgram() { return dispatch(vst::effGetProgram); }
    // effSetProgram, then effIdle until effGetProgram answers `program` (a plug-in may apply a program
    // change on its idle side, or on a thread of its own: after the first idle calls there is a short
    // pause between them). False when it does not within `maxIdles` idle calls.
    static constexpr int kProgramIdles = 200;
    bool selectProgram(int program, int maxIdles = kProgramIdles);
    vst::intptr setProgramName(const char* name) { return dispatch(vst::effSetProgramName, 0, 0, const_cast<char*>(name)); }
    vst::intptr outputProperties(int index, vst::VstPinProperties& properties);
    vst::intptr inputProperties(int index, vst::VstPinProperties& properties);

    // State. getChunk copies the plug-in's data; setChunk hands over a copy.
    std::vector<unsigned char> getChunk(bool preset, vst::intptr* result = nullptr);
    vst::intptr setChunk(const std::vector<unsigned char>& data, bool preset);

    // Editor. editGetRect copies the plug-in's rectangle (false when it gives none).
    bool editGetRect(vst::ERect& rect, vst::intptr* result = nullptr);
    vst::intptr editOpen(void* parentWindow, vst::intptr display = 0);
    vst::intptr editClose();

    // Parameters (any thread, as hosts do).
    void setParameter(int index, float value);
    float getParameter(int index);

    // Audio. prepareAudio allocates owned buffers for blocks of up to maxFrames (UI thread).
    void prepareAudio(int maxFrames);
    AudioBuffers_c& inputs() { return inputs_; }
    AudioBuffers_c& outputs() { return outputs_; }
    MidiEventList_c& midi() { return midi_; }

    // Audio thread. processReplacing with the owned buffers (false if frames > maxFrames or no record);
    // the other form passes the caller's arrays as they are. Both advance our transport.
    bool processReplacing(int frames);
    void processReplacing(float** inputs, float** outputs, int frames);
    vst::intptr processEvents(vst::VstEvents* events);
    // Sends the pending MIDI list with effProcessEvents (also when empty, as Ardour does) and clears it.
    vst::intptr sendMidi();

private:
    LoadStatus createInstance(PluginEntry entry);
    // A pin's properties (effGetOutputProperties or effGetInputProperties), its texts terminated.
    vst::intptr pinProperties(vst::int32 opcode, int index, vst::VstPinProperties& properties);
    void releaseLibrary();

    VstHost_c& host_;
    void* library_ = nullptr;
    vst::AEffect* effect_ = nullptr;
    std::string path_;
    std::string error_;
    bool resumed_ = false;
    AudioBuffers_c inputs_;
    AudioBuffers_c outputs_;
    MidiEventList_c midi_{1024};
};
