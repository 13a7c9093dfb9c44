/*
 * Fills the base editor's two pages with this instrument's controls, placing each at the rectangle
 * that the zelka_layout tables give for its tag. Knobs, the filter-type switch, the depth displays
 * and the random-sound area are registered as Edits and report to their Edit. Menus, preset lines,
 * buttons, page switches and displays go into the base control table with a kind, and the editor
 * is their listener. Parameter changes reach onParamChanged, which queues linked tags.
 * updateControl then gives each modulation depth display a range worked out from the matrix
 * destination names before the base refresh runs.
 */
#include "editor/ZelkaEditor.h"

#include "editor/CFileDialog3Pl.h"
#include "editor/CMIKnob.h"
#include "editor/CMenuFileList.h"
#include "editor/CMenuSimple.h"
#include "editor/CMenuWithSub.h"
#include "editor/CModDepthDisp.h"
#include "editor/CModulFramePl.h"
#include "editor/COnLightPl.h"
#include "editor/COnOffButtonPl.h"
#include "editor/CRadioButtonPl.h"
#include "editor/CTouchAreaPl.h"
#include "editor/CVarDisplay.h"
#include "editor/ZelkaLayout.h"
#include "editor/gui/CTextLabel.h"

using namespace zelka_layout;

namespace {

// The import and export dialogs share these, so both use one filter and one registry name.
constexpr const char* kPresetFilter = "Standard FXP format";
constexpr const char* kPresetPattern = "*.fxp";
constexpr const char* kPresetDialogName = "ZelkaPresets";

// Builds a rectangle from a layout place's x, y, width and height.
gui::CRect at(const ControlPlace& place) { return gui::CRect::make(place.x, place.y, place.width, place.height); }
// Where the control of `tag` sits on the edit page (or the back page).
gui::CRect editRect(int tag) { return at(editPlace(tag)); }
// The same lookup for the back page, which has its own places.
gui::CRect backRect(int tag) { return at(backPlace(tag)); }

}  // namespace

// A non-empty zoomSettingName_ lets the user's zoom choice be stored and read back; with an empty
// one nothing is kept.
ZelkaEditor_c::ZelkaEditor_c(EditorSynth_c& synth) : SynthEditor_c(synth, kTagCount, kMainBitmap, kBackBitmap) {
    fontColour_ = gui::CColor{204, 219, 237, 255};
    knobModeTag_ = kKnobModeTag;
    zoomSettingName_ = "ZelkaEditorZoom";
}

// Closing here runs while the object is still a ZelkaEditor_c; once the base destructor is
// running, calls to virtuals such as updateControl would no longer reach this class's overrides.
ZelkaEditor_c::~ZelkaEditor_c() { close(); }

// A knob's listener is its Edit, not the editor, so its changes reach the parameter through the
// Edit registered on the edit page.
void ZelkaEditor_c::addKnob(int tag) {
    Edit& edit = registerEdit(tag, editPage_);
    edit.attach(std::make_unique<CMIKnob>(editRect(tag), &edit, tag, bitmap(kKnobStrip), kKnobFrames,
                                          kKnobSweep, 0.0, false),
                Edit::kOther);
}

// The menu is filled by rebuild before it is placed, and it is stored as the tag's secondary
// control with kind kMenu.
void ZelkaEditor_c::addMenu(int tag) {
    auto menu = std::make_unique<CMenuWithSub>(editRect(tag), this, tag, &synth_);
    menu->rebuild();
    addTableControl(tag, editPage_, kMenu, std::move(menu), true);
}

// Controls are added in drawing order, so a later control draws over an earlier one where they
// overlap.
void ZelkaEditor_c::buildLayout() {
    CModulFramePl* page = editPage_;
    // Oscillator 1 and 2: waves, ranges, mix; detune and balance.
    addMenu(0);
    addMenu(2);
    addMenu(4);
    addMenu(6);
    addKnob(8);
    addMenu(1);
    addMenu(3);
    addMenu(5);
    addMenu(7);
    addKnob(9);
    addKnob(61);
    // Filter and its envelope.
    addKnob(11);
    addKnob(12);
    addKnob(17);
    addKnob(19);
    addKnob(21);
    addKnob(25);
    addKnob(23);
    addKnob(13);
    {
        // When the filter-type bitmap is missing, the Edit is still registered but gets no
        // control.
        Edit& edit = registerEdit(10, page);
        if (auto types = bitmap(kFilterTypeBitmap))
            edit.attach(std::make_unique<CRadioButtonPl>(editRect(10), &edit, 10, 4, 1, true, types), Edit::kRadio);
    }
    // Amplifier and its envelope.
    addKnob(48);
    addKnob(49);
    addKnob(16);
    addKnob(18);
    addKnob(20);
    addKnob(24);
    addKnob(22);
    // LFO 1.
    addKnob(32);
    addKnob(26);
    addMenu(29);
    addMenu(38);
    // The modulation matrix: sources, depths, destinations.
    for (int i = 0; i < kMatrixRows; ++i) addMenu(kFirstSourceTag + i);
    // Depth displays belong to their Edit, so setTableKind is the only place where the control
    // table learns that these tags are depth displays.
    for (int i = 0; i < kMatrixRows; ++i) {
        const int tag = kFirstDepthTag + i;
        Edit& edit = registerEdit(tag, page);
        edit.attach(std::make_unique<CModDepthDisp>(editRect(tag), &edit, tag, &synth_), Edit::kDepth);
        setTableKind(tag, kDepthDisplay);
    }
    for (int i = 0; i < kMatrixRows; ++i) addMenu(kFirstDestinationTag + i);
    // Glide.
    addKnob(50);
    if (auto modes = bitmap(kGlideModeBitmap))
        addTableControl(51, page, kButton, std::make_unique<COnOffButtonPl>(editRect(51), this, 51, modes, 4));
    addTableControl(52, page, kValueDisplay, std::make_unique<CVarDisplay>(editRect(52), this, 52, &synth_));
    // The logo flips to the back page.
    // The logo flips the page; a right-click on it offers the two zooms.
    gui::COptionMenu* zoomMenu = addZoomMenu(page, editRect(69));
    addTableControl(69, page, kPageSwitch,
                    std::make_unique<CTouchAreaPl>(editRect(69), this, 69, &synth_, EditorSynth_c::kActionTogglePage, -1, 0, false))
        ->setContextMenu(zoomMenu);
    // Presets: bank and program lines, previous / import / next, SAVE.
    {
        // Bank and program lines differ only in the boolean flag and the tag, and both are
        // secondary table controls.
        auto bank = std::make_unique<CMenuFileList>(editRect(72), this, 72, &synth_, true, "- - -");
        addTableControl(72, page, kFileListMenu, std::move(bank), true);
        auto program = std::make_unique<CMenuFileList>(editRect(73), this, 73, &synth_, false, "- - -");
        addTableControl(73, page, kFileListMenu, std::move(program), true);
    }
    // The previous and next areas use kNoKind, so they get a table entry but none of the kinds the
    // listener and refresh switch on.
    addTableControl(93, page, kNoKind,
                    std::make_unique<CTouchAreaPl>(editRect(93), this, 93, &synth_, EditorSynth_c::kActionPreviousPreset, -1, 0, true));
    {
        // Mode 0 is used for import and mode 1 for export, and both dialogs use the same filter
        // and registry name.
        auto import = std::make_unique<CFileDialog3Pl>(editRect(91), this, 91, &synth_);
        import->setTitle("Import Zelka Sound Program");
        import->setFilter(kPresetFilter, kPresetPattern);
        import->setRegistryName(kPresetDialogName);
        import->setMode(0);
        addTableControl(91, page, kNoKind, std::move(import));
    }
    addTableControl(94, page, kNoKind,
                    std::make_unique<CTouchAreaPl>(editRect(94), this, 94, &synth_, EditorSynth_c::kActionNextPreset, -1, 0, true));
    {
        auto save = std::make_unique<CFileDialog3Pl>(editRect(92), this, 92, &synth_);
        save->setTitle("Export Zelka Sound Program");
        save->setFilter(kPresetFilter, kPresetPattern);
        save->setRegistryName(kPresetDialogName);
        save->setMode(1);
        save->setAltAction(EditorSynth_c::kActionQuickSave, 92, 0);
        addTableControl(92, page, kNoKind, std::move(save));
    }
    // Chorus with its lamp.
    addKnob(64);
    if (auto lamp = bitmap(kLampBitmap))
        addTableControl(107, page, kButton, std::make_unique<COnLightPl>(editRect(107), this, 107, lamp));
    addKnob(65);
    addKnob(66);
    // The controller assignment's menu, the random sound.
    if (auto ecs = bitmap(kEcsBitmap)) {
        auto menu = std::make_unique<CMenuECS>(editRect(70), this, 70, &synth_, ecs);
        menu->rebuild();
        addTableControl(70, page, kMenu, std::move(menu), true);
    }
    {
        // The random-sound area reports through an Edit (kOther) rather than the editor's
        // listener.
        Edit& edit = registerEdit(103, page);
        edit.attach(std::make_unique<CTouchAreaPl>(editRect(103), &edit, 103, &synth_, EditorSynth_c::kActionRandomSound, -1, 0, false),
                    Edit::kOther);
    }
    addTableControl(95, page, kPageSwitch,
                    std::make_unique<CTouchAreaPl>(editRect(95), this, 95, &synth_, EditorSynth_c::kActionTogglePage, -1, 0, false));

    // The back page: two areas that flip back, the version.
    if (CModulFramePl* back = backPage_) {
        addTableControl(96, back, kPageSwitch,
                        std::make_unique<CTouchAreaPl>(backRect(96), this, 96, &synth_, EditorSynth_c::kActionTogglePage, -1, 0, false));
        // The version label starts with empty text and ignores the mouse, so clicks pass through
        // it.
        auto version = std::make_unique<gui::CTextLabel>(backRect(99), std::string(), this, 99);
        version->setFontSize(11);
        version->setFontColor(gui::kBlackCColor);
        version->setMouseEnabled(false);
        addTableControl(99, back, kTextDisplay, std::move(version), true);
        addTableControl(97, back, kPageSwitch,
                        std::make_unique<CTouchAreaPl>(backRect(97), this, 97, &synth_, EditorSynth_c::kActionTogglePage, -1, 0, false));
        // The zoom switch: 100 % and 200 %.
        if (auto zoom = bitmap(kZoomBitmap))
            zoomSwitch_ = back->addView(
                std::make_unique<CRadioButtonPl>(backRect(kZoomSwitchTag), zoomListener(), kZoomSwitchTag, 2, 1, true, zoom));
    }
    // Added last, this knob draws above every earlier control on the edit page.
    addKnob(62);
}

// ---------------------------------------------------------------------------------------------

void ZelkaEditor_c::onParamChanged(int tag) {
    // The hidden second entries of Spread and of Chorus Wet (the lamp) show the same parameters.
    if (tag == 59) queueUpdate(106);
    // Tags 106 and 107 show the same parameters as 59 and 64, so they must be redrawn along with
    // them.
    if (tag == 64) queueUpdate(107);
    // A matrix destination decides how its row's depth (and rows pointing at it) are shown.
    if (tag >= kFirstDestinationTag && tag < kFirstDestinationTag + kMatrixRows)
        for (int i = 0; i < kMatrixRows; ++i) queueUpdate(kFirstDepthTag + i);
}

// Returns an empty string when the entry is unbound. The entry index is the value minus the
// minimum: with a minimum of 0 and a value of 3, entry 3 of the list is named.
std::string ZelkaEditor_c::destinationName(int row) {
    const int tag = kFirstDestinationTag + row;
    const EditorSynth_c::EntryDescription_c d = synth_.describeEntry(tag);
    if (!d.bound) return std::string();
    return CMenuSimple::entryNameOf(d.list, d.entryWidth, d.maximum - d.minimum,
                                    synth_.getParameterInteger(tag) - d.minimum);
}

// Follows "Matrix Depth n" destinations to row n-1, for at most 5 steps. For example, row 2
// pointing at "Matrix Depth 1" leads to row 0, and if row 0 targets "Osc 1 Pitch" the result is
// 48. A loop such as row 0 pointing at "Matrix Depth 1" runs out its steps and gives 0, as do a
// row out of range and any other name.
int ZelkaEditor_c::depthRange(int row) {
    for (int depth = 0; depth < 5 && row >= 0 && row < kMatrixRows; ++depth) {
        const std::string name = destinationName(row);
        if (name == "Osc 1 Pitch" || name == "Osc 2 Pitch" || name == "Main Pitch") return 48;
        if (name == "Matrix Depth 1") row = 0;
        else if (name == "Matrix Depth 2") row = 1;
        else if (name == "Matrix Depth 3") row = 2;
        else return 0;
    }
    return 0;
}

// Null when the tag's control is missing or is not a CModDepthDisp.
CModDepthDisp* ZelkaEditor_c::depthDisplay(int row) const {
    return dynamic_cast<CModDepthDisp*>(controlOf(kFirstDepthTag + row));
}

// The range is set first, so the base refresh that follows already uses it.
void ZelkaEditor_c::updateControl(int tag) {
    // A depth display shows its row's range: semitones and cents for pitch destinations.
    if (tag >= kFirstDepthTag && tag < kFirstDepthTag + kMatrixRows)
        if (CModDepthDisp* display = depthDisplay(tag - kFirstDepthTag)) display->setPitchRange(depthRange(tag - kFirstDepthTag));
    SynthEditor_c::updateControl(tag);
}
