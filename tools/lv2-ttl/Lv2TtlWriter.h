// The Turtle files of the LV2 bundle (manifest.ttl, Zelka.ttl, Zelka_ui.ttl, presets.ttl), written from
// what the synth says about itself: its port map (formats/lv2/Lv2PortMap.h), the values of the default
// program as a fresh instance loads it, and the factory programs. Every number is written with a dot,
// whatever the locale.
//
// Threads: any (builds texts).
#pragma once

#include <string>
#include <vector>

#include "formats/lv2/Lv2PortMap.h"

class Lv2TtlWriter_c {
public:
    struct Plugin_c {
        std::string name;    // doap:name
        std::string vendor;  // the maintainer's name
        std::vector<Lv2PortMap_c::Control_c> controls;
        std::vector<float> defaults;  // by control: the default program's values
    };
    struct Preset_c {
        int number = 0;      // 1-based program number: the preset's permanent URI
        std::string label;
        std::vector<float> values;         // by control
        std::vector<unsigned char> state;  // the state property (Lv2StateChunk_c)
    };

    static std::string manifest(const std::vector<Preset_c>& presets);
    static std::string plugin(const Plugin_c& plugin);
    static std::string ui();
    static std::string presets(const Plugin_c& plugin, const std::vector<Preset_c>& presets);

    // Helpers, public for tests.
    static std::string presetUri(int number);
    static std::string number(double value);           // "0.5", "20000.0", "-12.0"
    static std::string quoted(const std::string& text);  // a Turtle string literal
    static std::string base64(const std::vector<unsigned char>& bytes);
    // The units: vocabulary's name of a parameter's unit, "" for none.
    static std::string unitOf(const std::string& unit);
};
