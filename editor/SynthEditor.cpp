#include "editor/SynthEditor.h"

#include <algorithm>

#include "editor/BitmapCache.h"
#include "editor/CControlPl.h"
#include "editor/CMenuFileList.h"
#include "editor/CMenuSimple.h"
#include "editor/CMIKnob.h"
#include "editor/CModDepthDisp.h"
#include "editor/CModulFramePl.h"
#include "editor/CValueReadout.h"
#include "editor/gui/COptionMenu.h"
#include "editor/gui/CTextLabel.h"
#include "editor/gui/DesktopScale.h"
#include "editor/gui/VirtualKey.h"
#include "editor/gui/X11Window.h"
#include "platform/FileDialog.h"
#include "platform/OwnThread.h"
#include "platform/SettingsStore.h"

SynthEditor_c::SynthEditor_c(EditorSynth_c& synth, int tagCount, int mainBitmapId, int backBitmapId)
    : synth_(synth),
      tagCount_(std::clamp(tagCount, 1, kMaxTags)),
      mainBitmapId_(mainBitmapId),
      backBitmapId_(backBitmapId),
      edits_(new Edit[static_cast<std::size_t>(std::clamp(tagCount, 1, kMaxTags))]),
      table_(new TableEntry[static_cast<std::size_t>(std::clamp(tagCount, 1, kMaxTags))]),
      queued_(new std::atomic<bool>[static_cast<std::size_t>(std::clamp(tagCount, 1, kMaxTags))]) {
    for (int t = 0; t < tagCount_; ++t) queued_[t].store(false);
    BitmapCache_c::registerEditor();
    // The editor's rectangle is the main page's bitmap (times the zoom).
    const auto main = bitmap(mainBitmapId_);
    baseWidth_ = main ? static_cast<int>(main->getWidth()) : 0;
    baseHeight_ = main ? static_cast<int>(main->getHeight()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Zoom

namespace {
// The zoom that suits a host's scale factor: the GUI layer's one rule, as for the desktop's.
int zoomForScale(float scale) { return gui::zoomForScale(scale); }
}  // namespace

int SynthEditor_c::storedZoom() const {
    std::string stored;
    if (zoomSettingName_.empty() || !SettingsStore_c::morvane().read(zoomSettingName_.c_str(), stored)) return 0;
    return stored == "200" ? 2 : stored == "100" ? 1 : 0;
}

void SynthEditor_c::decideZoom() {
    if (zoom_ > 0) return;
    if (const int stored = storedZoom())
        zoom_ = stored;
    else if (hostScale_ > 0.0f)
        zoom_ = zoomForScale(hostScale_);
    else
        zoom_ = gui::desktopScale();
}

int SynthEditor_c::getZoom() {
    decideZoom();
    return zoom_;
}

void SynthEditor_c::setContentScale(float scale) {
    if (!(scale > 0.0f)) return;
    hostScale_ = scale;
    // The user's own choice stays; otherwise the host's scale decides from now on.
    if (storedZoom() == 0) applyZoom(zoomForScale(scale));
}

void SynthEditor_c::setZoom(int zoom) {
    zoom = zoom >= 2 ? 2 : 1;
    decideZoom();
    if (!zoomSettingName_.empty())
        SettingsStore_c::morvane().write(zoomSettingName_.c_str(), zoom == 2 ? "200" : "100");
    applyZoom(zoom);
}

void SynthEditor_c::applyZoom(int zoom) {
    if (zoom == zoom_) return;
    zoom_ = zoom;
    if (!frame_) return;
    // Our window takes the new size at once; the host is asked to resize its own (where it cannot,
    // our window still has its size inside the parent). The back page's switch shows the zoom.
    frame_->setZoom(zoom);
    synth_.requestWindowSize(baseWidth_ * zoom, baseHeight_ * zoom);
    if (zoomSwitch_ != nullptr) zoomSwitch_->setValue(zoom == 2 ? 1.0f : 0.0f);
    if (zoomMenu_ != nullptr) zoomMenu_->setCurrent(zoom == 2 ? 1 : 0);
}

void SynthEditor_c::ZoomListener_c::valueChanged(gui::CControl* control) {
    if (control == nullptr) return;
    if (auto* menu = dynamic_cast<gui::COptionMenu*>(control))
        editor.pendingZoom_.store(menu->getCurrentIndex() == 1 ? 2 : 1);
    else
        editor.pendingZoom_.store(control->getValue() > 0.5f ? 2 : 1);
}

namespace {
// The zoom menu: only its pop-up shows.
class ZoomMenu_c : public gui::COptionMenu {
public:
    using gui::COptionMenu::COptionMenu;
    void draw(gui::CDrawContext&) override {}
};
}  // namespace

gui::COptionMenu* SynthEditor_c::addZoomMenu(CModulFramePl* page, const gui::CRect& where) {
    auto menu = std::make_unique<ZoomMenu_c>(where, &zoomListener_, -1);
    menu->addEntry("100 %");
    menu->addEntry("200 %");
    menu->setCurrent(zoom_ == 2 ? 1 : 0);
    menu->setMouseEnabled(false);  // opened by the control under it
    zoomMenu_ = menu.get();
    page->addView(std::move(menu));
    return zoomMenu_;
}

SynthEditor_c::~SynthEditor_c() {
    close();
    BitmapCache_c::unregisterEditor();
}

std::shared_ptr<const gui::CBitmap> SynthEditor_c::bitmap(int id) const { return BitmapCache_c::get(id); }

bool SynthEditor_c::getSize(int& width, int& height) {
    // A screen we cannot draw on (8-bit): no editor, said before the host makes a window for one.
    if (!gui::displayCanShowEditor()) return false;
    decideZoom();
    width = baseWidth_ * zoom_;
    height = baseHeight_ * zoom_;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Open and close

bool SynthEditor_c::build(void* parent) {
    if (frame_ || !synth_.resourcesReady()) return false;
    const auto main = bitmap(mainBitmapId_);
    if (!main) return false;
    const gui::CRect size(0, 0, main->getWidth(), main->getHeight());
    decideZoom();
    frame_ = std::make_unique<gui::CFrame>(size, zoom_);
    frame_->setFrameListener(this);
    // The pump's thread is ours: what its passes have for the host waits for the host's next call.
    frame_->setPumpThreadHooks(platform::enterOwnThread, platform::leaveOwnThread);
    editPage_ = frame_->add<CModulFramePl>(size, main, "MainEditFrame");
    if (const auto back = bitmap(backBitmapId_)) {
        auto page = std::make_unique<CModulFramePl>(gui::CRect(0, 0, back->getWidth(), back->getHeight()), back,
                                                    "MainBackFrame");
        backPage_ = page.get();
        hiddenPage_ = std::move(page);
    }
    backShown_ = false;
    buildLayout();
    readout_ = static_cast<CValueReadout*>(frame_->setFloatingView(std::make_unique<CValueReadout>()));
    readout_->setColours(fontColour_, gui::CColor{16, 19, 24, 240});
    readoutTag_ = -1;
    readoutGesture_ = false;
    // Every control takes the editor's font colour (the Edits' controls as well).
    for (int t = 0; t < tagCount_; ++t)
        if (edits_[t].control() != nullptr) edits_[t].control()->setFontColour(fontColour_);
    open_.store(true);
    if (zoomSwitch_ != nullptr) zoomSwitch_->setValue(zoom_ == 2 ? 1.0f : 0.0f);
    updateAll();
    if (parent != nullptr && !frame_->open(parent)) {
        teardown();
        return false;
    }
    // The preset and controller dialogs stay above the host's window.
    if (parent != nullptr) platform::setDialogParentWindow(synth_.dialogOwner(), frame_->getTopLevelWindow());
    return true;
}

bool SynthEditor_c::open(void* parent, void*) {
    close();  // a host that opens twice without closing gets a fresh window
    if (parent == nullptr) return false;
    return build(parent);
}

bool SynthEditor_c::openOffscreen() {
    close();
    return build(nullptr);
}

void SynthEditor_c::close() {
    if (!frame_) return;
    // Asked from inside the editor's own work on this thread (a host that closes the editor from a
    // callback the editor made: the window size of the zoom switch, an edit report during a drag):
    // the frame is in use below us, so the close finishes when that work returns.
    if (entryDepth_ > 0 && entryThread_ == std::this_thread::get_id()) {
        open_.store(false);
        closePending_ = true;
        return;
    }
    teardown();
}

SynthEditor_c::EntryScope_c::EntryScope_c(SynthEditor_c& editor) : editor_(editor) {
    if (editor_.entryDepth_++ == 0) editor_.entryThread_ = std::this_thread::get_id();
}

SynthEditor_c::EntryScope_c::~EntryScope_c() {
    if (--editor_.entryDepth_ > 0) return;
    editor_.entryThread_ = std::thread::id();
    if (editor_.closePending_) editor_.teardown();
}

void SynthEditor_c::teardown() {
    open_.store(false);
    closePending_ = false;
    platform::setDialogParentWindow(synth_.dialogOwner(), 0);
    if (frame_) {
        // Closing stops the pump thread first: no pass runs while the controls go.
        frame_->close();
        frame_->setFrameListener(nullptr);
    }
    // The pages own the controls: every pointer to them is forgotten before they go.
    for (int t = 0; t < tagCount_; ++t) {
        edits_[t].detach();
        table_[t] = TableEntry{};
    }
    hiddenPage_.reset();
    readout_ = nullptr;
    readoutTag_ = -1;
    frame_.reset();
    editPage_ = nullptr;
    backPage_ = nullptr;
    zoomSwitch_ = nullptr;
    zoomMenu_ = nullptr;
    backShown_ = false;
    updateAll_.store(false);
    clearQueue();
}

// ---------------------------------------------------------------------------------------------
// Layout helpers

Edit& SynthEditor_c::registerEdit(int tag, CModulFramePl* page) {
    const int t = clampTag(tag);
    // In this editor the tag and the parameter entry are the same number.
    edits_[t].registerEntry(t, t, &synth_, page);
    return edits_[t];
}

void SynthEditor_c::placeTableControl(int tag, CModulFramePl* page, int kind, std::unique_ptr<gui::CControl> control,
                                      bool secondary) {
    const int t = clampTag(tag);
    gui::CControl* raw = control.get();
    if (auto* pl = dynamic_cast<CControlPl*>(raw)) pl->setFontColour(fontColour_);
    if (auto* menu = dynamic_cast<gui::COptionMenu*>(raw)) menu->setFontColor(fontColour_);
    page->addView(std::move(control));
    TableEntry& e = table_[t];
    (secondary ? e.secondary : e.primary) = raw;
    e.kind = kind;
}

gui::CControl* SynthEditor_c::controlOf(int tag) const {
    if (tag < 0 || tag >= tagCount_) return nullptr;
    if (edits_[tag].inUse() && edits_[tag].control() != nullptr) return edits_[tag].control();
    return table_[tag].primary != nullptr ? table_[tag].primary : table_[tag].secondary;
}

void SynthEditor_c::setFontColour(gui::CColor colour) {
    fontColour_ = colour;
    if (!open_.load()) return;
    for (int t = 0; t < tagCount_; ++t) {
        if (auto* pl = dynamic_cast<CControlPl*>(table_[t].primary)) pl->setFontColour(colour);
        else if (auto* menu = dynamic_cast<gui::COptionMenu*>(table_[t].secondary)) menu->setFontColor(colour);
        else if (edits_[t].control() != nullptr) edits_[t].control()->setFontColour(colour);
    }
}

// ---------------------------------------------------------------------------------------------
// Parameter -> control

void SynthEditor_c::paramChanged(int tag) {
    if (!open_.load() || tag < 0) return;
    onParamChanged(tag);
    queueUpdate(tag);
}

void SynthEditor_c::queueUpdate(int tag) {
    if (!open_.load() || tag < 0) return;
    const int t = std::min(tag, kMaxTags);
    if (t >= tagCount_) return;
    if (!queued_[t].exchange(true) && queuedCount_.fetch_add(1) + 1 > kQueueSize) updateAll_.store(true);
}

void SynthEditor_c::requestFullRefresh() {
    if (open_.load()) updateAll_.store(true);
}

void SynthEditor_c::updateControl(int tag) {
    if (tag < 0 || tag >= tagCount_) return;
    // The knob-mode setting, whoever changed it, decides how every knob follows the mouse.
    if (tag == knobModeTag_) applyKnobMode();
    Edit& edit = edits_[tag];
    if (edit.inUse() && edit.control() != nullptr) {
        edit.refresh();
        return;
    }
    TableEntry& e = table_[tag];
    if (e.primary == nullptr && e.secondary == nullptr) return;
    const std::string text = synth_.getParameterText(tag);
    const float value = synth_.getParameterValue(tag);
    if (e.secondary != nullptr) {
        switch (e.kind) {
            case kMenu:
                if (auto* menu = dynamic_cast<CMenuSimple*>(e.secondary)) menu->selectNormalized(value);
                break;
            case kFileListMenu:
                if (auto* menu = dynamic_cast<CMenuFileList*>(e.secondary)) menu->rebuild(synth_.getParameterInteger(tag));
                break;
            case kTextDisplay:
            case kFreeText:
                if (auto* label = dynamic_cast<gui::CTextLabel*>(e.secondary)) label->setText(text);
                e.secondary->setValue(value);
                break;
            default:
                break;
        }
    }
    if (e.primary != nullptr) {
        if (auto* pl = dynamic_cast<CControlPl*>(e.primary)) pl->setText(text);
        if (auto* label = dynamic_cast<gui::CTextLabel*>(e.primary)) label->setText(text);
        e.primary->setValue(value);
    }
}

void SynthEditor_c::updateAll() {
    for (int t = 0; t < tagCount_; ++t) updateControl(t);
}

// The count drops by exactly the flags taken: a tag queued meanwhile (from another thread) stays
// counted and is refreshed at the next pass.
void SynthEditor_c::clearQueue() {
    int cleared = 0;
    for (int t = 0; t < tagCount_; ++t)
        if (queued_[t].exchange(false)) ++cleared;
    queuedCount_.fetch_sub(cleared);
}

void SynthEditor_c::flushUpdates() {
    if (updateAll_.exchange(false)) {
        clearQueue();
        updateAll();
        return;
    }
    if (queuedCount_.load() == 0) return;
    int done = 0;
    for (int t = 0; t < tagCount_; ++t) {
        if (!queued_[t].exchange(false)) continue;
        ++done;
        updateControl(t);
    }
    queuedCount_.fetch_sub(done);
}

// ---------------------------------------------------------------------------------------------
// Idle

void SynthEditor_c::idle() {
    if (!frame_ || closePending_) return;
    EntryScope_c entry(*this);
    frame_->idle();
}

// Inside the frame's idle pass, after the window's events, before painting.
void SynthEditor_c::onIdle(gui::CFrame&) {
    if (!open_.load()) return;
    if (const int zoom = pendingZoom_.exchange(0)) setZoom(zoom);
    synth_.processIdleCommands();
    flushUpdates();
    updateReadout();
}

bool SynthEditor_c::wantsReadout(int tag) const {
    gui::CControl* control = controlOf(tag);
    return dynamic_cast<CMIKnob*>(control) != nullptr || dynamic_cast<CModDepthDisp*>(control) != nullptr;
}

void SynthEditor_c::updateReadout() {
    if (readout_ == nullptr) return;
    gui::CControl* control = readoutTag_ >= 0 ? controlOf(readoutTag_) : nullptr;
    const bool over = !readoutGesture_ && frame_->now() >= readoutUntil_;
    if (control == nullptr || over || !control->isVisible() || control->getFrame() == nullptr) {
        readout_->hide();
        readoutTag_ = -1;
        return;
    }
    std::string text = synth_.getParameterText(readoutTag_);
    const auto first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    const std::string unit = synth_.getParameterUnit(readoutTag_);
    if (!unit.empty()) text += " " + unit;
    const gui::CRect place(control->localToFrame(control->getViewSize().getTopLeft()), control->getViewSize().getSize());
    readout_->show(text, place, frame_->getViewSize());
}

void SynthEditor_c::onWindowDestroyed(gui::CFrame&) {}

// ---------------------------------------------------------------------------------------------
// Control -> parameter

void SynthEditor_c::valueChanged(gui::CControl* control) {
    if (control == nullptr) return;
    const int tag = clampTag(control->getTag());
    const int entry = tag;
    const int kind = table_[tag].kind;
    switch (kind) {
        case kMenu:
            synth_.setParameterAutomated(entry, control->getValue());
            break;
        case kFileListMenu:
            if (auto* menu = dynamic_cast<CMenuFileList*>(control)) {
                if (!menu->holdsPlaceholder() && menu->getCurrentIndex() >= 0)
                    synth_.setParameterAutomated(entry, static_cast<float>(menu->getCurrentIndex()) * 0.007874016f);
            }
            break;
        case kTextDisplay:
            if (auto* label = dynamic_cast<gui::CTextLabel*>(control))
                synth_.setParameterFromText(entry, label->getText().c_str());
            break;
        case kFreeText:
            break;  // the instrument's text hook is empty
        default:
            if (auto* pl = dynamic_cast<CControlPl*>(control)) {
                if (pl->getControlType() == CControlPl::kPageSwitch) {
                    togglePage();
                } else if (pl->wantsStepUp() || pl->wantsStepDown()) {
                    synth_.nudgeParameter(entry, pl->wantsStepUp() ? 1 : -1);
                } else if (pl->carriesText()) {
                    synth_.setParameterFromText(entry, pl->getText().c_str());
                } else {
                    synth_.setParameterAutomated(entry, std::clamp(control->getValue(), 0.0f, 1.0f));
                }
            } else {
                synth_.setParameterAutomated(entry, std::clamp(control->getValue(), 0.0f, 1.0f));
            }
            break;
    }
    control->setDirty(true);
}

void SynthEditor_c::controlTouched(gui::CControl* control) {
    if (control != nullptr) synth_.notifyControllerAssignment(clampTag(control->getTag()));
}

// Only parameter entries' gestures reach the host (not the zoom switch's).
void SynthEditor_c::beginEdit(gui::CFrame&, int tag) {
    if (tag < 0 || tag >= tagCount_) return;
    if (wantsReadout(tag)) {
        readoutTag_ = tag;
        readoutGesture_ = true;
    }
    synth_.beginParameterEdit(tag);
}

void SynthEditor_c::endEdit(gui::CFrame& frame, int tag) {
    if (tag < 0 || tag >= tagCount_) return;
    if (tag == readoutTag_) {
        readoutGesture_ = false;
        readoutUntil_ = frame.now() + kReadoutLingerMs;
    }
    synth_.endParameterEdit(tag);
}

// ---------------------------------------------------------------------------------------------
// Keys

bool SynthEditor_c::offerKey(int action, int character, int virtualKey, int modifiers) {
    return synth_.handleEditorAction(action, character, (virtualKey & 0xFF) + 256 * modifiers, nullptr);
}

// Keys the host hands over (effEditKeyDown / Up): first the synth's (the arrow keys step through the
// presets), then an open menu's; every other key is left to the host (false).
bool SynthEditor_c::onKeyDown(int character, int virtualKey, int modifier) {
    EntryScope_c entry(*this);
    if (offerKey(EditorSynth_c::kActionKeyDown, character, virtualKey, modifier)) return true;
    if (!frame_ || closePending_) return false;
    return frame_->dispatch(gui::keyFromVst(true, character, virtualKey, modifier));
}

bool SynthEditor_c::onKeyUp(int character, int virtualKey, int modifier) {
    EntryScope_c entry(*this);
    if (offerKey(EditorSynth_c::kActionKeyUp, character, virtualKey, modifier)) return true;
    if (!frame_ || closePending_) return false;
    return frame_->dispatch(gui::keyFromVst(false, character, virtualKey, modifier));
}

// Keys that reach our window (real, or forwarded by hosts as synthetic events).
bool SynthEditor_c::onKeyDown(gui::CFrame&, const gui::Event& event) {
    return offerKey(EditorSynth_c::kActionKeyDown, static_cast<int>(event.character), event.virtualKey,
                    gui::toVstModifiers(event.modifiers()));
}

bool SynthEditor_c::onKeyUp(gui::CFrame&, const gui::Event& event) {
    return offerKey(EditorSynth_c::kActionKeyUp, static_cast<int>(event.character), event.virtualKey,
                    gui::toVstModifiers(event.modifiers()));
}

// ---------------------------------------------------------------------------------------------
// Knob mode and pages

bool SynthEditor_c::setKnobMode(int mode) {
    if (!synth_.resourcesReady() || knobModeTag_ < 0) return true;
    EntryScope_c entry(*this);
    // Modes above 1 are the host's linear mode; 0 and 1 circular.
    synth_.setParameterAutomated(knobModeTag_, mode > 1 ? 1.0f : 0.0f);
    // The host's call comes outside our passes: the controls change under the frame's lock.
    if (frame_ && !closePending_) {
        const auto lock = frame_->lockUi();
        applyKnobMode();
    }
    return true;
}

void SynthEditor_c::applyKnobMode() {
    if (!open_.load() || knobModeTag_ < 0) return;
    const bool circular = synth_.getParameterValue(knobModeTag_) < 0.5f;
    for (int t = 0; t < tagCount_; ++t) {
        if (edits_[t].control() != nullptr) edits_[t].control()->setCircular(circular);
        if (auto* pl = dynamic_cast<CControlPl*>(table_[t].primary)) pl->setCircular(circular);
    }
}

void SynthEditor_c::togglePage() {
    if (!frame_ || editPage_ == nullptr) return;
    readoutTag_ = -1;
    if (readout_ != nullptr) readout_->hide();
    if (!backShown_ && backPage_ != nullptr) {
        std::unique_ptr<gui::CView> shown = frame_->removeView(editPage_);
        frame_->setViewSize(backPage_->getViewSize());
        frame_->addView(std::move(hiddenPage_));
        hiddenPage_ = std::move(shown);
        backShown_ = true;
    } else if (backShown_) {
        std::unique_ptr<gui::CView> shown = frame_->removeView(backPage_);
        frame_->setViewSize(editPage_->getViewSize());
        frame_->addView(std::move(hiddenPage_));
        hiddenPage_ = std::move(shown);
        backShown_ = false;
    }
    frame_->invalid();
}
