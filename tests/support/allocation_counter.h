// Counts every allocation through operator new in the test program, so that
// a test can show that an audio path allocates nothing at a steady buffer
// size. It replaces the program's operator new and delete: include it in
// one source file of a test program only. Shared libraries the program
// loads use the same operator new, so what they allocate counts too.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace kestrovan::test {
inline std::atomic<long> allocations{0};
}  // namespace kestrovan::test

// Out of line: the compiler must not pair the malloc and free it would see
// inlined with the new and delete of the callers.
__attribute__((noinline)) void* operator new(std::size_t size) {
    kestrovan::test::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    kestrovan::test::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
