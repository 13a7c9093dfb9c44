// Controls: views with a tag and a value (0..1) that tell a listener when the user changes the
// value, and tell the frame when a gesture begins and ends (the host's begin / end of edit).
// UI thread.
#pragma once

#include <cstdint>

#include "editor/gui/CView.h"

namespace gui {

class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    // The user changed the control's value (CControl::valueChanged).
    virtual void valueChanged(CControl* control) = 0;
    // The user touched the control (a click, before any change): controller learn uses this.
    virtual void controlTouched(CControl*) {}
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, int tag = -1);
    ~CControl() override;

    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    CControlListener* getListener() const { return listener_; }
    void setListener(CControlListener* listener) { listener_ = listener; }

    float getMin() const { return 0.f; }
    float getMax() const { return 1.f; }
    float getValue() const { return value_; }
    // Sets the value (clamped to 0..1) without telling the listener; the control is redrawn
    // only when its drawn state changes (drawnState).
    virtual void setValue(float value);
    float getDefaultValue() const { return default_; }
    void setDefaultValue(float value);

    // Tells the listener that the value changed.
    void valueChanged();
    // Tells the listener that the control was touched.
    void touched();
    // A gesture on this control's tag begins / ends; goes through the frame to its listener.
    // A control removed in the middle of a gesture ends it.
    void beginEdit();
    void endEdit();
    bool isEditing() const { return editing_; }

    // Needs a redraw. setDirty(true) marks the area at once; setDirty(false) forgets the mark.
    void setDirty(bool dirty = true);
    bool isDirty() const { return dirty_; }
    // Marks the control dirty if its drawn state differs from the one last painted.
    void updateDirty();

    void removed(CViewContainer* parent) override;

protected:
    // What the picture depends on: the value unless a control says otherwise (a knob strip
    // returns its frame index, a display its text's hash ...).
    virtual std::uint64_t drawnState() const;
    void afterPaint() override;

private:
    CControlListener* listener_;
    int tag_;
    float value_ = 0.f;
    float default_ = 0.5f;
    bool editing_ = false;
    bool dirty_ = false;
    bool painted_ = false;
    std::uint64_t paintedState_ = 0;
};

}  // namespace gui
