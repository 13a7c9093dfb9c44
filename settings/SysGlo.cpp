/*
 * Keeps the system settings as one parameter block in the settings store, under a value name built
 * from a short name and a suffix. loadSettings turns the stored hexadecimal text into
 * little-endian 32-bit words and passes them to set 0, but only when the first word is this
 * module's id. saveSettings writes set 0 back as hexadecimal text. parameterChanged ties the two
 * together: the first change before a successful load loads first, and every change is then saved
 * at once, so loaded records whether stored values have been applied.
 */
#include "settings/SysGlo.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/Support.h"
#include "settings/SettingsAccess.h"

SysGloBase_c::SysGloBase_c(const char* shortName, const char* suffix) {
    // A null short name or suffix counts as empty text, so SysGlo_c("Zelka") gives "ZelkaSysGlo".
    std::string name = shortName != nullptr ? shortName : "";
    name += suffix != nullptr ? suffix : "";
    copyText(valueName, name.c_str(), sizeof valueName);
}

bool SysGloBase_c::isLoaded() { return loaded; }

bool SysGloBase_c::loadSettings() {
    // With no parameter set, or no stored value, the earlier state comes back unchanged, so a call
    // after a successful load still answers true.
    if (parameterSet == nullptr) return loaded;
    std::vector<std::uint8_t> bytes;
    if (!readHexSetting(valueName, bytes)) return loaded;
    // Only a block of this module kind is read: a foreign or damaged value leaves the settings as they are.
    if (bytes.size() < 12) return loaded;
    // The block's words are little-endian.
    std::vector<std::int32_t> words((bytes.size() + 3) / 4, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        words[i / 4] = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[i / 4]) |
                                                 (static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4))));
    }
    if (words[0] != parameterSet->getModuleId()) return loaded;
    int size = static_cast<int>(bytes.size());
    // Word 1 is taken as the block's length only when it lies from 12 up to below the bytes read.
    // With 40 bytes and word 1 equal to 32, readData gets 32; with word 1 equal to 50, it gets 40.
    if (words[1] >= 12 && words[1] < size) size = words[1];  // text after the block is not read
    parameterSet->readData(words.data(), size, 0);
    loaded = true;
    return loaded;
}

bool SysGloBase_c::saveSettings() {
    if (parameterSet == nullptr) return false;
    const int size = parameterSet->getDataSize(0);
    if (size < 12) return false;
    // The buffer is rounded up to whole words and zeroed: a size of 50 gives 13 words (52 bytes).
    // The length writeData returns decides how many bytes are encoded.
    std::vector<std::int32_t> block(static_cast<std::size_t>(size + 3) / 4, 0);
    const int written = parameterSet->writeData(block.data(), 0);
    return writeHexSetting(valueName, block.data(), written);
}

void SysGloBase_c::parameterChanged(int set, int index) {
    // Once loaded, this step is skipped; when loading finds nothing, the change simply stays.
    if (!loaded && parameterSet != nullptr) {
        // Loading now must not undo the change that brought us here: keep it and put it back.
        const Parameter_c* p = index >= 0 ? parameterSet->getParameter(0, index) : nullptr;
        const bool isText = p != nullptr && p->getKind() == kParamText;
        const std::string text = isText ? std::string(p->getText()) : std::string();
        const int value = p != nullptr ? p->getValue() : 0;
        if (loadSettings() && p != nullptr) {
            if (isText) parameterSet->setString(0, index, text.c_str());
            else parameterSet->setValue(0, index, value);
        }
    }
    Part_c::parameterChanged(set, index);
    // Saving follows even when nothing was loaded, so the current set becomes the stored value.
    saveSettings();
}

SysGlo_c::SysGlo_c(const char* shortName) : SysGloBase_c(shortName, "SysGlo") {}

std::int32_t SysGlo_c::getModuleId() { return kModuleId; }

void SysGlo_c::defineSingleParameters(ParaSet_c** shared) {
    Parameter_c* p = beginDefinition(shared, 1, kParameterCount, 200);
    if (p == nullptr) return;
    // Enumeration labels are fixed-width pieces of one string: "Circular Linear " holds two
    // 8-character labels.
    p[kKnobMode].defineEnum("Cir/Lin Knob Movement", "", 0, 1, 8, 1, "Circular Linear ", nullptr);
    p[kNoteDisplayType].defineSwitch("NoteDisplayType", 0);
    p[kPadVelocity].defineSwitch("Pad Velocity", 1);
    p[kPanMode].defineEnum("PanMode", "", 0, 1, 5, 1, "EqVolEqPow", nullptr);
    p[kJumpToSaveDir].defineSwitch("Jump To Save Dir", 1);
    p[kFontColor].defineEnum("Font Color", "", 0, 2, 8, 0, "Red     LightRedWhite   ", nullptr);
    p[kDefaultPresetPath].defineString("Default Preset Path", true, true, nullptr);
    p[kDataPath].defineString("Data Path", true, true, nullptr);
    p[kVersionString].defineString("Version string to display", false, false, nullptr);
    p[kEditInsFollowsMorp].defineSwitch("EditIns follows Morp", 0);
    p[kEcsFollowsEditIns].defineSwitch("ECS follows EditIns", 0);
    endDefinition();
}
