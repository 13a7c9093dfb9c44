// The answer of a string query to a plug-in: the text cut to what the host asked for, plus how far
// the plug-in actually wrote into the (zero-filled, larger) buffer it was handed.
#pragma once

#include <string>

#include "vst/Vst2.h"

struct StringReply_c {
    vst::intptr result = 0;  // the dispatcher's return value
    std::string text;        // terminated by the host at asked - 1 characters at most
    int asked = 0;           // the buffer size the plug-in was told it may use
    int written = 0;         // one past the last byte the plug-in changed (0 = nothing)

    bool overran() const { return written > asked; }
};
