#include "tools/lv2-ttl/Lv2TtlWriter.h"

#include <charconv>
#include <cstdio>
#include <set>
#include <sstream>

#include "formats/lv2/Lv2Ids.h"

namespace {

const char* const kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n";

const char* const kGenerated = "# Generated at build time by zelka-lv2-ttl from the synth itself. Do not edit.\n\n";

std::string iri(const std::string& uri) { return "<" + uri + ">"; }

std::string outputGroupUri() { return std::string(lv2ids::kPluginUri) + "#out"; }

std::string groupUri(const std::string& symbol) { return std::string(lv2ids::kPluginUri) + "#group-" + symbol; }

}  // namespace

std::string Lv2TtlWriter_c::presetUri(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return std::string(lv2ids::kPresetPrefix) + text;
}

// The shortest text that reads back as the same float (the ports' type), in plain notation.
std::string Lv2TtlWriter_c::number(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<float>(value), std::chars_format::fixed);
    std::string s(text, result.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::string Lv2TtlWriter_c::quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string Lv2TtlWriter_c::base64(const std::vector<unsigned char>& bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned>(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0u) |
                           (i + 2 < bytes.size() ? static_cast<unsigned>(bytes[i + 2]) : 0u);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

std::string Lv2TtlWriter_c::unitOf(const std::string& unit) {
    if (unit == "Hz") return "units:hz";
    if (unit == "sec") return "units:s";
    if (unit == "ms") return "units:ms";
    if (unit == "%") return "units:pc";
    return "";
}

std::string Lv2TtlWriter_c::manifest(const std::vector<Preset_c>& presets) {
    std::ostringstream t;
    t << kGenerated
      << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
         "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
         "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n\n";
    t << iri(lv2ids::kPluginUri) << "\n    a lv2:Plugin , lv2:InstrumentPlugin ;\n    lv2:binary <"
      << lv2ids::kDspBinary << "> ;\n    rdfs:seeAlso <Zelka.ttl> .\n\n";
    t << iri(lv2ids::kUiUri) << "\n    a ui:X11UI ;\n    lv2:binary <" << lv2ids::kUiBinary
      << "> ;\n    rdfs:seeAlso <Zelka_ui.ttl> .\n";
    for (const Preset_c& p : presets) {
        t << "\n" << iri(presetUri(p.number)) << "\n    a pset:Preset ;\n    lv2:appliesTo " << iri(lv2ids::kPluginUri)
          << " ;\n    rdfs:label " << quoted(p.label) << " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return t.str();
}

std::string Lv2TtlWriter_c::plugin(const Plugin_c& plugin) {
    std::ostringstream t;
    t << kGenerated << kPrefixes << "\n";
    t << iri(lv2ids::kPluginUri) << "\n"
      << "    a lv2:Plugin , lv2:InstrumentPlugin , doap:Project ;\n"
      << "    doap:name " << quoted(plugin.name) << " ;\n"
      << "    doap:maintainer [ foaf:name " << quoted(plugin.vendor) << " ] ;\n"
      << "    lv2:minorVersion " << lv2ids::kMinorVersion << " ;\n"
      << "    lv2:microVersion " << lv2ids::kMicroVersion << " ;\n"
      << "    lv2:requiredFeature urid:map ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
      << "    lv2:extensionData state:interface ;\n"
      << "    ui:ui " << iri(lv2ids::kUiUri) << " ;\n"
      << "    pg:mainOutput " << iri(outputGroupUri()) << " ;\n";
    t << "    lv2:port [\n"
      << "        a lv2:InputPort , atom:AtomPort ;\n"
      << "        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports midi:MidiEvent , time:Position ;\n"
      << "        lv2:designation lv2:control ;\n"
      << "        lv2:index " << Lv2PortMap_c::kEventsIn << " ;\n"
      << "        lv2:symbol \"events_in\" ;\n"
      << "        lv2:name \"Events In\"\n"
      << "    ] , [\n"
      << "        a lv2:OutputPort , lv2:AudioPort ;\n"
      << "        lv2:index " << Lv2PortMap_c::kOutLeft << " ;\n"
      << "        lv2:symbol \"out_l\" ;\n"
      << "        lv2:name \"Left\" ;\n"
      << "        lv2:designation pg:left ;\n"
      << "        pg:group " << iri(outputGroupUri()) << "\n"
      << "    ] , [\n"
      << "        a lv2:OutputPort , lv2:AudioPort ;\n"
      << "        lv2:index " << Lv2PortMap_c::kOutRight << " ;\n"
      << "        lv2:symbol \"out_r\" ;\n"
      << "        lv2:name \"Right\" ;\n"
      << "        lv2:designation pg:right ;\n"
      << "        pg:group " << iri(outputGroupUri()) << "\n"
      << "    ] , [\n"
      << "        a lv2:OutputPort , atom:AtomPort ;\n"
      << "        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports midi:MidiEvent ;\n"
      << "        lv2:index " << Lv2PortMap_c::kEventsOut << " ;\n"
      << "        lv2:symbol \"events_out\" ;\n"
      << "        lv2:name \"Events Out\"\n"
      << "    ]";
    for (std::size_t c = 0; c < plugin.controls.size(); ++c) {
        const Lv2PortMap_c::Control_c& control = plugin.controls[c];
        const ParameterInfo_c& info = control.info;
        t << " , [\n"
          << "        a lv2:InputPort , lv2:ControlPort ;\n"
          << "        lv2:index " << control.port << " ;\n"
          << "        lv2:symbol " << quoted(info.symbol) << " ;\n"
          << "        lv2:name " << quoted(info.name) << " ;\n"
          << "        lv2:default " << number(c < plugin.defaults.size() ? plugin.defaults[c] : info.defaultValue) << " ;\n"
          << "        lv2:minimum " << number(info.minimum) << " ;\n"
          << "        lv2:maximum " << number(info.maximum) << " ;\n";
        switch (info.kind) {
            case ParameterInfo_c::kEnumeration:
                t << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
                break;
            case ParameterInfo_c::kToggle:
                t << "        lv2:portProperty lv2:toggled ;\n";
                break;
            case ParameterInfo_c::kInteger:
                t << "        lv2:portProperty lv2:integer ;\n";
                break;
            case ParameterInfo_c::kContinuous:
                break;
        }
        if (info.logarithmic) t << "        lv2:portProperty pprop:logarithmic ;\n";
        if (info.kind == ParameterInfo_c::kEnumeration && !info.labels.empty()) {
            t << "        lv2:scalePoint ";
            for (std::size_t i = 0; i < info.labels.size(); ++i) {
                t << (i > 0 ? " , " : "") << "[\n            rdfs:label " << quoted(info.labels[i])
                  << " ;\n            rdf:value " << number(info.minimum + static_cast<double>(i)) << "\n        ]";
            }
            t << " ;\n";
        }
        const std::string unit = unitOf(info.unit);
        if (!unit.empty()) t << "        units:unit " << unit << " ;\n";
        t << "        pg:group " << iri(groupUri(info.group)) << "\n    ]";
    }
    t << " .\n\n";
    t << iri(outputGroupUri()) << "\n    a pg:StereoGroup , pg:OutputGroup ;\n    lv2:symbol \"out\" ;\n"
      << "    rdfs:label \"Output\" .\n";
    std::set<std::string> written;
    for (const Lv2PortMap_c::Control_c& control : plugin.controls) {
        if (!written.insert(control.info.group).second) continue;
        t << "\n" << iri(groupUri(control.info.group)) << "\n    a pg:Group , pg:InputGroup ;\n    lv2:symbol "
          << quoted(control.info.group) << " ;\n    rdfs:label " << quoted(control.info.groupName) << " .\n";
    }
    return t.str();
}

std::string Lv2TtlWriter_c::ui() {
    std::ostringstream t;
    t << kGenerated << kPrefixes << "\n";
    t << iri(lv2ids::kUiUri) << "\n"
      << "    a ui:X11UI ;\n"
      << "    lv2:binary <" << lv2ids::kUiBinary << "> ;\n"
      << "    lv2:minorVersion " << lv2ids::kMinorVersion << " ;\n"
      << "    lv2:microVersion " << lv2ids::kMicroVersion << " ;\n"
      << "    lv2:optionalFeature ui:parent , ui:resize , ui:noUserResize , ui:touch , ui:idleInterface ,\n"
      << "        <http://lv2plug.in/ns/ext/instance-access> , opts:options , urid:map ;\n"
      << "    lv2:extensionData ui:idleInterface ;\n"
      << "    opts:supportedOption ui:scaleFactor .\n";
    return t.str();
}

std::string Lv2TtlWriter_c::presets(const Plugin_c& plugin, const std::vector<Preset_c>& presets) {
    std::ostringstream t;
    t << kGenerated << kPrefixes;
    // The state property the presets carry (a host's own saved states use it too).
    t << "\n" << iri(lv2ids::kChunkUri) << "\n    a rdf:Property ;\n    rdfs:label \"Zelka sound\" ;\n"
      << "    rdfs:comment \"The whole sound: the control ports' values and the synth's chunk.\" ;\n"
      << "    rdfs:range atom:Chunk .\n";
    for (const Preset_c& p : presets) {
        t << "\n" << iri(presetUri(p.number)) << "\n"
          << "    a pset:Preset ;\n"
          << "    lv2:appliesTo " << iri(lv2ids::kPluginUri) << " ;\n"
          << "    rdfs:label " << quoted(p.label) << " ;\n"
          << "    lv2:port ";
        for (std::size_t c = 0; c < plugin.controls.size() && c < p.values.size(); ++c) {
            t << (c > 0 ? " , " : "") << "[\n        lv2:symbol " << quoted(plugin.controls[c].info.symbol)
              << " ;\n        pset:value " << number(p.values[c]) << "\n    ]";
        }
        t << " ;\n    state:state [\n        " << iri(lv2ids::kChunkUri) << " \"" << base64(p.state)
          << "\"^^xsd:base64Binary\n    ] .\n";
    }
    return t.str();
}
