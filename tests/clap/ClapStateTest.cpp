// State through the host's streams, which move as little as 17 bytes per call: what one instance saves
// another loads, and both then render bit for bit alike; what is not a state of ours is refused
// without changing anything.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/clap/ClapTestHost.h"

namespace {

using clap_test::ClapTestHost_c;
using clap_test::EventList_c;
using clap_test::MemoryStream_c;
using clap_test::OutputList_c;

// A phrase: a chord, a release, a new note; the render of a few blocks.
std::vector<float> renderPhrase(ClapTestHost_c& host) {
    // 24 blocks of 512 frames, long enough to cover the chord, its release and the later note.
    std::vector<float> all, l, r;
    for (int block = 0; block < 24; ++block) {
        EventList_c in;
        if (block == 0) {
            in.add(EventList_c::note(clap::kEventNoteOn, 5, 48, 0.8, 1));
            in.add(EventList_c::note(clap::kEventNoteOn, 5, 55, 0.6, 2));
            in.add(EventList_c::note(clap::kEventNoteOn, 77, 63, 1.0, 3));
        }
        // Only key 55 is released, so 48 and 63 keep sounding into the new note at block 12.
        if (block == 10) in.add(EventList_c::note(clap::kEventNoteOff, 100, 55, 0.5, 2));
        if (block == 12) in.add(EventList_c::note(clap::kEventNoteOn, 300, 67, 0.7, 4));
        host.process(512, in, l, r);
        all.insert(all.end(), l.begin(), l.end());
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

// The instance is created but not activated; tests activate it only where they render.
class ClapState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.create());
        state = host.extension<clap::PluginState>(clap::kExtState);
        params = host.extension<clap::PluginParams>(clap::kExtParams);
        ASSERT_NE(state, nullptr);
        ASSERT_NE(params, nullptr);
    }
    // Works on any host, reading each parameter with its entry index as its id.
    std::vector<double> values(ClapTestHost_c& h) {
        const auto* p = h.extension<clap::PluginParams>(clap::kExtParams);
        std::vector<double> v(p->count(h.plugin()));
        for (std::size_t i = 0; i < v.size(); ++i) p->getValue(h.plugin(), static_cast<clap::Id>(i), &v[i]);
        return v;
    }
    // A sound of its own: a program and some values of the host's.
    void makeASound() {
        const auto* presets = host.extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
        ASSERT_NE(presets, nullptr);
        // Program 5 first, then three values through flush; the instance is inactive, so flush
        // runs on the main thread.
        ASSERT_TRUE(presets->fromLocation(host.plugin(), clap::kPresetLocationPlugin, nullptr, "5"));
        EventList_c in;
        in.add(EventList_c::paramValue(0, 11, 900.0));
        in.add(EventList_c::paramValue(0, 12, 40.0));
        in.add(EventList_c::paramValue(0, 29, 2.0));
        OutputList_c out;
        host.flush(in, out);
    }
    // With 17-byte chunks a state of more than 34 bytes takes more than two calls, which the check
    // below requires.
    std::vector<unsigned char> save(ClapTestHost_c& h, std::size_t chunk = 17) {
        MemoryStream_c stream(chunk);
        EXPECT_TRUE(h.extension<clap::PluginState>(clap::kExtState)->save(h.plugin(), stream.output()));
        EXPECT_GT(stream.calls, 2) << "the stream took several calls";
        return stream.bytes;
    }

    ClapTestHost_c host;
    const clap::PluginState* state = nullptr;
    const clap::PluginParams* params = nullptr;
};

TEST_F(ClapState, WhatOneSavesAnotherLoadsAndBothRenderAlike) {
    makeASound();
    const std::vector<unsigned char> saved = save(host);
    // More than the 16 bytes a header takes (magic, version, size), as withHeader lays it out.
    ASSERT_GT(saved.size(), 16u);
    EXPECT_EQ(std::memcmp(saved.data(), "ZlkS", 4), 0);

    ClapTestHost_c other;
    ASSERT_TRUE(other.create());
    // Loaded through the same chunk size, so the load too takes several reads.
    MemoryStream_c stream(17);
    stream.bytes = saved;
    ASSERT_TRUE(other.extension<clap::PluginState>(clap::kExtState)->load(other.plugin(), stream.input()));
    // The load read exactly the saved bytes, neither stopping short nor asking past the end.
    EXPECT_EQ(stream.position, saved.size());
    EXPECT_EQ(values(other), values(host));
    bool rescanned = false;
    for (std::uint32_t flags : other.rescans) rescanned |= (flags & clap::kParamRescanValues) != 0;
    EXPECT_TRUE(rescanned) << "the host reads the values again after a load";
    // The loaded one saves the same bytes again.
    EXPECT_EQ(save(other), saved);

    // Both activate only after the load, so the load above ran on an inactive instance.
    ASSERT_TRUE(host.activate());
    ASSERT_TRUE(other.activate());
    const std::vector<float> a = renderPhrase(host);
    const std::vector<float> b = renderPhrase(other);
    // -1 from firstDifference means the two renders agree at every sample.
    EXPECT_EQ(clap_test::firstDifference(a, b), -1);
    float peak = 0;
    for (float x : a) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f);
    other.destroy();
    EXPECT_TRUE(other.strayCalls().empty());
}

TEST_F(ClapState, ALoadWhileActiveTakesEffect) {
    makeASound();
    const std::vector<unsigned char> saved = save(host);
    ClapTestHost_c other;
    ASSERT_TRUE(other.create());
    ASSERT_TRUE(other.activate());
    std::vector<float> l, r;
    // One block is processed first, so the load comes into an instance that is already running
    // audio.
    other.process(256, EventList_c{}, l, r);
    MemoryStream_c stream(17);
    stream.bytes = saved;
    ASSERT_TRUE(other.extension<clap::PluginState>(clap::kExtState)->load(other.plugin(), stream.input()));
    EXPECT_EQ(values(other), values(host));
}

TEST_F(ClapState, WhatIsNotAStateOfOursIsRefusedAndChangesNothing) {
    makeASound();
    const std::vector<unsigned char> good = save(host);
    const std::vector<double> before = values(host);
    // Builds a 16-byte header: the magic in bytes 0..3, the version little-endian in 4..7, the
    // body size little-endian in 8..15; a size of 24 puts 24 in byte 8 and zeros after it.
    auto withHeader = [&](const char* magic, std::uint32_t version, std::uint64_t size) {
        std::vector<unsigned char> b(16);
        std::memcpy(b.data(), magic, 4);
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<unsigned char>(version >> (8 * i));
        for (int i = 0; i < 8; ++i) b[8 + i] = static_cast<unsigned char>(size >> (8 * i));
        return b;
    };
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(7);
    std::vector<unsigned char> noise(5000);
    for (auto& x : noise) x = static_cast<unsigned char>(random());
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"short", {'Z', 'l', 'k'}});
    cases.push_back({"noise", noise});
    auto wrongMagic = good;
    wrongMagic[0] = 'X';
    cases.push_back({"another magic", wrongMagic});
    auto later = good;
    // Byte 4 is the version's lowest byte.
    later[4] = 2;
    cases.push_back({"a later version", later});
    cases.push_back({"size 0", withHeader("ZlkS", 1, 0)});
    // 2^40 bytes claimed, far more than the stream holds.
    cases.push_back({"size huge", withHeader("ZlkS", 1, 1ull << 40)});
    auto cut = good;
    cut.resize(good.size() - 10);
    cases.push_back({"cut short", cut});
    // The header's size matches the noise exactly, so only the contents are wrong.
    auto garbage = withHeader("ZlkS", 1, noise.size());
    garbage.insert(garbage.end(), noise.begin(), noise.end());
    cases.push_back({"our header, noise after it", garbage});
    // Whole records with a tag nobody knows.
    auto unknown = withHeader("ZlkS", 1, 24);
    // A 24-byte record: an unknown tag, 24 little-endian after it, zeros to the end; the header's
    // size of 24 covers exactly this one record.
    const unsigned char record[24] = {'Q', 'Q', 'Q', 'Q', 24, 0, 0, 0, 0, 0, 0, 0};
    unknown.insert(unknown.end(), record, record + 24);
    cases.push_back({"an unknown record", unknown});
    // Each case gets a fresh stream with 17-byte chunks, and every parameter must keep its value
    // after the refusal.
    for (const Case& c : cases) {
        MemoryStream_c stream(17);
        stream.bytes = c.bytes;
        EXPECT_FALSE(state->load(host.plugin(), stream.input())) << c.what;
        EXPECT_EQ(values(host), before) << c.what;
    }
    // A stream that fails.
    clap::InputStream failing{};
    // A read that returns -1 reports an error under CLAP's stream rules, so the load must fail.
    failing.read = [](const clap::InputStream*, void*, std::uint64_t) -> std::int64_t { return -1; };
    EXPECT_FALSE(state->load(host.plugin(), &failing));
    clap::OutputStream stuck{};
    // A write that always returns 0 takes nothing; the save must give up instead of retrying
    // forever.
    stuck.write = [](const clap::OutputStream*, const void*, std::uint64_t) -> std::int64_t { return 0; };
    EXPECT_FALSE(state->save(host.plugin(), &stuck)) << "a stream that takes nothing does not hang the save";
    // Still itself afterwards.
    EXPECT_EQ(save(host), good);
}

}  // namespace
