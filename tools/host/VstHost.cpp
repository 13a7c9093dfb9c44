/*
 * Routes a plug-in's calls to one VstHost_c, records them with CallRecorder_c and answers them
 * from HostConfig_c. The static callback picks the host in this order: the one loading on this
 * thread, then the one AEffect::user names if it is registered as live, then the most recently
 * created one. Thread-local state, set through enterAudioCall/leaveAudioCall and markHostThread,
 * tells answer whether a call came from an audio call, a host thread or elsewhere. fillTimeInfo
 * builds the transport record from the configured tempo and meter, or from a tempo map, and
 * advance moves its sample position after each block.
 */
#include "tools/host/VstHost.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "tools/host/TempoMap.h"

namespace {

// Set by beginLoading and cleared by endLoading around a plug-in's entry call.
thread_local VstHost_c* tLoadingHost = nullptr;
// A depth counter rather than a flag, so nested enter/leave pairs keep the thread marked until the
// outermost leave.
thread_local int tAudioDepth = 0;
thread_local bool tHostThread = false;  // one of the host's own threads
// The most recently created host; the fallback for a plug-in that calls back with no record at all.
std::atomic<VstHost_c*> gLatestHost{nullptr};
// Every live host, so that AEffect::user is only followed when it points at one of them.
constexpr int kMaxHosts = 64;
// A free slot holds null. Registration and removal use compare-exchange, so concurrent
// constructors and destructors each claim or clear at most one slot. A host beyond kMaxHosts is
// not registered, so isLiveHost rejects its address.
std::atomic<VstHost_c*> gLiveHosts[kMaxHosts];

void registerHost(VstHost_c* host) {
    for (auto& slot : gLiveHosts) {
        VstHost_c* empty = nullptr;
        if (slot.compare_exchange_strong(empty, host)) return;
    }
}

// Clears only the slot that still holds this host.
void unregisterHost(VstHost_c* host) {
    for (auto& slot : gLiveHosts) {
        VstHost_c* self = host;
        if (slot.compare_exchange_strong(self, nullptr)) return;
    }
}

// Compares addresses only, so a user value that is not a live host's address is never followed.
bool isLiveHost(const void* candidate) {
    if (candidate == nullptr) return false;
    for (const auto& slot : gLiveHosts) {
        if (slot.load() == candidate) return true;
    }
    return false;
}

constexpr int kHostStringSize = 64;  // vendor and product buffers a plug-in can rely on
constexpr vst::intptr kLanguageEnglish = 1;
constexpr vst::intptr kAutomationOff = 1;
constexpr vst::intptr kProcessLevelUser = 1;
constexpr vst::intptr kProcessLevelRealtime = 2;

// Copies at most size - 1 characters and terminates.
void copyBounded(char* destination, const std::string& source, std::size_t size) {
    if (destination == nullptr || size == 0) return;
    // For example, size 64 and a 70-character source copy 63 characters and put the terminator at
    // index 63.
    const std::size_t n = source.size() < size - 1 ? source.size() : size - 1;
    std::memcpy(destination, source.data(), n);
    destination[n] = '\0';
}

}  // namespace

// The newest host becomes the fallback for callbacks that name no host.
VstHost_c::VstHost_c() {
    registerHost(this);
    gLatestHost.store(this);
}

VstHost_c::~VstHost_c() {
    VstHost_c* self = this;
    // Clears the fallback only if it still points here, so destroying an older host leaves a newer
    // host in place.
    gLatestHost.compare_exchange_strong(self, nullptr);
    unregisterHost(this);
}

void VstHost_c::beginLoading(VstHost_c* host) { tLoadingHost = host; }
void VstHost_c::endLoading() { tLoadingHost = nullptr; }
void VstHost_c::enterAudioCall() { ++tAudioDepth; }
void VstHost_c::leaveAudioCall() { --tAudioDepth; }
bool VstHost_c::inAudioCall() { return tAudioDepth > 0; }
void VstHost_c::markHostThread() { tHostThread = true; }
bool VstHost_c::onHostThread() { return tHostThread; }

vst::intptr VstHost_c::callback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, vst::intptr value,
                                void* ptr, float opt) {
    // While an entry point runs, its record may not be finished (user may hold anything).
    VstHost_c* host = tLoadingHost;
    if (host == nullptr && effect != nullptr && isLiveHost(effect->user)) host = static_cast<VstHost_c*>(effect->user);
    if (host == nullptr) host = gLatestHost.load();
    // With no host at all, only the version query gets a nonzero answer (2400).
    if (host == nullptr) return opcode == vst::audioMasterVersion ? 2400 : 0;
    return host->answer(effect, opcode, index, value, ptr, opt);
}

vst::intptr VstHost_c::answer(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, vst::intptr value,
                              void* ptr, float opt) {
    // The call is recorded before it is answered, including opcodes that fall to the default 0.
    HostCall_c call;
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.opt = opt;
    call.fromAudioThread = inAudioCall();
    // A call counts as foreign when its thread neither marked itself as a host thread nor is
    // inside an audio call.
    call.fromForeignThread = !tHostThread && !call.fromAudioThread;
    // The canDo text is copied into the record's fixed buffer and cut at its size minus one, so
    // the record keeps no pointer into plug-in memory.
    if (opcode == vst::audioMasterCanDo && ptr != nullptr) {
        const char* text = static_cast<const char*>(ptr);
        const std::size_t n = strnlen(text, sizeof(call.text) - 1);
        std::memcpy(call.text, text, n);
        call.text[n] = '\0';
    }
    recorder_.record(call);

    switch (opcode) {
        case vst::audioMasterVersion:
            return config_.versionAnswer;
        case vst::audioMasterCurrentId:
            return effect != nullptr ? effect->uniqueID : 0;
        case vst::audioMasterAutomate:
        case vst::audioMasterIdle:
            return 0;
        case vst::audioMasterPinConnected:
            return pinConnected(index);
        case vst::audioMasterWantMidi:
            return 1;
        case vst::audioMasterGetTime:
            return fillTimeInfo(value);
        case vst::audioMasterProcessEvents:
            recorder_.recordEventsOut(static_cast<const vst::VstEvents*>(ptr));
            return 1;
        case vst::audioMasterSizeWindow:
            // With a listener set, its result decides the answer; without one, 1 is returned and
            // nothing is resized.
            if (SizeWindowListener_c* listener = sizeWindowListener_.load()) {
                return listener->sizeWindow(index, static_cast<int>(value)) ? 1 : 0;
            }
            return 1;
        case vst::audioMasterIOChanged:
        case vst::audioMasterUpdateDisplay:
        case vst::audioMasterBeginEdit:
        case vst::audioMasterEndEdit:
            return 1;
        case vst::audioMasterGetSampleRate:
            return static_cast<vst::intptr>(config_.sampleRate);
        case vst::audioMasterGetBlockSize:
            return config_.blockSize;
        case vst::audioMasterGetCurrentProcessLevel:
            // Between enterAudioCall and leaveAudioCall on this thread the plug-in is told
            // realtime level; anywhere else it is told user level.
            return inAudioCall() ? kProcessLevelRealtime : kProcessLevelUser;
        case vst::audioMasterGetAutomationState:
            return kAutomationOff;
        case vst::audioMasterGetVendorString:
            if (ptr == nullptr) return 0;
            copyBounded(static_cast<char*>(ptr), config_.vendorString, kHostStringSize);
            return 1;
        case vst::audioMasterGetProductString:
            if (ptr == nullptr) return 0;
            copyBounded(static_cast<char*>(ptr), config_.productString, kHostStringSize);
            return 1;
        case vst::audioMasterGetVendorVersion:
            return config_.vendorVersion;
        case vst::audioMasterCanDo:
            return canDo(static_cast<const char*>(ptr));
        case vst::audioMasterGetLanguage:
            return kLanguageEnglish;
        default:
            return 0;
    }
}

// Reads at most 256 bytes. The text must match an entry's full length and bytes; otherwise
// canDoDefault is returned.
vst::intptr VstHost_c::canDo(const char* text) const {
    if (text == nullptr) return 0;
    const std::size_t n = strnlen(text, 256);
    for (const auto& entry : config_.canDoAnswers) {
        if (entry.first.size() == n && std::memcmp(entry.first.data(), text, n) == 0) return entry.second;
    }
    return config_.canDoDefault;
}

// A negative connectedPins answers 0 for every pin. Otherwise pins below the count answer 0 and
// the rest answer 1: with 2, pin 1 gives 0 and pin 2 gives 1.
vst::intptr VstHost_c::pinConnected(vst::int32 pin) const {
    if (config_.connectedPins < 0) return 0;
    return pin < config_.connectedPins ? 0 : 1;
}

// The request mask is ignored, so any request gets the same fields. Zero or negative config values
// fall back to 44100 Hz, 120 bpm and 4/4.
vst::intptr VstHost_c::fillTimeInfo(vst::intptr /*requestMask*/) {
    if (!config_.timeInfoAvailable) return 0;
    const double rate = config_.sampleRate > 0.0 ? config_.sampleRate : 44100.0;
    const double tempo = config_.tempo > 0.0 ? config_.tempo : 120.0;
    const int numerator = config_.timeSigNumerator > 0 ? config_.timeSigNumerator : 4;
    const int denominator = config_.timeSigDenominator > 0 ? config_.timeSigDenominator : 4;

    vst::VstTimeInfo info{};
    info.samplePos = samplePosition_;
    info.sampleRate = rate;
    info.nanoSeconds = samplePosition_ / rate * 1e9;
    // For example, sample 88200 at 44100 Hz and 120 bpm gives 2 s × 120 / 60 = 4 quarters. In 3/4
    // a bar is 3 quarters, so the bar starts at 3.
    info.ppqPos = samplePosition_ / rate * tempo / 60.0;
    info.tempo = tempo;
    const double quartersPerBar = numerator * 4.0 / denominator;
    info.barStartPos = std::floor(info.ppqPos / quartersPerBar) * quartersPerBar;
    info.timeSigNumerator = numerator;
    info.timeSigDenominator = denominator;
    if (const TempoMap_c* map = tempoMap_.load(); map != nullptr) {
        // The song's own position: counts on correctly across tempo and meter changes.
        const SongPosition_c position = map->positionAt(samplePosition_ / rate);
        info.ppqPos = position.ppq;
        info.tempo = position.tempo;
        info.barStartPos = position.barStartPpq;
        info.timeSigNumerator = position.numerator;
        info.timeSigDenominator = position.denominator;
    }
    info.flags = vst::kVstNanosValid | vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid |
                 vst::kVstTimeSigValid;
    if (config_.transportPlaying) info.flags |= vst::kVstTransportPlaying;
    if (config_.transportRecording) info.flags |= vst::kVstTransportRecording;
    // The changed flag is set on the first report and whenever playing differs from the previous
    // report.
    if (!reportedTransport_ || lastPlaying_ != config_.transportPlaying) info.flags |= vst::kVstTransportChanged;
    reportedTransport_ = true;
    lastPlaying_ = config_.transportPlaying;
    // The record is kept in the host so the returned address stays valid after the call; the next
    // time query overwrites it.
    timeInfo_ = info;
    return reinterpret_cast<vst::intptr>(&timeInfo_);
}

void VstHost_c::advance(int frames) {
    // The position moves only while the configured transport plays; zero or negative frame counts
    // leave it unchanged.
    if (config_.transportPlaying && frames > 0) samplePosition_ += frames;
}
