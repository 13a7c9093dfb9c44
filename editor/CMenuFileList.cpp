/*
 * Fills an option menu from the synth's bank or program names, chosen by folders, and records
 * whether only the placeholder is showing.
 */
#include "editor/CMenuFileList.h"

CMenuFileList::CMenuFileList(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth,
                             bool folders, const std::string& placeholder)
    : gui::COptionMenu(size, listener, tag), synth_(synth), folders_(folders), placeholder_(placeholder) {
    setFontSize(12);
}

void CMenuFileList::rebuild(int index) {
    removeAllEntry();
    // Reset before any early return, so a stale placeholder flag never survives a rebuild.
    placeholderShown_ = false;
    const std::vector<std::string> names =
        synth_ != nullptr ? synth_->presetListNames(folders_) : std::vector<std::string>();
    if (names.empty()) {
        addEntry(placeholder_);
        setCurrent(0);
        placeholderShown_ = true;
        return;
    }
    if (index < 0 || index >= static_cast<int>(names.size())) return;
    // Empty names are shown as "unknown", so no menu line is blank.
    for (const std::string& name : names) addEntry(name.empty() ? std::string("unknown") : name);
    setCurrent(index);
}
