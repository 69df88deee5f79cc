/*
 * Counts the bytes that linked code requests through malloc and operator new, and keeps their
 * peak. Allocations go through obtain or obtain_aligned, which store the size in front of the
 * block, add it to in_use and raise peak; release and release_aligned read that size back and
 * subtract it. The two layouts differ, so a block must return through the matching release, with
 * its original alignment. Call reset_peak before the measured work and peak_bytes after it.
 */
#include "counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Under --wrap=malloc the linker sends malloc to __wrap_malloc, so obtain must use this name or it
// would call itself.
extern "C" void *__real_malloc(std::size_t);
extern "C" void __real_free(void *);

namespace {

// Every block carries its size in front, so that a release can be counted.
constexpr std::size_t header = 16;
// Atomic: the scaling program's calls allocate on several threads at once.
std::atomic<std::size_t> in_use{0}, base{0}, peak{0};

void *obtain(std::size_t size) {
    auto *p = static_cast<unsigned char *>(__real_malloc(size + header));
    if (!p) return nullptr;
    *reinterpret_cast<std::size_t *>(p) = size;
    // fetch_add returns the old total, hence the second size. The header is not counted.
    const std::size_t now = in_use.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once now is stored or another thread has
    // recorded at least as much.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p + header;
}

// Aligned blocks (the panels' large buffers start on huge-page boundaries):
// the size in the same place before the block, the block align bytes past
// the start of what was obtained.
void *obtain_aligned(std::size_t size, std::size_t align) {
    // Leaves room for the size in front of the block.
    if (align < header) align = header;
    // Size 100 at align 64 rounds to 128: 192 bytes are obtained, the size sits at p + 48 and the
    // block at p + 64.
    const std::size_t rounded = (size + align - 1) / align * align;
    auto *p = static_cast<unsigned char *>(std::aligned_alloc(align, align + rounded));
    if (!p) return nullptr;
    *reinterpret_cast<std::size_t *>(p + align - header) = size;
    const std::size_t now = in_use.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p + align;
}

void release_aligned(void *q, std::size_t align) {
    if (!q) return;
    // Must mirror obtain_aligned, or p would miss the start of the allocation.
    if (align < header) align = header;
    auto *p = static_cast<unsigned char *>(q) - align;
    in_use.fetch_sub(*reinterpret_cast<std::size_t *>(p + align - header), std::memory_order_relaxed);
    __real_free(p);
}

void release(void *q) {
    if (!q) return;
    auto *p = static_cast<unsigned char *>(q) - header;
    in_use.fetch_sub(*reinterpret_cast<std::size_t *>(p), std::memory_order_relaxed);
    __real_free(p);
}

}  // namespace

extern "C" void *__wrap_malloc(std::size_t size) { return obtain(size); }
extern "C" void __wrap_free(void *p) { release(p); }

void *operator new(std::size_t size) {
    if (void *p = obtain(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }

void *operator new(std::size_t size, std::align_val_t align) {
    if (void *p = obtain_aligned(size ? size : 1, static_cast<std::size_t>(align))) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void *p, std::align_val_t align) noexcept { release_aligned(p, static_cast<std::size_t>(align)); }
void operator delete[](void *p, std::align_val_t align) noexcept { release_aligned(p, static_cast<std::size_t>(align)); }
void operator delete(void *p, std::size_t, std::align_val_t align) noexcept {
    release_aligned(p, static_cast<std::size_t>(align));
}
void operator delete[](void *p, std::size_t, std::align_val_t align) noexcept {
    release_aligned(p, static_cast<std::size_t>(align));
}

namespace bench {

void reset_peak() {
    // With 1000 bytes in use, both become 1000; a later high of 1500 makes peak_bytes return 500.
    base = in_use.load();
    peak = base.load();
}

std::size_t peak_bytes() { return peak - base; }

}  // namespace bench
