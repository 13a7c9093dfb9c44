// Test helper: a synth of ours behind the VST 2.4 adapter in this process, as the plug-in's entry
// builds it, so that tests drive it through the AEffect record like a host and reach into the synth.
// effClose through the record deletes the adapter; use close() for that.
#pragma once

#include <memory>
#include <utility>

#include "formats/vst2/Vst2Plugin.h"

template <class SynthT>
class VstSynth {
public:
    template <class... Args>
    explicit VstSynth(vst::HostCallback host, Args&&... args) {
        auto synth = std::make_unique<SynthT>(std::forward<Args>(args)...);
        synth_ = synth.get();
        plugin_ = new Vst2Plugin_c(host, std::move(synth));
    }
    ~VstSynth() { delete plugin_; }
    VstSynth(const VstSynth&) = delete;
    VstSynth& operator=(const VstSynth&) = delete;

    vst::AEffect* getAeffect() { return plugin_->getAeffect(); }
    SynthT& synth() { return *synth_; }
    SynthT* operator->() { return synth_; }
    // effClose, as a host closes the instance (the adapter and the synth are gone afterwards).
    void close() {
        if (plugin_ == nullptr) return;
        vst::AEffect* e = plugin_->getAeffect();
        plugin_ = nullptr;
        synth_ = nullptr;
        e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    }

private:
    Vst2Plugin_c* plugin_ = nullptr;
    SynthT* synth_ = nullptr;
};
