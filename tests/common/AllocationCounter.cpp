/*
 * Replaces malloc, calloc, realloc, free, the aligned allocators and every operator new and delete
 * form with versions that forward to glibc's __libc_ entry points. On a thread that has called
 * arm(), they also bump shared atomic counters. Operator new and delete go through the replaced
 * malloc, aligned_alloc and free, so a C++ allocation is counted once, not twice. The armed flag
 * is per thread, while the counters and the first kSizesKept sizes are process-wide. A test calls
 * reset, arm, runs the code under test, disarm, and then reads allocations, frees and sizes.
 */
#include "tests/common/AllocationCounter.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// Only the sizes of the first 16 allocations counted since the last reset are stored; later ones
// still count but leave no size.
constexpr int kSizesKept = 16;

// Per-thread flag, so allocations on other threads go uncounted even while a test thread is armed;
// the counters themselves are shared atomics.
thread_local bool tArmed = false;
std::atomic<long> gAllocations{0};
std::atomic<long> gFrees{0};
std::atomic<std::size_t> gSizes[kSizesKept];

void noteAllocation(std::size_t size) {
    if (!tArmed) return;
    // fetch_add returns the count before this call, so the k-th allocation (from 0) fills
    // gSizes[k]; relaxed order suffices because the values are only tallies.
    const long k = gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (k < kSizesKept) gSizes[k].store(size, std::memory_order_relaxed);
}

void noteFree(void* pointer) {
    // Freeing a null pointer does nothing, so it is not counted as a free.
    if (tArmed && pointer != nullptr) gFrees.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace alloccount {

// gSizes is left as is; sizes() never reads past the new count, and new allocations overwrite it
// from index 0.
void reset() {
    gAllocations.store(0);
    gFrees.store(0);
}

void arm() { tArmed = true; }

void disarm() { tArmed = false; }
long allocations() { return gAllocations.load(); }
long frees() { return gFrees.load(); }

// Lists at most kSizesKept sizes even when more allocations were counted, e.g. after 20
// allocations only the first 16 sizes appear.
std::string sizes() {
    std::string text;
    const long n = allocations() < kSizesKept ? allocations() : kSizesKept;
    for (long i = 0; i < n; ++i) text += " " + std::to_string(gSizes[i].load());
    return text.empty() ? " none" : text;
}

}  // namespace alloccount

extern "C" {

void* malloc(std::size_t size) noexcept {
    noteAllocation(size);
    // Calling glibc's internal entry point rather than malloc keeps this definition from recursing
    // into itself.
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    // The product count * size is recorded as the size.
    noteAllocation(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) noexcept {
    // Each realloc counts as one allocation whatever pointer it gets, and no free is counted for a
    // block it may release.
    noteAllocation(size);
    return __libc_realloc(pointer, size);
}

void free(void* pointer) noexcept {
    noteFree(pointer);
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    // Alignment must be a power of two no smaller than a pointer, e.g. 24 fails because 24 & 23 is
    // 16; rejected calls are not counted and leave *out untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    noteAllocation(size);
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}

void* valloc(std::size_t size) noexcept {
    noteAllocation(size);
    // Page-size alignment is read from sysconf at each call.
    return __libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

}  // extern "C"

namespace {

void* allocateOrDie(std::size_t size) {
    // A zero-size request asks for one byte so that operator new returns a distinct non-null
    // pointer; going through the replaced malloc is what counts it.
    void* pointer = malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) std::abort();
    return pointer;
}

void* allocateAlignedOrDie(std::size_t size, std::align_val_t alignment) {
    const auto a = static_cast<std::size_t>(alignment);
    // Rounds the size up to a multiple of the alignment as aligned_alloc requires, e.g. 40 bytes
    // at alignment 64 becomes 64, and 0 also becomes 64.
    const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    void* pointer = aligned_alloc(a, rounded);
    if (pointer == nullptr) std::abort();
    return pointer;
}

}  // namespace

// The throwing forms abort on failure rather than throw std::bad_alloc; the nothrow forms return
// whatever malloc returns.
void* operator new(std::size_t size) { return allocateOrDie(size); }
void* operator new[](std::size_t size) { return allocateOrDie(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrDie(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrDie(size, alignment); }
// Every delete form, sized or aligned, ends in the replaced free, so each counts as one free on an
// armed thread.
void operator delete(void* pointer) noexcept { free(pointer); }
void operator delete[](void* pointer) noexcept { free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { free(pointer); }
