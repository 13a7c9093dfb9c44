// A knob built on the layer the way the editor's controls are: it draws a frame of a strip bitmap
// over the page background, follows vertical drags (Shift for fine steps), resets on a double
// click and steps while Alt is held, driven by a view timer. The test drives one whole gesture.
#include <gtest/gtest.h>

#include "editor/gui/CBitmap.h"
#include "editor/gui/CControl.h"
#include "editor/gui/CFrame.h"
#include "tests/gui/GuiTestSupport.h"

using namespace gui;

namespace {

// A strip-bitmap knob with three gestures: a vertical drag, an Alt press that steps on a timer,
// and a double click that resets. While step_ is non-zero the knob is stepping, and drags are
// ignored.
class StripKnob : public CControl {
public:
    StripKnob(const CRect& r, CControlListener* listener, int tag, std::shared_ptr<const CBitmap> strip, int frames)
        : CControl(r, listener, tag), strip_(std::move(strip)), frames_(frames) {
        // Without this the frame passes the wheel on to some lower view that wants it, or to
        // nobody.
        setWantsWheel(true);
    }

    void draw(CDrawContext& context) override {
        // The background goes down first so that transparent parts of the strip frame show the
        // page behind the knob.
        drawParentBackground(context);
        // The strip frames are stacked vertically, each as tall as the view. With 5 frames of 10
        // px and value 0.5, frameIndex() is 2 and drawing starts at y 20. With no strip only the
        // background is drawn.
        if (strip_) context.drawBitmap(*strip_, getViewSize(), {0, frameIndex() * getHeight()});
    }
    bool onMouseDown(const Event& e) override {
        // touched() comes before beginEdit(), so a listener sees "touched" and then "begin <tag>",
        // as the first test expects.
        touched();
        beginEdit();
        if (e.isDoubleClick()) {
            setValue(getDefaultValue());
            valueChanged();
        } else if (e.buttons & kAlt) {
            // For the view 20..45 the midpoint is 20 + 25 / 2. A press at y 25 lies above it and
            // steps up by 0.1; a press below it steps down.
            step_ = e.y < getViewSize().top + getHeight() / 2 ? 0.1f : -0.1f;
            // One step happens on the press itself and one on each timer tick, so 1000 ms held
            // gives 1 + 5 steps.
            stepOnce();
            startTimer(200);
        }
        // Set for every kind of press, so the first move measures from the press position.
        lastY_ = e.y;
        return true;
    }
    void onMouseMoved(const Event& e) override {
        if (step_ != 0) return;
        // Moving 240 px covers the whole 0..1 range, and 2400 px with Shift. Moving up (smaller y)
        // raises the value: going from y 30 to -90 is 120 px, which adds 0.5.
        const float v = getValue() + static_cast<float>((lastY_ - e.y) / ((e.buttons & kShift) ? 2400.0 : 240.0));
        lastY_ = e.y;
        // A purely sideways move leaves v equal to the value, so no notification is sent.
        if (v != getValue()) {
            setValue(v);
            valueChanged();
        }
    }
    // Release and cancel share finish(), so the timer stops and the edit ends even when a gesture
    // is taken away.
    void onMouseUp(const Event&) override { finish(); }
    void onMouseCancel() override { finish(); }
    void onTimer() override { stepOnce(); }
    // Each wheel event is a complete edit of its own (begin, set, notify, end), at 0.01 per notch.
    bool onWheel(const Event& e) override {
        beginEdit();
        setValue(getValue() + static_cast<float>(e.wheel) * 0.01f);
        valueChanged();
        endEdit();
        // Builds PNG bytes in memory with libpng from 8-bit RGBA input, makes deterministic test
        // pictures, and compares or copies the pixels of cairo image surfaces. encodePng first
        // turns each pixel into the samples of the requested colour type, growing a palette on the
        // way when one is needed. Only then does it set up libpng, whose write callback appends
        // every chunk to the output vector. The surface helpers flush cairo before reading the raw
        // data, so pending drawing is included.
        return true;
    }

protected:
    // Returns the strip frame, not the value. Values that map to the same frame, such as 0.5 and
    // 0.6 with 5 frames, give the same state, and the third test expects no dirty area then.
    std::uint64_t drawnState() const override { return static_cast<std::uint64_t>(frameIndex()); }

private:
    // The +0.001 keeps float rounding from landing just below a whole frame. With 5 frames: 0.5
    // gives 2, 0.6 gives 2.4 which is cut to 2, and 1 gives 4.
    int frameIndex() const { return static_cast<int>((frames_ - 1) * getValue() + 0.001f); }
    void stepOnce() {
        setValue(getValue() + step_);
        valueChanged();
    }
    void finish() {
        stopTimer();
        step_ = 0;
        endEdit();
    }

    std::shared_ptr<const CBitmap> strip_;
    int frames_;
    double lastY_ = 0;
    float step_ = 0;
};

struct Recorder : CControlListener, CFrameListener {
    std::vector<std::string> log;
    // std::to_string(0.5f) gives "0.500000", which is cut to "0.50".
    void valueChanged(CControl* c) override { log.push_back("value " + std::to_string(c->getValue()).substr(0, 4)); }
    void controlTouched(CControl*) override { log.push_back("touched"); }
    void beginEdit(CFrame&, int tag) override { log.push_back("begin " + std::to_string(tag)); }
    void endEdit(CFrame&, int tag) override { log.push_back("end " + std::to_string(tag)); }
};

}  // namespace

TEST(ExampleKnob, ADragIsOneGestureAndMovesTheValueByThePixelsDragged) {
    Recorder rec;
    CFrame frame(CRect(0, 0, 100, 100));
    frame.setFrameListener(&rec);
    // No strip: only the background is drawn. The tag 11 shows up in the begin and end entries.
    auto* knob = frame.add<StripKnob>(CRect(20, 20, 45, 45), &rec, 11, nullptr, 55);
    frame.dispatch(Event::mouseDown(30, 30));
    // y -90 lies outside both the view and the frame, yet the captured knob still gets the move.
    frame.dispatch(Event::mouseMove(30, -90));  // 120 px up: half the range
    frame.dispatch(Event::mouseMove(31, -90));  // sideways: no change, no notification
    frame.dispatch(Event::mouseUp(31, -90));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"touched", "begin 11", "value 0.50", "end 11"}));
}

TEST(ExampleKnob, AltSteppingRunsOnTheFramesTimerUntilRelease) {
    Recorder rec;
    CFrame frame(CRect(0, 0, 100, 100));
    std::int64_t now = 0;
    frame.setClock([&] { return now; });
    frame.setFrameListener(&rec);
    auto* knob = frame.add<StripKnob>(CRect(20, 20, 45, 45), &rec, 4, nullptr, 55);
    frame.dispatch(Event::mouseDown(30, 25, kLButton | kAlt));  // upper half: steps up
    // The timer was started at time 0 with 200 ms, so it fires at 200, 400, 600, 800 and 1000,
    // which is five ticks.
    for (now = 100; now <= 1000; now += 100) frame.idle();
    frame.dispatch(Event::mouseUp(30, 25));
    // A later idle pass must fire nothing, because finish() stopped the timer.
    now += 1000;
    frame.idle();
    EXPECT_NEAR(knob->getValue(), 0.1f * (1 + 5), 1e-5);  // the click, then every 200 ms
    EXPECT_EQ(frame.timerCount(), 0);
    EXPECT_EQ(rec.log.back(), "end 4");
}

TEST(ExampleKnob, TheStripFrameFollowsTheValueAndRedrawsOnlyWhenTheFrameChanges) {
    // A strip of 5 frames of 10 x 10, frame n filled with grey level 50 * n.
    std::vector<std::uint8_t> rgba(10 * 50 * 4);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 10; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * 10 + x) * 4];
            // Rows 10n..10n+9 form frame n, with grey 50 * n. Frame 2 is 100 (0x64) and frame 4 is
            // 200 (0xc8).
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(50 * (y / 10));
            p[3] = 255;
        }
    auto strip = CBitmap::fromPng(guitest::encodePng(rgba, 10, 50, PNG_COLOR_TYPE_RGBA, 8));
    CFrame frame(CRect(0, 0, 30, 30));
    // A 10 x 10 view, matching the height of one strip frame.
    auto* knob = frame.add<StripKnob>(CRect(10, 10, 20, 20), nullptr, 1, strip, 5);
    cairo_surface_t* s = frame.render();
    // Value 0 selects frame 0, which is black.
    EXPECT_EQ(guitest::rgb(s, 15, 15), 0u);
    knob->setValue(0.5f);  // frame 2
    frame.render();
    EXPECT_EQ(guitest::rgb(s, 15, 15), 0x646464u);
    knob->setValue(0.6f);  // still frame 2
    // Setting 0.6 maps to frame 2 just as 0.5 did, so nothing is marked for repainting.
    EXPECT_FALSE(frame.backBuffer().hasDirty());
    knob->setValue(1.f);
    frame.render();
    EXPECT_EQ(guitest::rgb(s, 15, 15), 0xc8c8c8u);
}
