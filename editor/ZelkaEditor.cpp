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
#include "editor/gui/CTextLabel.h"

namespace {

constexpr int kKnobSize = 25;
constexpr int kKnobFrames = 55;
constexpr double kKnobSweep = 330.0;
constexpr double kMenuHeight = 11;

// Editor actions of the command areas.
constexpr int kActionQuickSave = 13;
constexpr int kActionNextPreset = 15;
constexpr int kActionPreviousPreset = 16;
constexpr int kActionRandomSound = 50;
constexpr int kActionTogglePage = 51;

constexpr const char* kPresetFilter = "Standard FXP format";
constexpr const char* kPresetPattern = "*.fxp";
constexpr const char* kPresetDialogName = "ZelkaPresets";

gui::CRect at(double x, double y, double w, double h) { return gui::CRect::make(x, y, w, h); }

}  // namespace

ZelkaEditor_c::ZelkaEditor_c(EditorSynth_c& synth) : SynthEditor_c(synth, kTagCount, kMainBitmap, kBackBitmap) {
    fontColour_ = gui::CColor{204, 219, 237, 255};
    // The layout's bitmaps are loaded (and shared by every editor of the process) once.
    for (int id : {kEcsBitmap, kKnobStrip, kFilterTypeBitmap, kGlideModeBitmap, kLampBitmap}) bitmap(id);
    knobModeTag_ = kKnobModeTag;
    zoomSettingName_ = "ZelkaEditorZoom";
}

void ZelkaEditor_c::addKnob(int tag, double x, double y) {
    Edit& edit = registerEdit(tag, editPage_);
    edit.attach(std::make_unique<CMIKnob>(at(x, y, kKnobSize, kKnobSize), &edit, tag, bitmap(kKnobStrip), kKnobFrames,
                                          kKnobSweep, 0.0, false),
                Edit::kOther);
}

void ZelkaEditor_c::addMenu(int tag, double x, double y, double width) {
    auto menu = std::make_unique<CMenuWithSub>(at(x, y, width, kMenuHeight), this, tag, &synth_);
    menu->rebuild();
    addTableControl(tag, editPage_, kMenu, std::move(menu), true);
}

void ZelkaEditor_c::buildLayout() {
    CModulFramePl* page = editPage_;
    // Oscillator 1 and 2: waves, ranges, mix; detune and balance.
    addMenu(0, 73, 20, 53);
    addMenu(2, 73, 36, 53);
    addMenu(4, 127, 20, 21);
    addMenu(6, 127, 36, 21);
    addKnob(8, 70, 66);
    addMenu(1, 73, 124, 53);
    addMenu(3, 73, 140, 53);
    addMenu(5, 127, 124, 21);
    addMenu(7, 127, 140, 21);
    addKnob(9, 70, 170);
    addKnob(61, 120, 66);
    // Filter and its envelope.
    addKnob(11, 221, 24);
    addKnob(12, 271, 24);
    addKnob(17, 221, 86);
    addKnob(19, 271, 86);
    addKnob(21, 221, 128);
    addKnob(25, 271, 128);
    addKnob(23, 221, 170);
    addKnob(13, 271, 170);
    {
        Edit& edit = registerEdit(10, page);
        if (auto types = bitmap(kFilterTypeBitmap))
            edit.attach(std::make_unique<CRadioButtonPl>(at(215, 65, 88, 12), &edit, 10, 4, 1, true, types), Edit::kRadio);
    }
    // Amplifier and its envelope.
    addKnob(48, 321, 24);
    addKnob(49, 371, 24);
    addKnob(16, 321, 86);
    addKnob(18, 371, 86);
    addKnob(20, 321, 128);
    addKnob(24, 371, 128);
    addKnob(22, 321, 170);
    // LFO 1.
    addKnob(32, 487, 128);
    addKnob(26, 537, 128);
    addMenu(29, 431, 124, 45);
    addMenu(38, 431, 140, 45);
    // The modulation matrix: sources, depths, destinations.
    for (int i = 0; i < kMatrixRows; ++i) addMenu(kFirstSourceTag + i, 417, 23 + 11 * i, 106);
    for (int i = 0; i < kMatrixRows; ++i) {
        const int tag = kFirstDepthTag + i;
        Edit& edit = registerEdit(tag, page);
        edit.attach(std::make_unique<CModDepthDisp>(at(523, 23 + 11 * i, 36, 11), &edit, tag, &synth_), Edit::kDepth);
        setTableKind(tag, kDepthDisplay);
    }
    for (int i = 0; i < kMatrixRows; ++i) addMenu(kFirstDestinationTag + i, 559, 23 + 11 * i, 106);
    // Glide.
    addKnob(50, 637, 128);
    if (auto modes = bitmap(kGlideModeBitmap))
        addTableControl(51, page, kButton, std::make_unique<COnOffButtonPl>(at(587, 123, 30, 12), this, 51, modes, 4));
    addTableControl(52, page, kValueDisplay, std::make_unique<CVarDisplay>(at(585, 139, 33, 11), this, 52, &synth_));
    // The logo flips to the back page.
    addTableControl(69, page, kPageSwitch,
                    std::make_unique<CTouchAreaPl>(at(48, 250, 205, 25), this, 69, &synth_, kActionTogglePage, -1, 0, false));
    // Presets: bank and program lines, previous / import / next, SAVE.
    {
        auto bank = std::make_unique<CMenuFileList>(at(298, 231, 122, 13), this, 72, &synth_, true, "- - -");
        addTableControl(72, page, kFileListMenu, std::move(bank), true);
        auto program = std::make_unique<CMenuFileList>(at(298, 246, 122, 13), this, 73, &synth_, false, "- - -");
        addTableControl(73, page, kFileListMenu, std::move(program), true);
    }
    addTableControl(93, page, kNoKind,
                    std::make_unique<CTouchAreaPl>(at(270, 225, 15, 13), this, 93, &synth_, kActionPreviousPreset, -1, 0, true));
    {
        auto import = std::make_unique<CFileDialog3Pl>(at(270, 238, 15, 13), this, 91, &synth_);
        import->setTitle("Import Zelka Sound Program");
        import->setFilter(kPresetFilter, kPresetPattern);
        import->setRegistryName(kPresetDialogName);
        import->setMode(0);
        addTableControl(91, page, kNoKind, std::move(import));
    }
    addTableControl(94, page, kNoKind,
                    std::make_unique<CTouchAreaPl>(at(270, 251, 15, 13), this, 94, &synth_, kActionNextPreset, -1, 0, true));
    {
        auto save = std::make_unique<CFileDialog3Pl>(at(429, 226, 30, 12), this, 92, &synth_);
        save->setTitle("Export Zelka Sound Program");
        save->setFilter(kPresetFilter, kPresetPattern);
        save->setRegistryName(kPresetDialogName);
        save->setMode(1);
        save->setAltAction(kActionQuickSave, 92, 0);
        addTableControl(92, page, kNoKind, std::move(save));
    }
    // Chorus with its lamp.
    addKnob(64, 537, 232);
    if (auto lamp = bitmap(kLampBitmap))
        addTableControl(107, page, kButton, std::make_unique<COnLightPl>(at(531, 226, 7, 7), this, 107, lamp));
    addKnob(65, 587, 232);
    addKnob(66, 637, 232);
    // The controller assignment's menu, the random sound.
    if (auto ecs = bitmap(kEcsBitmap)) {
        auto menu = std::make_unique<CMenuECS>(at(429, 239, 30, 12), this, 70, &synth_, ecs);
        menu->rebuild();
        addTableControl(70, page, kMenu, std::move(menu), true);
    }
    {
        Edit& edit = registerEdit(103, page);
        edit.attach(std::make_unique<CTouchAreaPl>(at(429, 252, 30, 12), &edit, 103, &synth_, kActionRandomSound, -1, 0, false),
                    Edit::kOther);
    }
    addTableControl(95, page, kPageSwitch,
                    std::make_unique<CTouchAreaPl>(at(408, 168, 140, 46), this, 95, &synth_, kActionTogglePage, -1, 0, false));

    // The back page: two areas that flip back, the version.
    if (CModulFramePl* back = backPage_) {
        addTableControl(96, back, kPageSwitch,
                        std::make_unique<CTouchAreaPl>(at(70, 20, 300, 50), this, 96, &synth_, kActionTogglePage, -1, 0, false));
        auto version = std::make_unique<gui::CTextLabel>(at(387, 34, 68, 12), std::string(), this, 99);
        version->setFontSize(11);
        version->setFontColor(gui::kBlackCColor);
        version->setMouseEnabled(false);
        addTableControl(99, back, kTextDisplay, std::move(version), true);
        addTableControl(97, back, kPageSwitch,
                        std::make_unique<CTouchAreaPl>(at(420, 12, 133, 44), this, 97, &synth_, kActionTogglePage, -1, 0, false));
        // The zoom switch: 100 % and 200 %.
        if (auto zoom = bitmap(kZoomBitmap))
            zoomSwitch_ = back->addView(
                std::make_unique<CRadioButtonPl>(at(330, 259, 70, 12), zoomListener(), kZoomSwitchTag, 2, 1, true, zoom));
    }
    addKnob(62, 120, 171);
}

// ---------------------------------------------------------------------------------------------

void ZelkaEditor_c::onParamChanged(int tag) {
    // The hidden second entries of Spread and of Chorus Wet (the lamp) show the same parameters.
    if (tag == 59) queueUpdate(106);
    if (tag == 64) queueUpdate(107);
    // A matrix destination decides how its row's depth (and rows pointing at it) are shown.
    if (tag >= kFirstDestinationTag && tag < kFirstDestinationTag + kMatrixRows)
        for (int i = 0; i < kMatrixRows; ++i) queueUpdate(kFirstDepthTag + i);
}

std::string ZelkaEditor_c::destinationName(int row) {
    const int tag = kFirstDestinationTag + row;
    const EditorSynth_c::EntryDescription_c d = synth_.describeEntry(tag);
    if (!d.bound) return std::string();
    return CMenuSimple::entryNameOf(d.list, d.entryWidth, d.maximum - d.minimum,
                                    synth_.getParameterInteger(tag) - d.minimum);
}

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

CModDepthDisp* ZelkaEditor_c::depthDisplay(int row) const {
    return dynamic_cast<CModDepthDisp*>(controlOf(kFirstDepthTag + row));
}

void ZelkaEditor_c::updateControl(int tag) {
    // A depth display shows its row's range: semitones and cents for pitch destinations.
    if (tag >= kFirstDepthTag && tag < kFirstDepthTag + kMatrixRows)
        if (CModDepthDisp* display = depthDisplay(tag - kFirstDepthTag)) display->setPitchRange(depthRange(tag - kFirstDepthTag));
    SynthEditor_c::updateControl(tag);
}
