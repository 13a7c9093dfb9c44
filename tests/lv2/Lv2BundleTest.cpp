// The bundle as hosts read it: Turtle that parses and validates with zero errors, one control port per
// automatable parameter with the parameter table's symbol, name, range, kind, unit, logarithmic
// property, scale points and group, port defaults that are the default program's values, and the 56
// factory programs as presets with their names.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "formats/lv2/Lv2Ids.h"
#include "lv2/midi/midi.h"
#include "lv2/port-groups/port-groups.h"
#include "lv2/port-props/port-props.h"
#include "lv2/presets/presets.h"
#include "lv2/time/time.h"
#include "lv2/units/units.h"
#include "shell/Zelka.h"
#include "tests/lv2/Lv2TestHost.h"

namespace {

// Both the parse test and the validator get these four files from the bundle directory, which is
// why the validator's file count is expected to be at least 4.
const char* const kTurtleFiles[] = {"manifest.ttl", "Zelka.ttl", "Zelka_ui.ttl", "presets.ttl"};

// Runs a command; its exit status and what it printed (stdout and stderr).
int runCommand(const std::string& command, std::string& output) {
    // Cleared first so a reused string holds only this command's text.
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    // A failed popen returns -1, the same value as an abnormal exit below, so callers cannot tell
    // the two apart.
    if (pipe == nullptr) return -1;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // pclose gives a wait status, not an exit code: only a normal exit yields the command's own
    // code, while a command ended by a signal also reports -1.
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces in the bundle path intact for the shell; the path must not itself
// contain a single quote.
std::string quotedPath(const std::string& path) { return "'" + path + "'"; }

TEST(Lv2Bundle, EveryTurtleFileParses) {
    for (const char* file : kTurtleFiles) {
        std::string output;
        const std::string path = lv2test::World_c::get().bundleDir() + file;
        // serdi's exit status decides the result; its N-Triples output is thrown away, so only
        // messages reach `output`.
        EXPECT_EQ(runCommand("serdi -q -o ntriples " + quotedPath(path) + " > /dev/null", output), 0)
            << file << ": " << output;
    }
}

// lv2_validate exits 0 whatever it finds: its count is what counts.
TEST(Lv2Bundle, TheBundleValidatesWithZeroErrors) {
    std::string files;
    // Each path is prefixed with a space, giving " 'dir/manifest.ttl' 'dir/Zelka.ttl' ..." to
    // append to the command name.
    for (const char* file : kTurtleFiles) files += " " + quotedPath(lv2test::World_c::get().bundleDir() + file);
    std::string output;
    runCommand("lv2_validate" + files, output);
    // "Found N errors among M files (checked K restrictions)"
    int errors = -1, checked = 0;
    // The last "Found " is taken so that earlier text containing the word is not parsed as the
    // summary.
    const std::size_t at = output.rfind("Found ");
    ASSERT_NE(at, std::string::npos) << "no count in lv2_validate's output:\n" << output;
    // Both numbers must be read; `checked` receives the file count, not the restriction count.
    ASSERT_EQ(std::sscanf(output.c_str() + at, "Found %d errors among %d files", &errors, &checked), 2) << output;
    EXPECT_EQ(errors, 0) << output;
    EXPECT_GE(checked, 4);
}

class Lv2PortTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The lock is held across open(), so the parameter table is built as a host call would
        // build it.
        Synth::HostCallLock_c lock(zelka);
        zelka.open();
        ASSERT_TRUE(zelka.isOpened());
        ASSERT_NE(plugin, nullptr);
    }
    // Resolves a URI through the shared world, so nodes need not be created and freed by each
    // test.
    const LilvNode* node(const char* uri) { return world.uri(uri); }
    std::string portSymbol(const LilvPort* port) { return lilv_node_as_string(lilv_port_get_symbol(plugin, port)); }

    lv2test::World_c& world = lv2test::World_c::get();
    // Declared after `world`, so it is initialized after it; reordering these members would read
    // the plug-in from an uninitialized reference.
    const LilvPlugin* plugin = world.plugin();
    Zelka_c zelka;  // in this process: the parameter table the ports are made from
};

TEST_F(Lv2PortTable, TheFixedPortsComeFirst) {
    // Checked before ports 0 to 3 are fetched, so a short port list fails here rather than
    // yielding null ports.
    ASSERT_GE(lilv_plugin_get_num_ports(plugin), 4u);
    const char* symbols[] = {"events_in", "out_l", "out_r", "events_out"};
    const char* kinds[] = {LV2_ATOM__AtomPort, LV2_CORE__AudioPort, LV2_CORE__AudioPort, LV2_ATOM__AtomPort};
    const char* directions[] = {LV2_CORE__InputPort, LV2_CORE__OutputPort, LV2_CORE__OutputPort, LV2_CORE__OutputPort};
    // The three arrays are parallel, indexed by port number.
    for (std::uint32_t i = 0; i < 4; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_EQ(portSymbol(port), symbols[i]);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, node(kinds[i]))) << symbols[i];
        EXPECT_TRUE(lilv_port_is_a(plugin, port, node(directions[i]))) << symbols[i];
    }
    const LilvPort* in = lilv_plugin_get_port_by_index(plugin, 0);
    EXPECT_TRUE(lilv_port_supports_event(plugin, in, node(LV2_MIDI__MidiEvent)));
    EXPECT_TRUE(lilv_port_supports_event(plugin, in, node(LV2_TIME__Position)));
    EXPECT_TRUE(lilv_port_supports_event(plugin, lilv_plugin_get_port_by_index(plugin, 3), node(LV2_MIDI__MidiEvent)));
    // Created here and freed after the comparison, unlike the nodes returned by node().
    LilvNode* cls = lilv_new_uri(world.world(), LV2_CORE__InstrumentPlugin);
    EXPECT_TRUE(lilv_node_equals(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin)), cls));
    lilv_node_free(cls);
}

TEST_F(Lv2PortTable, EveryAutomatableParameterIsAControlPortAsTheTableDescribesIt) {
    // Control ports follow the four fixed ports, so the count starts at 4 and advances only for
    // automatable parameters.
    std::uint32_t port = 4;
    int locked = 0;
    // A parameter that describeParameter rejects is neither a port nor counted as locked.
    for (int index = 0; index < zelka.config().visibleParameterCount; ++index) {
        ParameterInfo_c info;
        if (!zelka.describeParameter(index, info)) continue;
        if (!info.automatable) {
            ++locked;
            continue;
        }
        SCOPED_TRACE(info.name);
        // Asserting before the fetch stops the test once the table describes more ports than the
        // bundle has.
        ASSERT_LT(port, lilv_plugin_get_num_ports(plugin));
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, port++);
        EXPECT_TRUE(lilv_port_is_a(plugin, p, node(LV2_CORE__ControlPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, p, node(LV2_CORE__InputPort)));
        EXPECT_EQ(portSymbol(p), info.symbol);
        LilvNode* name = lilv_port_get_name(plugin, p);
        EXPECT_EQ(std::string(lilv_node_as_string(name)), info.name);
        lilv_node_free(name);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, p, &def, &min, &max);
        ASSERT_TRUE(def && min && max);
        // Exact float equality: the bundle's range must be the table's double range rounded to
        // float.
        EXPECT_EQ(lilv_node_as_float(min), static_cast<float>(info.minimum));
        EXPECT_EQ(lilv_node_as_float(max), static_cast<float>(info.maximum));
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        // Every kind except continuous and toggle is integer, so an enumeration must carry both
        // lv2:integer and lv2:enumeration.
        const bool integer = info.kind != ParameterInfo_c::kContinuous && info.kind != ParameterInfo_c::kToggle;
        EXPECT_EQ(lilv_port_has_property(plugin, p, node(LV2_CORE__integer)), integer);
        EXPECT_EQ(lilv_port_has_property(plugin, p, node(LV2_CORE__enumeration)), info.kind == ParameterInfo_c::kEnumeration);
        EXPECT_EQ(lilv_port_has_property(plugin, p, node(LV2_CORE__toggled)), info.kind == ParameterInfo_c::kToggle);
        EXPECT_EQ(lilv_port_has_property(plugin, p, node(LV2_PORT_PROPS__logarithmic)), info.logarithmic);
        // The unit hosts show.
        LilvNode* unit = lilv_port_get(plugin, p, node(LV2_UNITS__unit));
        // Only Hz, sec, ms and % map to a unit URI; any other unit expects the port to have none.
        const std::string expectedUnit = info.unit == "Hz" ? LV2_UNITS__hz : info.unit == "sec" ? LV2_UNITS__s
                                         : info.unit == "ms" ? LV2_UNITS__ms : info.unit == "%" ? LV2_UNITS__pc : "";
        EXPECT_EQ(unit != nullptr ? std::string(lilv_node_as_uri(unit)) : std::string(), expectedUnit) << info.unit;
        lilv_node_free(unit);
        // The entries' names, as named values.
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, p);
        std::set<std::pair<float, std::string>> got, expected;
        LILV_FOREACH (scale_points, i, points) {
            const LilvScalePoint* sp = lilv_scale_points_get(points, i);
            got.insert({lilv_node_as_float(lilv_scale_point_get_value(sp)), lilv_node_as_string(lilv_scale_point_get_label(sp))});
        }
        lilv_scale_points_free(points);
        // Only enumerations expect scale points: label i sits at minimum + i, so minimum 0 with
        // labels {"A", "B"} expects (0, "A") and (1, "B"). Any other kind must have an empty set.
        if (info.kind == ParameterInfo_c::kEnumeration)
            for (std::size_t i = 0; i < info.labels.size(); ++i)
                expected.insert({static_cast<float>(info.minimum + static_cast<double>(i)), info.labels[i]});
        EXPECT_EQ(got, expected);
        // The group, by its symbol.
        LilvNode* group = lilv_port_get(plugin, p, node(LV2_PORT_GROUPS__group));
        ASSERT_NE(group, nullptr);
        // The group is a separate resource, so its symbol is read from the world rather than from
        // the port.
        LilvNode* groupSymbol = lilv_world_get(world.world(), group, node(LV2_CORE__symbol), nullptr);
        ASSERT_NE(groupSymbol, nullptr);
        EXPECT_EQ(std::string(lilv_node_as_string(groupSymbol)), info.group);
        lilv_node_free(groupSymbol);
        lilv_node_free(group);
    }
    // The port count must land exactly on the bundle's total, so the bundle has no port beyond the
    // table's.
    EXPECT_EQ(port, lilv_plugin_get_num_ports(plugin)) << "a port the table does not describe";
    EXPECT_GT(locked, 0) << "locked parameters are no ports";
    // Ports after the fixed four plus locked parameters account for all 67 described parameters.
    EXPECT_EQ(port - 4 + static_cast<std::uint32_t>(locked), 67u);
}

// A fresh instance's ports equal its sound: each default is the default program's value, as the VST
// 2.4 build holds it after start-up.
TEST_F(Lv2PortTable, PortDefaultsAreTheDefaultProgramsValues) {
    // The VST 2.4 instance supplies the values its default program holds after start-up.
    lv2test::VstInstance_c vst;
    ASSERT_TRUE(vst.ok());
    std::uint32_t port = 4;
    int differentFromTheTable = 0;
    for (int index = 0; index < zelka.config().visibleParameterCount; ++index) {
        ParameterInfo_c info;
        // The same skips as in the port table, so `port` stays on the port that belongs to
        // `index`.
        if (!zelka.describeParameter(index, info) || !info.automatable) continue;
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, port++);
        LilvNode* def = nullptr;
        lilv_port_get_range(plugin, p, &def, nullptr, nullptr);
        ASSERT_NE(def, nullptr);
        // The VST value is normalized; normalizedToPlain turns it into the plain value a port
        // default holds.
        const float expected = static_cast<float>(zelka.normalizedToPlain(index, vst.getParameter(index)));
        EXPECT_EQ(lilv_node_as_float(def), expected) << info.name;
        // Counts defaults that differ from the table's own default; at least one must differ,
        // otherwise this test could not tell program values from parameter defaults.
        differentFromTheTable += lilv_node_as_float(def) != static_cast<float>(info.defaultValue) ? 1 : 0;
        lilv_node_free(def);
    }
    EXPECT_GT(differentFromTheTable, 0) << "the program's values, not the parameters' own defaults";
}

TEST_F(Lv2PortTable, TheFactoryProgramsArePresetsWithTheirNames) {
    const std::vector<std::string> presets = world.presetUris();
    ASSERT_EQ(presets.size(), 56u);
    lv2test::VstInstance_c vst;
    for (std::size_t n = 0; n < presets.size(); ++n) {
        char number[24];
        // Zero-padded to two digits and counted from one: n = 0 gives "01", n = 55 gives "56".
        std::snprintf(number, sizeof number, "%02zu", n + 1);
        EXPECT_EQ(presets[n], std::string(lv2ids::kPresetPrefix) + number);
        // The preset's resource is loaded first, since its label is only in the world after lilv
        // reads the file that defines it.
        lilv_world_load_resource(world.world(), world.uri(presets[n]));
        LilvNode* label = lilv_world_get(world.world(), world.uri(presets[n]), node(LILV_NS_RDFS "label"), nullptr);
        ASSERT_NE(label, nullptr);
        // Preset n must carry the name of VST program n, the same index order the URIs follow.
        EXPECT_EQ(std::string(lilv_node_as_string(label)), vst.programName(static_cast<int>(n)));
        lilv_node_free(label);
    }
}

}  // namespace
