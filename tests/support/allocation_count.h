// Counts every heap allocation of the test binary that includes this header
// (in one of its files only: it replaces the global operator new), so that a
// test can show that an audio path allocates nothing: compare Allocations()
// before and after.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace kestrovan::test {
inline std::atomic<long> allocationCount{0};
inline long Allocations() { return allocationCount.load(std::memory_order_relaxed); }
}  // namespace kestrovan::test

// Out of line: the compiler must not pair the malloc and free it would see
// inlined with the new and delete of the callers.
__attribute__((noinline)) void* operator new(std::size_t size) {
    kestrovan::test::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
