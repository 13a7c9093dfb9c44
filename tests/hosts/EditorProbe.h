// The questions a test asks an editor about what it has seen, through effVendorSpecific:
// index = kEditorProbeIndex, value = one of EditorProbeQuery; the answer is the dispatcher's result.
// The fixture plug-in answers them all; any other editor may answer them too (a plug-in that does not
// returns 0 to every one, and tests that need the answers are then left out for it).
#pragma once

#include "vst/Vst2.h"

constexpr vst::int32 kEditorProbeIndex = vst::fourCC('Z', 'k', 'P', 'b');

enum EditorProbeQuery : int {
    kProbeAnswers = 1,        // 1 when the editor answers these queries at all
    kProbeIdles = 2,          // effEditIdle calls while open
    kProbeExposes = 3,        // Expose events
    kProbePaints = 4,         // times the window was filled
    kProbeButtonPresses = 5,  // ButtonPress events in the editor's window (real or synthetic)
    kProbeLastButtonX = 6,    // where the last one was, in window pixels
    kProbeLastButtonY = 7,
    kProbeKeyPresses = 8,     // KeyPress events in the editor's window
    kProbeSyntheticKeys = 9,  // those among them sent by a client (xcb_send_event)
    kProbeLastKeycode = 10,
    kProbeEditKeyDowns = 11,  // effEditKeyDown calls
    kProbeLastEditKey = 12,   // their last character (index)
    kProbeWindowGone = 13,    // 1 when the editor's window was destroyed under it (its parent went first)
    kProbePumpTurns = 14,     // turns of the editor's own event pump (for hosts that never idle)
    kProbeWindow = 15,        // the editor's window (XID), 0 when closed
};

// The fixture plug-in only: how its next effEditOpen behaves (effVendorSpecific, index =
// kFixtureConfigIndex, value = a combination of FixtureOpenFlags), to show what each host does
// with an editor that leaves the mapping to it.
constexpr vst::int32 kFixtureConfigIndex = vst::fourCC('Z', 'k', 'C', 'f');

enum FixtureOpenFlags : int {
    kFixtureLeavesMapping = 1,  // does not map its own window
    kFixtureXembedUnmapped = 2, // _XEMBED_INFO = {0, 0} instead of {0, XEMBED_MAPPED}
};
