#include "support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Out of line: the compiler must not pair the malloc and free it would see
// inlined with the new and delete of the callers.
__attribute__((noinline)) void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The no-throw form too, so that everything it hands out is freed by the
// delete below (a sanitizer's own no-throw new would not pair with it).
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kestrovan::test {

long AllocationCount() { return allocations.load(std::memory_order_relaxed); }

}  // namespace kestrovan::test
