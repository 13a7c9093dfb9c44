// The LV2 build's run() allocates nothing: notes, controllers (learned ones move parameters on the
// audio thread), pitch bend, a program change, tempo, port changes of every kind and the event output,
// block after block.
//
// This binary replaces malloc and its relatives (forwarding to glibc's own entry points). The plug-in
// links its C++ runtime statically, so its operator new ends in malloc, which resolves to the
// definitions here. Counting is armed on the test's thread only around the plug-in's run(), so the
// host's own work and the plug-in's other threads (its idle timer) are not counted.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "tests/lv2/Lv2TestHost.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

thread_local bool tArmed = false;
long gAllocations = 0;  // the armed thread's own count
std::size_t gFirstSize = 0;

void note(std::size_t size) {
    if (!tArmed) return;
    if (gAllocations++ == 0) gFirstSize = size;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept {
    note(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    note(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) noexcept {
    note(size);
    return __libc_realloc(pointer, size);
}
void free(void* pointer) noexcept { __libc_free(pointer); }
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    note(size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    note(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    note(size);
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}
}  // extern "C"

namespace {

void arm() { tArmed = true; }
void disarm() { tArmed = false; }

TEST(Lv2Alloc, TheCounterSeesAllocationsOnlyWhileArmed) {
    void* (*volatile allocate)(std::size_t) = &malloc;
    gAllocations = 0;
    arm();
    void* p = allocate(40);
    disarm();
    free(p);
    void* q = allocate(8);
    free(q);
    EXPECT_EQ(gAllocations, 1);
    EXPECT_EQ(gFirstSize, 40u);
}

TEST(Lv2Alloc, RunAllocatesNothing) {
    lv2test::Instance_c instance;
    ASSERT_TRUE(instance.ok());
    instance.activate();
    // A first pass unarmed: what any first use sets up once is not the audio path's business.
    for (int i = 0; i < 8; ++i) {
        instance.addMidi(0, {0x90, static_cast<std::uint8_t>(48 + i), 100});
        instance.run(256);
    }
    instance.beforeRun = &arm;
    instance.afterRun = &disarm;
    gAllocations = 0;
    for (int block = 0; block < 400; ++block) {
        const auto step = static_cast<std::uint8_t>(block % 100);
        instance.addPosition(0, 100.0f + static_cast<float>(block % 50), block % 2 == 0 ? 1.0f : 0.0f);
        instance.addMidi(3, {0x90, static_cast<std::uint8_t>(40 + block % 40), 90});
        instance.addMidi(100, {0x80, static_cast<std::uint8_t>(40 + (block + 20) % 40), 0});
        instance.addMidi(120, {0xB0, 80, step});  // a factory controller: the cutoff
        instance.addMidi(130, {0xB0, 1, step});   // the modulation wheel
        instance.addMidi(140, {0xE0, 0, step});   // pitch bend
        if (block == 200) instance.addMidi(150, {0xC0, 8});  // a program change (applied off the audio thread)
        instance.control("filter_cutoff") = 100.0f + 50.0f * static_cast<float>(block % 200);
        instance.control("osc_1_wave_1") = static_cast<float>(block % 30);
        instance.control("lfo_1_sync") = static_cast<float>(block % 2);
        instance.control("amp_env_attack") = 0.01f * static_cast<float>(block % 7);
        instance.run(256);
    }
    instance.beforeRun = nullptr;
    instance.afterRun = nullptr;
    EXPECT_EQ(gAllocations, 0) << "first allocation: " << gFirstSize << " bytes";
}

}  // namespace
