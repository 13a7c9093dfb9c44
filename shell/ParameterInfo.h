// A parameter as the formats whose hosts show values in their own units see it (LV2 ports, CLAP
// parameters): its name, a stable symbol, its group, range and default in the parameter's own units
// (the number shown, the index of an enumeration's entry, 0 and 1 for a switch), its unit and the
// names of an enumeration's entries. Built by Synth::describeParameter from the parameter table.
#pragma once

#include <string>
#include <vector>

struct ParameterInfo_c {
    enum Kind { kContinuous, kInteger, kEnumeration, kToggle };

    int index = -1;           // the host index (the entry of instrument 0)
    std::string name;         // "Filter Cutoff"
    std::string symbol;       // "filter_cutoff": a C identifier, unique and stable
    std::string group;        // "filter": the group's symbol
    std::string groupName;    // "Filter"
    Kind kind = kContinuous;
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    double step = 1.0;        // the smallest change (1 / 10^decimals)
    std::string unit;         // as the parameter names it: "Hz", "sec", "%", "" ...
    bool logarithmic = false; // the range is spread exponentially (and the minimum is above 0)
    bool automatable = true;  // false: the host cannot set it (the instrument locks it)
    std::vector<std::string> labels;  // enumeration: the entries' names, minimum..maximum
};
