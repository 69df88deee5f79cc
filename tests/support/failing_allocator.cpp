#include "support/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Atomic: a call's own threads allocate too.
std::atomic<long> allocations_before_failure{-1};  // -1: never fail
std::atomic<bool> failed{false};

// Every replaceable allocation function funnels through here. The
// non-aligned array and nothrow forms call the plain one, so replacing that
// covers them; the aligned ones do not, so they are replaced as well.
bool fail_now() {
    long left = allocations_before_failure.load();
    while (left >= 0) {
        if (left == 0) {
            failed = true;
            return true;
        }
        if (allocations_before_failure.compare_exchange_weak(left, left - 1)) return false;
    }
    return false;
}
}  // namespace

namespace testing_support {

void fail_allocation_after(long successes) {
    failed = false;
    allocations_before_failure = successes < 0 ? -1 : successes;
}

bool disarm_failing_allocation() {
    allocations_before_failure = -1;
    return failed;
}

}  // namespace testing_support

void *operator new(std::size_t size) {
    if (fail_now()) throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

void *operator new(std::size_t size, std::align_val_t align) {
    if (fail_now()) throw std::bad_alloc();
    const std::size_t a = static_cast<std::size_t>(align);
    const std::size_t rounded = size == 0 ? a : (size + a - 1) / a * a;  // aligned_alloc wants a multiple
    if (void *p = std::aligned_alloc(a, rounded)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
