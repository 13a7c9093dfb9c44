/*
 * Binds a tag to a parameter entry and carries changes both ways. registerEntry reads the entry's
 * range, default and curve. attach hands the control to the page, makes this record its listener
 * and fills it. refresh copies the synth's value and text into the control. valueChanged sends a
 * step, a text or a value to the synth, depending on the kind and the control's request.
 */
#include "editor/Edit.h"

#include <cmath>

#include "editor/CControlPl.h"
#include "editor/CModulFramePl.h"
#include "editor/EditorSynth.h"

void Edit::registerEntry(int tag, int entry, EditorSynth_c* synth, gui::CViewContainer* page) {
    tag_ = tag;
    entry_ = entry;
    synth_ = synth;
    page_ = page;
    // Each field is reset first, so re-registering leaves nothing of an earlier binding. Without a
    // synth or an entry, the range, default and curve stay 0.
    kind_ = kNoControl;
    control_ = nullptr;
    minimum_ = maximum_ = default_ = 0;
    curve_ = 0.f;
    if (synth_ != nullptr && entry_ >= 0) {
        const EditorSynth_c::EntryDescription_c d = synth_->describeEntry(entry_);
        minimum_ = d.minimum;
        maximum_ = d.maximum;
        default_ = d.defaultValue;
        curve_ = d.curve;
    }
}

CControlPl* Edit::attach(std::unique_ptr<CControlPl> control, int kind) {
    // Returning here drops the unique_ptr, which destroys the control.
    if (!control || page_ == nullptr) return nullptr;
    control->setListener(this);
    control->setDefaultValue(defaultPosition(minimum_, maximum_, default_, curve_));
    control_ = CModulFramePl::addTo(*page_, std::move(control));
    // The kind is set before refresh, because refresh does nothing for kNoControl.
    kind_ = kind;
    refresh();
    return control_;
}

void Edit::detach() { control_ = nullptr; }

// Replacing the whole record restores tag and entry -1 and kind kFree, so inUse becomes false.
void Edit::reset() { *this = Edit(); }

void Edit::refresh() {
    if (kind_ == kNoControl || control_ == nullptr) return;
    float x = 0.f;
    std::string text = kNoEntryText;
    if (entry_ >= 0 && synth_ != nullptr) {
        x = synth_->getParameterValue(entry_);
        text = synth_->getParameterText(entry_);
        // The text is cut to 319 characters.
        if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
    }
    control_->setValue(x);
    control_->setText(text);
}

void Edit::valueChanged(gui::CControl* control) {
    if (control == nullptr || synth_ == nullptr || entry_ < 0) return;
    const auto* pl = dynamic_cast<const CControlPl*>(control);
    const bool stepUp = pl != nullptr && pl->wantsStepUp();
    const bool stepDown = pl != nullptr && pl->wantsStepDown();
    // Steps are honoured only for depth and other controls; a radio group always sends its value.
    if ((kind_ == kDepth || kind_ == kOther) && (stepUp || stepDown)) {
        synth_->nudgeParameter(entry_, stepUp ? 1 : -1);
    } else if (kind_ == kOther && pl != nullptr && pl->carriesText()) {
        synth_->setParameterFromText(entry_, pl->getText().c_str());
    } else if (kind_ == kRadio || kind_ == kDepth || kind_ == kOther) {
        float x = control->getValue();  // the layer keeps it within 0..1
        // !(x >= 0) also catches NaN, which becomes 0.
        if (!(x >= 0.f)) x = 0.f;
        if (x > 1.f) x = 1.f;
        synth_->setParameterAutomated(entry_, x);
    }
    // Once the checks pass, the control is marked for redraw whichever branch ran.
    control->updateDirty();
}

void Edit::controlTouched(gui::CControl*) {
    if (synth_ != nullptr && entry_ >= 0) synth_->notifyControllerAssignment(entry_);
}

float Edit::defaultPosition(int min, int max, int def, float curve) {
    // An empty or inverted range gives the middle position, 0.5.
    const float x = max > min ? static_cast<float>(def - min) / static_cast<float>(max - min) : 0.5f;
    if (std::fabs(curve) <= 0.01f) return x;
    // The ends stay fixed (x = 0 gives 0, x = 1 gives 1). With k = 1 and x = 0.5 the result is
    // ln(1.859) ≈ 0.620.
    return std::log((std::exp(curve) - 1.f) * x + 1.f) / curve;
}
