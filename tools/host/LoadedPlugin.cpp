/*
 * Loads and drives one VST 2 plug-in instance. load resolves the library and its entry point, and
 * createInstance calls the entry point, checks the magic and stores the record. From then on every
 * opcode goes through dispatch, which answers 0 when there is no record, so the wrappers are
 * harmless before load and after close. effect_, library_ and resumed_ hold the lifecycle state:
 * unload suspends a resumed instance, closes it and then releases the library. Audio calls are
 * bracketed by VstHost_c's enter and leave calls, processing advances the host transport, and
 * string queries use oversized zeroed buffers so overruns can be measured.
 */
#include "tools/host/LoadedPlugin.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// An overrun of up to this many bytes lands in owned zeroed memory and shows up in
// StringReply_c::written.
constexpr int kStringSlack = 1024;                 // extra zeroed bytes behind every string buffer
// 256 MiB.
constexpr vst::intptr kMaxChunkBytes = 256 << 20;  // larger answers are treated as nonsense

// Converts a symbol address into the entry point's type.
PluginEntry toEntry(void* symbol) {
    // memcpy moves the address into a function pointer without casting between object and function
    // pointer types; the static_assert makes sure the sizes match.
    PluginEntry entry = nullptr;
    static_assert(sizeof(entry) == sizeof(symbol), "function and data pointers have the same size");
    std::memcpy(&entry, &symbol, sizeof(entry));
    return entry;
}

}  // namespace

const char* loadStatusText(LoadStatus status) {
    switch (status) {
        case LoadStatus::Ok: return "loaded";
        case LoadStatus::FileMissing: return "file not found";
        case LoadStatus::OpenFailed: return "the library could not be loaded";
        case LoadStatus::NoEntryPoint: return "the library has no VST entry point (VSTPluginMain or main)";
        case LoadStatus::NullEffect: return "the entry point returned no effect (null AEffect)";
        case LoadStatus::BadMagic: return "the entry point returned a record without the VST magic";
        case LoadStatus::AlreadyLoaded: return "a plug-in is already loaded";
    }
    // Reached only for a value outside the enumerators.
    return "unknown load status";
}

LoadedPlugin_c::LoadedPlugin_c(VstHost_c& host) : host_(host) {}

LoadedPlugin_c::~LoadedPlugin_c() { unload(); }

LoadStatus LoadedPlugin_c::load(const std::string& path) {
    // One instance per object; error_ is set and nothing else changes.
    if (effect_ != nullptr || library_ != nullptr) {
        error_ = loadStatusText(LoadStatus::AlreadyLoaded);
        return LoadStatus::AlreadyLoaded;
    }
    path_ = path;
    struct stat info {};
    // stat is used only for paths containing '/'; a bare name is left to dlopen's own search, and
    // an empty path counts as missing.
    if (path.empty() || (path.find('/') != std::string::npos && ::stat(path.c_str(), &info) != 0)) {
        error_ = std::string(loadStatusText(LoadStatus::FileMissing)) + ": " + path;
        return LoadStatus::FileMissing;
    }
    // Clears any earlier error so the message read after a failed dlopen belongs to this call.
    dlerror();
    // RTLD_NOW resolves every symbol here, so missing symbols fail now rather than during a later
    // call; RTLD_LOCAL keeps them out of the global namespace.
    library_ = dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW);
    if (library_ == nullptr) {
        const char* why = dlerror();
        error_ = std::string(loadStatusText(LoadStatus::OpenFailed)) + ": " + (why != nullptr ? why : path);
        return LoadStatus::OpenFailed;
    }
    void* symbol = dlsym(library_, "VSTPluginMain");
    if (symbol == nullptr) symbol = dlsym(library_, "main");
    if (symbol == nullptr) {
        error_ = std::string(loadStatusText(LoadStatus::NoEntryPoint)) + ": " + path;
        releaseLibrary();
        return LoadStatus::NoEntryPoint;
    }
    const LoadStatus status = createInstance(toEntry(symbol));
    if (status != LoadStatus::Ok) {
        // createInstance has already set error_ to the status text; the path is appended.
        error_ += ": " + path;
        // A record without the magic may still be in use by the library; keep the library mapped then.
        if (status == LoadStatus::BadMagic) {
            // The handle is dropped without dlclose, so the library stays mapped for the rest of
            // the process.
            library_ = nullptr;
        } else {
            releaseLibrary();
        }
    }
    return status;
}

LoadStatus LoadedPlugin_c::attach(PluginEntry entry) {
    if (effect_ != nullptr || library_ != nullptr) {
        error_ = loadStatusText(LoadStatus::AlreadyLoaded);
        return LoadStatus::AlreadyLoaded;
    }
    // path_ is set even when the entry turns out to be null.
    path_ = "(in-process)";
    if (entry == nullptr) {
        error_ = loadStatusText(LoadStatus::NoEntryPoint);
        return LoadStatus::NoEntryPoint;
    }
    return createInstance(entry);
}

LoadStatus LoadedPlugin_c::createInstance(PluginEntry entry) {
    // beginLoading and endLoading span exactly the entry call, the time before effect->user is set
    // below.
    VstHost_c::markHostThread();
    VstHost_c::beginLoading(&host_);
    vst::AEffect* effect = entry(&VstHost_c::callback);
    VstHost_c::endLoading();
    if (effect == nullptr) {
        error_ = loadStatusText(LoadStatus::NullEffect);
        return LoadStatus::NullEffect;
    }
    if (effect->magic != vst::kEffectMagic) {
        error_ = loadStatusText(LoadStatus::BadMagic);
        return LoadStatus::BadMagic;
    }
    effect->user = &host_;
    effect_ = effect;
    // A freshly created instance is never resumed.
    resumed_ = false;
    error_.clear();
    return LoadStatus::Ok;
}

void LoadedPlugin_c::unload() {
    if (effect_ != nullptr) {
        // A resumed instance is suspended before effClose; the pointer is dropped afterwards
        // because effClose frees the record.
        if (resumed_) mainsChanged(false);
        dispatch(vst::effClose);
        effect_ = nullptr;
        resumed_ = false;
    }
    // Runs even without a record, so a library kept after a failed creation is also released.
    releaseLibrary();
}

void LoadedPlugin_c::releaseLibrary() {
    if (library_ != nullptr) dlclose(library_);
    library_ = nullptr;
}

vst::intptr LoadedPlugin_c::dispatch(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt) {
    // The 0 answer makes every wrapper a no-op on an unloaded instance.
    if (effect_ == nullptr || effect_->dispatcher == nullptr) return 0;
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

vst::intptr LoadedPlugin_c::open() {
    return dispatch(vst::effOpen);
}

// Unlike unload, this leaves the library loaded.
vst::intptr LoadedPlugin_c::close() {
    if (effect_ == nullptr) return 0;
    const vst::intptr result = dispatch(vst::effClose);
    effect_ = nullptr;
    resumed_ = false;
    return result;
}

vst::intptr LoadedPlugin_c::setSampleRate(float rate) {
    // The host's config is updated even when no record is loaded.
    host_.config().sampleRate = rate;
    return dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
}

vst::intptr LoadedPlugin_c::setBlockSize(int frames) {
    host_.config().blockSize = frames;
    return dispatch(vst::effSetBlockSize, 0, frames);
}

vst::intptr LoadedPlugin_c::mainsChanged(bool on) {
    // Recorded whatever the plug-in answers, because unload relies on it to decide whether to
    // suspend.
    resumed_ = on;
    return dispatch(vst::effMainsChanged, 0, on ? 1 : 0);
}

vst::intptr LoadedPlugin_c::idle() { return dispatch(vst::effIdle); }
vst::intptr LoadedPlugin_c::editIdle() { return dispatch(vst::effEditIdle); }

// The first three idle calls run back to back, and each later one is followed by a 5 ms pause.
// With 200 calls that adds up to 197 pauses, about 1 s on top of the plug-in's own time.
bool LoadedPlugin_c::selectProgram(int program, int maxIdles) {
    setProgram(program);
    for (int i = 0; i < maxIdles; ++i) {
        idle();
        if (getProgram() == program) return true;
        if (i >= 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

StringReply_c LoadedPlugin_c::queryString(vst::int32 opcode, vst::int32 index, int size, vst::intptr value) {
    StringReply_c reply;
    // At least 1, so asked - 1 below is never negative.
    reply.asked = std::max(size, 1);
    std::vector<char> buffer(static_cast<std::size_t>(reply.asked) + kStringSlack, '\0');
    reply.result = dispatch(opcode, index, value, buffer.data());
    // Scans from the end for the last non-zero byte, so written is its index plus one, or 0 when
    // nothing was written. Example: 70 characters and a NUL in a 64-byte request give 70.
    for (std::size_t i = buffer.size(); i > 0; --i) {
        if (buffer[i - 1] != '\0') {
            reply.written = static_cast<int>(i);
            break;
        }
    }
    // The text stops at the first NUL and never takes more than asked - 1 bytes, even after an
    // overrun.
    reply.text.assign(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(reply.asked - 1)));
    return reply;
}

vst::intptr LoadedPlugin_c::pinProperties(vst::int32 opcode, int index, vst::VstPinProperties& properties) {
    // Zeroed first, then both labels are forced to end in NUL whatever the plug-in wrote.
    properties = vst::VstPinProperties{};
    const vst::intptr result = dispatch(opcode, index, 0, &properties);
    properties.label[sizeof(properties.label) - 1] = '\0';
    properties.shortLabel[sizeof(properties.shortLabel) - 1] = '\0';
    return result;
}

vst::intptr LoadedPlugin_c::outputProperties(int index, vst::VstPinProperties& properties) {
    return pinProperties(vst::effGetOutputProperties, index, properties);
}

vst::intptr LoadedPlugin_c::inputProperties(int index, vst::VstPinProperties& properties) {
    return pinProperties(vst::effGetInputProperties, index, properties);
}

std::vector<unsigned char> LoadedPlugin_c::getChunk(bool preset, vst::intptr* result) {
    void* data = nullptr;
    // The plug-in sets data to its own buffer and returns the size; index 1 asks for the current
    // program only.
    const vst::intptr size = dispatch(vst::effGetChunk, preset ? 1 : 0, 0, &data);
    if (result != nullptr) *result = size;
    std::vector<unsigned char> copy;
    // Copied only for a set pointer and a size of 1..kMaxChunkBytes; otherwise the result is
    // empty, while *result still gets the raw answer.
    if (data != nullptr && size > 0 && size <= kMaxChunkBytes) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        copy.assign(bytes, bytes + size);
    }
    return copy;
}

vst::intptr LoadedPlugin_c::setChunk(const std::vector<unsigned char>& data, bool preset) {
    // The plug-in receives a buffer that lives only until this call returns, and a null pointer
    // when the data is empty.
    std::vector<unsigned char> copy(data);
    return dispatch(vst::effSetChunk, preset ? 1 : 0, static_cast<vst::intptr>(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

bool LoadedPlugin_c::editGetRect(vst::ERect& rect, vst::intptr* result) {
    vst::ERect* answer = nullptr;
    // The plug-in points answer at its own rectangle, which is copied out by value.
    const vst::intptr r = dispatch(vst::effEditGetRect, 0, 0, &answer);
    if (result != nullptr) *result = r;
    if (answer == nullptr) return false;
    rect = *answer;
    return true;
}

vst::intptr LoadedPlugin_c::editOpen(void* parentWindow, vst::intptr display) {
    // The display goes in value and the parent window in ptr.
    return dispatch(vst::effEditOpen, 0, display, parentWindow);
}

vst::intptr LoadedPlugin_c::editClose() { return dispatch(vst::effEditClose); }

void LoadedPlugin_c::setParameter(int index, float value) {
    if (effect_ != nullptr && effect_->setParameter != nullptr) effect_->setParameter(effect_, index, value);
}

float LoadedPlugin_c::getParameter(int index) {
    if (effect_ == nullptr || effect_->getParameter == nullptr) return 0.0f;
    return effect_->getParameter(effect_, index);
}

void LoadedPlugin_c::prepareAudio(int maxFrames) {
    // Pin counts come from the record, or 0 when nothing is loaded.
    const int ins = effect_ != nullptr ? effect_->numInputs : 0;
    const int outs = effect_ != nullptr ? effect_->numOutputs : 0;
    // At least a stereo pair each way, so a plug-in that miscounts its pins still finds memory.
    inputs_.allocate(std::clamp(ins, 2, 64), maxFrames);
    outputs_.allocate(std::clamp(outs, 2, 64), maxFrames);
}

bool LoadedPlugin_c::processReplacing(int frames) {
    if (effect_ == nullptr || frames > outputs_.frames()) return false;
    processReplacing(inputs_.pointers(), outputs_.pointers(), frames);
    return true;
}

void LoadedPlugin_c::processReplacing(float** inputs, float** outputs, int frames) {
    if (effect_ == nullptr || effect_->processReplacing == nullptr) return;
    // The bracket covers only the plug-in's call; the transport then advances by frames, which is
    // skipped when there is no processReplacing.
    VstHost_c::enterAudioCall();
    effect_->processReplacing(effect_, inputs, outputs, frames);
    VstHost_c::leaveAudioCall();
    host_.advance(frames);
}

vst::intptr LoadedPlugin_c::processEvents(vst::VstEvents* events) {
    VstHost_c::enterAudioCall();
    // Bracketed as an audio call even when dispatch finds no record and answers 0.
    const vst::intptr result = dispatch(vst::effProcessEvents, 0, 0, events);
    VstHost_c::leaveAudioCall();
    return result;
}

vst::intptr LoadedPlugin_c::sendMidi() {
    const vst::intptr result = processEvents(midi_.list());
    // Cleared whatever the answer, so each event is sent only once.
    midi_.clear();
    return result;
}
