// The generic synth: the host boundary, the processing cycle, the idle mechanism and the command queues.
// Zelka_c adds the instrument's own modules and parameter table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "editor/EditorBase.h"
#include "engine/SynthCore.h"
#include "platform/Lock.h"
#include "platform/Timer.h"
#include "shell/AudioEffectX.h"
#include "shell/CmdBuffer.h"
#include "settings/SysGlo.h"
#include "shell/SynthConfig.h"

class Synth : public AudioEffectX, public SynthCore_c {
public:
    static constexpr int kHostTextSize = 320;
    static constexpr int kMaxOutputs = 64;
    static constexpr int kPatternSize = 256;
    static constexpr vst::int32 kUniqueId = vst::fourCC('K', 'r', 'Z', 'f');

    Synth(vst::HostCallback host, const SynthConfig_c& config);
    ~Synth() override;

    // Host entries (see AudioEffectX for the threads).
    vst::intptr dispatcher(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt) override;
    void processReplacing(float** inputs, float** outputs, vst::int32 sampleFrames) override;
    void process(float** inputs, float** outputs, vst::int32 sampleFrames) override;
    void setParameter(vst::int32 index, float value) override;
    float getParameter(vst::int32 index) override;

    // Lifecycle. UI thread.
    void open();
    void close();
    void resume();
    void suspend();
    void setSampleRate(float rate);
    void setBlockSize(int size);

    // Operations other parts use.
    int getHostId() const { return hostId_; }
    int getHostVersion() const { return hostVendorVersion_; }
    const char* getHostProduct() const { return hostProduct_; }
    int getMaxBlockSize() const { return maxBlockSize_; }
    float getSampleRate() const { return sampleRate_; }
    const SynthConfig_c& config() const { return config_; }
    bool isOpened() const { return opened_; }
    std::uint32_t getSamplesProcessed() const { return samplesProcessed_.load(std::memory_order_relaxed); }
    int getVendorVersion() const;
    bool canDo(const char* text) const;  // exact match of the accepted strings
    void identifyHost();
    void updateRunState();
    void refreshHostDisplay();

    // The idle drain: UI thread (or the idle timer), inside the idle lock.
    void processIdleCommands();
    // Any thread.
    bool queueIdleCommand(std::uint8_t code, int a, int b, void* text, void* text2, int mode) override;
    bool queueAudioCommand(std::uint8_t code, int a, int b, void* text, void* text2, int mode) override;
    bool isRenderEnabled() const override { return renderEnabled_.load(); }
    // Every instrument's all-notes-off, every sounding voice released, the note table cleared and
    // waiting editor notes dropped. UI thread with rendering blocked, or audio thread.
    void stopAllNotes() override;
    // System reset (0xFF) stops every note. Audio thread.
    void handleSystemMessage(const std::uint8_t* bytes) override;
    SysGlo_c& systemSettings() { return sysGlo_; }
    CmdBuffer_c& audioQueue() { return audioCommandQueue_; }
    CmdBuffer_c& idleQueue() { return idleCommandQueue_; }
    bool isIdleTimerRunning() const { return idleTimer_.isRunning() && idleTimerArmed_.load(); }

    // The shared anti-denormal block: 256 floats alternating -1e-7, +1e-7.
    static const float* denormalPattern();

protected:
    // Seams the instrument fills in. Threads as named.
    virtual bool openInstrument() { return true; }                   // UI thread, end of open
    virtual void releaseInstrument() {}                              // UI thread, close
    virtual void renderInstruments(int) {}                           // audio thread
    virtual void bindOutputBuffers() {}                              // audio thread
    virtual void onTransportStarted() {}                             // audio thread
    virtual void onTransportStopped() {}                             // audio thread
    virtual void loadSystemSettings();                               // UI thread
    virtual void loadFactoryBank() { factoryBankScanned_ = true; }   // UI thread
    virtual void onBlockSizeChanged(int) {}                          // UI thread
    // Routes one MIDI message to the instruments listening on its channel. Audio thread.
    virtual void dispatchMidiMessage(int offset, const std::uint8_t* bytes);
    bool channelMatches(int channel, int instrument);
    virtual void executeAudioCommand(const Command_c& command);      // audio thread
    virtual void executeIdleCommand(const Command_c& command);       // UI thread
    virtual void getParameterName(int, char* text, int size);
    virtual void getParameterLabel(int, char* text, int size);
    virtual void getParameterDisplay(int, char* text, int size);
    virtual void setParameterValue(int, float) {}
    virtual float getParameterValue(int) { return 0.0f; }
    virtual int getChunk(void** data, bool isPreset);
    virtual int setChunk(void* data, int size, bool isPreset);
    virtual void setProgramName(const char*) {}
    virtual bool getProgramNameIndexed(int category, int index, char* text);
    virtual int getCurrentProgram() const { return 0; }

    void configureIo(int stereo, int mono, int inputs);
    float* boundOutput(int channel) const { return channel >= 0 && channel < kMaxOutputs ? outputPointers_[channel] : nullptr; }
    void configureOutputs();
    void stopIdleTimer();    // before the modules go: the timer's call-back reaches them
    bool blockRendering();   // UI thread: keeps the audio thread out; true once it is out
    void unblockRendering(); // UI thread

    bool factoryBankScanned_ = false;
    std::unique_ptr<EditorBase_c> editor_;

private:
    void clearOutputs(float** outputs, int frames);
    void prepareOutputs(float** outputs);
    void renderBlock(float** outputs, int frames);
    void readHostTime();
    void idleWatchdog();
    bool getOutputProperties(int index, vst::VstPinProperties* properties) const;
    static void onIdleTimer(void* user, unsigned slot, std::uintptr_t id, std::uint32_t timeMs);

    const SynthConfig_c config_;
    SysGlo_c sysGlo_;
    ParaSet_c* sysGloSet_ = nullptr;  // owned by sysGlo_

    // Lifecycle state. UI thread unless marked.
    bool constructed_ = false;  // false when the configuration is inconsistent: never opens
    bool opened_ = false;
    int openInProgress_ = 0;
    bool resumed_ = false;
    bool sampleRateValid_ = false;
    bool everHadSampleRate_ = false;
    std::atomic<bool> outputsConfigured_{false};  // audio and UI thread
    float sampleRate_ = 44100.0f;
    float invSampleRate_ = 1.0f / 44100.0f;
    int maxBlockSize_ = 1024;
    bool libraryFolderKnown_ = false;
    bool settingsRegistered_ = false;

    // The render handshake. The audio side raises audioCallDepth_ before it tests renderEnabled_ or
    // renderBlocked_; the setup side lowers renderEnabled_ and raises renderBlocked_ before it reads
    // audioCallDepth_. All four are sequentially consistent, so at least one side sees the other: the
    // setup side never touches voices or modules while a render step or processEvents runs.
    std::atomic<int> apiCallDepth_{0};
    std::atomic<int> audioCallDepth_{0};
    std::atomic<bool> inAudioCall_{false};
    std::atomic<bool> renderBlocked_{false};
    std::atomic<bool> renderEnabled_{false};

    std::atomic<std::uint32_t> samplesProcessed_{0};  // written by the audio thread
    std::atomic<std::uint32_t> lastIdleTime_{0};      // written inside the idle lock
    bool idleSourceAvailable_ = false;

    // Host identity.
    int hostId_ = 20;
    int hostVendorVersion_ = 0;
    char hostProduct_[kHostTextSize] = {};
    char hostVendor_[kHostTextSize] = {};

    // Outputs: audio thread after configuration.
    int stereoCount_ = 1;
    int monoCount_ = 0;
    float* outputPointers_[kMaxOutputs] = {};

    // Host time: audio thread.
    double lastTempo_ = -1.0;
    double invTempo_ = 0.0;
    bool lastPlaying_ = false;

    CmdBuffer_c audioCommandQueue_;
    CmdBuffer_c idleCommandQueue_;

    // Serialises the idle timer's work with the host's calls on the UI thread.
    Lock_c apiLock_;
    // Two idle sources never drain the idle queue at once.
    Lock_c idleLock_;
    Timer_c idleTimer_;
    // The audio thread cannot start a thread, so the timer is started (idle) at open and armed by the
    // watchdog; it only works while armed.
    std::atomic<bool> idleTimerArmed_{false};
};
