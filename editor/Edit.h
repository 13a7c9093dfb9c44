// The record that binds one editor tag to one parameter entry: it sends the changes of its control
// to the synth (a value, a step or a text) and refreshes the control from the synth. One per tag;
// it outlives the controls (the editor clears its control at every close). UI thread.
#pragma once

#include <memory>
#include <string>

#include "editor/CControlListenerPl.h"

class CControlPl;
class EditorSynth_c;

namespace gui {
class CViewContainer;
}

class Edit : public CControlListenerPl {
public:
    // What the record drives.
    enum Kind : int {
        kFree = 0,
        kNoControl = 1,   // registered without a control
        kRadio = 6,       // radio group
        kDepth = 10,      // modulation-depth display
        kOther = 13,      // any other control
    };
    // The text of an entry of -1.
    static constexpr const char* kNoEntryText = "- - -";
    // Texts are kept to this many characters.
    static constexpr std::size_t kMaxTextLength = 319;

    // Binds the tag to an entry of the synth: reads the entry's range, default and curve. The record
    // has no control yet (kind 1).
    void registerEntry(int tag, int entry, EditorSynth_c* synth, gui::CViewContainer* page);
    // Adds the control to the page (the page owns it), makes this record its listener, sets its
    // default value to the default position and refreshes it from the synth. Returns the control;
    // null (the control is destroyed) when the record has no page.
    CControlPl* attach(std::unique_ptr<CControlPl> control, int kind);
    template <class T>
    T* attach(std::unique_ptr<T> control, int kind) {
        return static_cast<T*>(attach(std::unique_ptr<CControlPl>(std::move(control)), kind));
    }
    // At editor close: forgets the control (its page destroys it).
    void detach();
    // Back to a free record.
    void reset();
    // Refreshes the control from the synth: value and display text ("- - -" for entry -1).
    void refresh();

    bool inUse() const { return kind_ != kFree || entry_ >= 0; }
    int tag() const { return tag_; }
    int entry() const { return entry_; }
    int kind() const { return kind_; }
    CControlPl* control() const { return control_; }
    gui::CViewContainer* page() const { return page_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int defaultValue() const { return default_; }
    float curve() const { return curve_; }

    // The control's value changed: a step, a text or a value goes to the synth.
    void valueChanged(gui::CControl* control) override;
    // The control was touched: the controller assignment may learn the entry.
    void controlTouched(gui::CControl* control) override;

    // The control position of a default: x = (def - min) / (max - min) (0.5 for an empty range),
    // bent by the curve k as ln((e^k - 1) x + 1) / k when |k| > 0.01.
    static float defaultPosition(int min, int max, int def, float curve);

private:
    int tag_ = -1;
    int entry_ = -1;
    int kind_ = kFree;
    int minimum_ = 0;
    int maximum_ = 0;
    int default_ = 0;
    float curve_ = 0.f;
    CControlPl* control_ = nullptr;  // owned by the page
    gui::CViewContainer* page_ = nullptr;
    EditorSynth_c* synth_ = nullptr;
};
