// The library as a host meets it: one exported symbol, the entry's init and factory lookup, the
// descriptor, and create_plugin's answers to ids and hosts it must refuse.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/clap/ClapTestHost.h"

namespace {

using clap_test::ClapLibrary_c;
using clap_test::ClapTestHost_c;

// dlsym checks that known names cannot be resolved; nm then lists every defined dynamic symbol,
// one per line. The last name is the mangled form of ClapPlugin_c::descriptor().
TEST(ClapEntry, TheLibraryExportsOnlyClapEntry) {
    ASSERT_NE(ClapLibrary_c::entry(), nullptr) << ClapLibrary_c::error();
    void* handle = ClapLibrary_c::handle();
    for (const char* hidden : {"VSTPluginMain", "main", "createZelkaClap", "_ZN12ClapPlugin_c10descriptorEv"})
        EXPECT_EQ(::dlsym(handle, hidden), nullptr) << hidden << " is exported";
    // The dynamic symbol table itself: clap_entry is the only global definition.
    const std::string command = std::string("nm -D --defined-only '") + ZELKA_CLAP_PATH + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) symbols += line;
    ::pclose(pipe);
    // Skipped rather than failed when nm is absent or prints nothing.
    if (symbols.empty()) GTEST_SKIP() << "nm gave nothing";
    // The D type marks a symbol in the initialized data section, where the clap_entry object
    // lives.
    EXPECT_NE(symbols.find(" D clap_entry"), std::string::npos) << symbols;
    int globals = 0;
    // Each line ends in a newline, so counting newlines counts symbols: a single line naming
    // clap_entry gives 1.
    for (std::size_t at = 0; (at = symbols.find('\n', at)) != std::string::npos; ++at) ++globals;
    EXPECT_EQ(globals, 1) << symbols;
}

TEST(ClapEntry, VersionInitAndDeinitCountCalls) {
    const clap::PluginEntry* entry = ClapLibrary_c::entry();
    ASSERT_NE(entry, nullptr) << ClapLibrary_c::error();
    EXPECT_TRUE(clap::versionIsCompatible(entry->clapVersion));
    EXPECT_EQ(entry->clapVersion.major, 1u);
    // init again before deinit is allowed and answers true; each deinit undoes one init.
    EXPECT_TRUE(entry->init(ZELKA_CLAP_PATH));
    // The second init is accepted while the first is still in effect.
    EXPECT_TRUE(entry->init(ZELKA_CLAP_PATH));
    entry->deinit();
    entry->deinit();
    // After as many deinits as inits, the factory is still handed out.
    EXPECT_NE(entry->getFactory(clap::kPluginFactoryId), nullptr);
}

TEST(ClapEntry, TheFactoryAnswersOnlyToItsExactId) {
    const clap::PluginEntry* entry = ClapLibrary_c::entry();
    ASSERT_NE(entry, nullptr) << ClapLibrary_c::error();
    // The factory id followed by one extra byte, so a prefix comparison would wrongly accept it.
    const char withTrailingByte[] = {'c', 'l', 'a', 'p', '.', 'p', 'l', 'u', 'g', 'i', 'n', '-', 'f',
                                     'a', 'c', 't', 'o', 'r', 'y', '\x01', 0};
    // Null, empty, prefixes, a trailing space, suffixes, a case change and another factory's id:
    // only an exact, case-sensitive match is accepted.
    const char* const refused[] = {nullptr,
                                   "",
                                   "clap.plugin",
                                   "clap.plugin-factor",
                                   "clap.plugin-factory ",
                                   "clap.plugin-factory/2",
                                   "clap.plugin-factoryX",
                                   withTrailingByte,
                                   "CLAP.PLUGIN-FACTORY",
                                   "clap.preset-discovery-factory/2"};
    for (const char* id : refused) EXPECT_EQ(entry->getFactory(id), nullptr) << (id ? id : "(null)");
    EXPECT_NE(entry->getFactory("clap.plugin-factory"), nullptr);
}

TEST(ClapEntry, OneDescriptorWithStableIdAndFeatures) {
    const clap::PluginFactory* factory = ClapLibrary_c::factory();
    ASSERT_NE(factory, nullptr) << ClapLibrary_c::error();
    ASSERT_EQ(factory->getPluginCount(factory), 1u);
    // Indices past the single plugin, up to the largest uint32, give null.
    EXPECT_EQ(factory->getPluginDescriptor(factory, 1), nullptr);
    EXPECT_EQ(factory->getPluginDescriptor(factory, 0xFFFFFFFFu), nullptr);
    const clap::PluginDescriptor* d = factory->getPluginDescriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(clap::versionIsCompatible(d->clapVersion));
    EXPECT_STREQ(d->id, "com.morvane.zelka");
    EXPECT_STREQ(d->name, "Zelka Free");
    EXPECT_STREQ(d->vendor, "Morvane");
    EXPECT_STREQ(d->version, "3.1.2");
    // These optional texts must still be non-null pointers.
    for (const char* text : {d->url, d->manualUrl, d->supportUrl, d->description}) EXPECT_NE(text, nullptr);
    ASSERT_NE(d->features, nullptr);
    std::vector<std::string> features;
    // The list ends at a null pointer; the vector comparison also checks the order.
    for (const char* const* f = d->features; *f != nullptr; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
}

TEST(ClapEntry, CreatePluginRefusesUnknownIdsAndIncompatibleHosts) {
    const clap::PluginFactory* factory = ClapLibrary_c::factory();
    ASSERT_NE(factory, nullptr) << ClapLibrary_c::error();
    ClapTestHost_c host;
    const char* const refused[] = {nullptr, "", "com.morvane", "com.morvane.zelka2", "com.morvane.zelka ",
                                   "com.morvane.zelka\x01", "COM.MORVANE.ZELKA"};
    for (const char* id : refused)
        EXPECT_EQ(factory->createPlugin(factory, host.host(), id), nullptr) << (id ? id : "(null)");
    // A null host is refused even when the id is right.
    EXPECT_EQ(factory->createPlugin(factory, nullptr, "com.morvane.zelka"), nullptr);
    ClapTestHost_c::Options_c old;
    old.version = clap::Version{0, 9, 0};
    ClapTestHost_c oldHost(old);
    // A host declaring version 0.9.0 is refused, since compatibility needs a major version of at
    // least 1.
    EXPECT_EQ(factory->createPlugin(factory, oldHost.host(), "com.morvane.zelka"), nullptr);
    // Nothing is asked of a host before init.
    EXPECT_TRUE(host.calls().empty());
    EXPECT_TRUE(oldHost.calls().empty());
    const clap::Plugin* plugin = factory->createPlugin(factory, host.host(), "com.morvane.zelka");
    ASSERT_NE(plugin, nullptr);
    // The message is built only on failure, so front() is read only when calls is not empty.
    EXPECT_TRUE(host.calls().empty()) << host.calls().front().what;
    EXPECT_EQ(plugin->desc, factory->getPluginDescriptor(factory, 0));
    plugin->destroy(plugin);  // destroyed without init: allowed
}

}  // namespace
