// The synth framework's editor: the window frame with its two pages (the edit page and the back
// page), the per-tag tables that bind controls to parameter entries, the listener that turns control
// changes into parameter changes, and the update queue that brings parameter changes from any
// source back to the controls. ZelkaEditor_c places this instrument's controls.
//
// Threads. open, close, idle, keys and every control's mouse handling run on the host's UI thread
// (or on the GUI layer's pump thread for hosts that never idle; the synth side then takes the lock
// of host calls, see SynthEditorHost_c). paramChanged and requestFullRefresh run on any thread
// (host automation and MIDI controllers arrive on the audio thread): they only mark tags in a
// lock-free queue, and the next idle pass redraws.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "editor/CControlListenerPl.h"
#include "editor/EditorBase.h"
#include "editor/EditorSynth.h"
#include "editor/Edit.h"
#include "editor/gui/CFrame.h"

class CModulFramePl;
class CValueReadout;
namespace gui {
class COptionMenu;
}
class CControlPl;
class CMenuFileList;
class CMenuSimple;

class SynthEditor_c : public EditorBase_c, public CControlListenerPl, public gui::CFrameListener {
public:
    static constexpr int kMaxTags = 8192;  // tag arguments are clamped to 0..kMaxTags
    static constexpr int kQueueSize = 64;  // more changes between two idle passes: everything is redrawn

    // The kinds of the control table (what the listener and the refresh switch on).
    enum Kind {
        kNoKind = 0,
        kButton = 5,        // multi-state button or lamp
        kMenu = 9,          // option menu over an enumeration
        kFileListMenu = 10, // bank or program line
        kValueDisplay = 11,
        kDepthDisplay = 13, // owned by its Edit
        kPageSwitch = 15,
        kTextDisplay = 17,
        kFreeText = 18,
    };

    SynthEditor_c(EditorSynth_c& synth, int tagCount, int mainBitmapId, int backBitmapId);
    ~SynthEditor_c() override;

    // ---- EditorBase_c
    bool getSize(int& width, int& height) override;
    bool open(void* parent, void* display) override;
    void close() override;
    bool isOpen() const override { return open_.load(); }
    void idle() override;
    int eventFd() const override { return frame_ != nullptr && isOpen() ? frame_->getConnectionFd() : -1; }
    bool onKeyDown(int character, int virtualKey, int modifier) override;
    bool onKeyUp(int character, int virtualKey, int modifier) override;
    bool setKnobMode(int mode) override;
    void paramChanged(int tag) override;
    void requestFullRefresh() override;
    void togglePage() override;
    void setContentScale(float scale) override;

    // ---- Zoom: 1 (100 %) or 2 (200 %). Every coordinate, hit area and drag distance of the panel
    // doubles at 200 %, the skin's 2x bitmaps are drawn and the text is twice as large. The user's
    // choice (the back page's switch) is kept in the settings store under zoomSettingName; without
    // one, the host's announced scale, else the desktop's (GDK_SCALE=2 or Xft.dpi of 168 or more).
    int getZoom();
    // Changes the zoom, and stores it as the user's choice; an open window resizes (the host is asked
    // to resize its window, where it can). UI thread.
    void setZoom(int zoom);

    // ---- The editor without a window (tests, pictures): the frame and every control, as open builds
    // them. Drive it with gui events (frame()->dispatch) and idle(); closeOffscreen or close ends it.
    bool openOffscreen();

    // ---- State for tests and the host-side helpers.
    gui::CFrame* frame() const { return frame_.get(); }
    bool isBackShown() const { return backShown_; }
    CModulFramePl* editPage() const { return editPage_; }
    CModulFramePl* backPage() const { return backPage_; }
    int getTagCount() const { return tagCount_; }
    // The control a tag shows (its Edit's control, else its primary, else its secondary control).
    gui::CControl* controlOf(int tag) const;
    gui::CColor getFontColour() const { return fontColour_; }
    // The value readout (null while closed); it shows while a knob or depth display is edited, and for
    // kReadoutLingerMs after.
    static constexpr int kReadoutLingerMs = 1200;
    CValueReadout* readout() const { return readout_; }
    void setFontColour(gui::CColor colour);

    // ---- Listener (CControlListenerPl): controls whose listener is the editor.
    void valueChanged(gui::CControl* control) override;
    void controlTouched(gui::CControl* control) override;

    // ---- Frame listener (gui::CFrameListener).
    void onIdle(gui::CFrame& frame) override;
    bool onKeyDown(gui::CFrame& frame, const gui::Event& event) override;
    bool onKeyUp(gui::CFrame& frame, const gui::Event& event) override;
    void beginEdit(gui::CFrame& frame, int tag) override;
    void endEdit(gui::CFrame& frame, int tag) override;
    void onWindowDestroyed(gui::CFrame& frame) override;

protected:
    // The instrument places its controls on the pages (in drawing order).
    virtual void buildLayout() = 0;
    // The controls of one tag are refreshed from the synth.
    virtual void updateControl(int tag);
    // Every tag, then the knob mode.
    virtual void updateAll();
    // The instrument's own reactions to a tag's change before it is queued (linked tags).
    virtual void onParamChanged(int) {}
    // Queues a tag for the next idle pass (any thread).
    void queueUpdate(int tag);

    // ---- What the layout uses.
    // A tag's Edit, registered for its parameter entry on a page.
    Edit& registerEdit(int tag, CModulFramePl* page);
    // A control the editor manages directly (kinds 5, 11, 15, 17: primary; 9, 10: secondary).
    template <class T>
    T* addTableControl(int tag, CModulFramePl* page, int kind, std::unique_ptr<T> control, bool secondary = false) {
        T* raw = control.get();
        placeTableControl(tag, page, kind, std::move(control), secondary);
        return raw;
    }
    // The control table's kind of a tag whose control belongs to its Edit (the depth displays).
    void setTableKind(int tag, int kind) { table_[clampTag(tag)].kind = kind; }
    std::shared_ptr<const gui::CBitmap> bitmap(int id) const;
    // The listener of the back page's zoom switch (its value: 0 for 100 %, 1 for 200 %).
    gui::CControlListener* zoomListener() { return &zoomListener_; }
    // A menu of the two zooms ("100 %", "200 %") that opens over `where` on the page and draws nothing
    // itself (a context menu: the caller opens it). It works in hosts that ignore the resize request
    // as well: the window takes the new size itself.
    gui::COptionMenu* addZoomMenu(CModulFramePl* page, const gui::CRect& where);
    // The settings value that keeps the user's zoom ("" keeps nothing).
    std::string zoomSettingName_;
    int clampTag(int tag) const { return tag < 0 ? 0 : (tag >= tagCount_ ? tagCount_ - 1 : tag); }
    void applyKnobMode();
    // The back page's zoom switch and the zoom menu (the layout places them; the editor keeps them in
    // step).
    gui::CControl* zoomSwitch_ = nullptr;
    gui::COptionMenu* zoomMenu_ = nullptr;

    EditorSynth_c& synth_;
    gui::CColor fontColour_{255, 255, 255, 255};
    int knobModeTag_ = -1;
    CModulFramePl* editPage_ = nullptr;
    CModulFramePl* backPage_ = nullptr;

private:
    struct TableEntry {
        gui::CControl* primary = nullptr;
        gui::CControl* secondary = nullptr;
        int kind = kNoKind;
    };

    bool build(void* parent);
    void teardown();
    void placeTableControl(int tag, CModulFramePl* page, int kind, std::unique_ptr<gui::CControl> control,
                           bool secondary);
    void flushUpdates();
    // The readout follows the control being edited; hidden when the edit is over and its time is up.
    void updateReadout();
    bool wantsReadout(int tag) const;
    void clearQueue();
    bool offerKey(int action, int character, int virtualKey, int modifiers);

    // The zoom switch's changes, taken to setZoom at the next idle pass (not inside its own click).
    struct ZoomListener_c : CControlListenerPl {
        explicit ZoomListener_c(SynthEditor_c& editor) : editor(editor) {}
        void valueChanged(gui::CControl* control) override;
        SynthEditor_c& editor;
    };
    // The host's entries that work on the frame (idle, keys, knob mode) on the host's thread: a close
    // the host asks for meanwhile waits until the outermost one returns.
    class EntryScope_c {
    public:
        explicit EntryScope_c(SynthEditor_c& editor);
        ~EntryScope_c();
        EntryScope_c(const EntryScope_c&) = delete;
        EntryScope_c& operator=(const EntryScope_c&) = delete;

    private:
        SynthEditor_c& editor_;
    };
    void decideZoom();
    int storedZoom() const;  // the user's stored choice (1 or 2); 0 when there is none
    // Takes a zoom: the window, the host's window and the back page's switch follow.
    void applyZoom(int zoom);

    const int tagCount_;
    const int mainBitmapId_;
    const int backBitmapId_;
    int baseWidth_ = 0;
    int baseHeight_ = 0;
    int zoom_ = 0;           // 0 until decided (at the first getRect or open)
    float hostScale_ = 0.0f; // the scale the host announced (0: none)
    std::atomic<int> pendingZoom_{0};
    ZoomListener_c zoomListener_{*this};
    std::unique_ptr<gui::CFrame> frame_;
    std::unique_ptr<gui::CView> hiddenPage_;  // the page not shown (the frame owns the shown one)
    bool backShown_ = false;
    std::atomic<bool> open_{false};
    CValueReadout* readout_ = nullptr;  // owned by the frame
    int readoutTag_ = -1;               // the tag it shows (-1: none)
    bool readoutGesture_ = false;       // the gesture on it still runs
    std::int64_t readoutUntil_ = 0;     // frame time at which it goes once the gesture has ended
    int entryDepth_ = 0;            // host entries running (UI thread)
    std::thread::id entryThread_;   // the thread they run on
    bool closePending_ = false;     // a close asked from inside them

    std::unique_ptr<Edit[]> edits_;                // one per tag
    std::unique_ptr<TableEntry[]> table_;          // one per tag
    std::unique_ptr<std::atomic<bool>[]> queued_;  // one per tag: waits for the next idle pass
    std::atomic<int> queuedCount_{0};
    std::atomic<bool> updateAll_{false};
};
