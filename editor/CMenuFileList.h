// The bank and program lines: an option menu over the current instrument's bank list (folders) or
// program list (files) of the preset lists, with a placeholder ("- - -") for an empty list. It is
// rebuilt at every refresh, since the lists change. UI thread.
#pragma once

#include <string>

#include "editor/EditorSynth.h"
#include "editor/gui/COptionMenu.h"

class CMenuFileList : public gui::COptionMenu {
public:
    CMenuFileList(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth, bool folders,
                  const std::string& placeholder);

    // Refills from the list; index (the parameter entry's integer value) becomes current. An empty
    // list gives one entry, the placeholder; an index past the list leaves the menu empty.
    void rebuild(int index);
    // The menu holds only its placeholder: choosing it sends nothing.
    bool holdsPlaceholder() const { return placeholderShown_; }

private:
    EditorSynth_c* synth_;
    bool folders_;
    std::string placeholder_;
    bool placeholderShown_ = false;
};
