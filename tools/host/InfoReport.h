// The report printed by `zelka-host info`: identity, flags, counts, canDo answers and every
// parameter of a loaded plug-in. UI thread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/host/LoadedPlugin.h"

class InfoReport_c {
public:
    // The canDo strings the report asks about.
    static const std::vector<const char*>& canDoStrings();

    // Opens the plug-in (effOpen, 44100 Hz, block size 512), writes the report and leaves it open.
    static void write(LoadedPlugin_c& plugin, std::FILE* out);

    // A unique ID as four characters (unprintable ones as '?').
    static std::string fourCC(vst::int32 id);
    // Text from a plug-in with control and non-ASCII bytes replaced by '?'.
    static std::string printable(const std::string& text);
    static const char* categoryName(vst::intptr category);
    static std::string flagNames(vst::int32 flags);
};
