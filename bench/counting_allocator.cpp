/*
 * Tracks the bytes held through malloc and operator new by storing each block's size in front of
 * it and keeping a running total with its highest value. Both routes meet in obtain and release,
 * which call the real allocator directly and so never re-enter the wrappers. To measure a call,
 * use reset_peak, the call, then peak_bytes.
 */
#include "counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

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
    const std::size_t now = in_use.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this total is stored or another thread
    // has recorded one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p + header;
}

void release(void *q) {
    if (!q) return;
    // Steps back to the start of the real block, where obtain stored the size; q must therefore
    // come from obtain.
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

namespace bench {

void reset_peak() {
    base = in_use.load();
    peak = base.load();
}

std::size_t peak_bytes() { return peak - base; }

}  // namespace bench
