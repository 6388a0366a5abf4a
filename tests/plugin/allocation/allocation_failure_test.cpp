// The effect when memory runs out: a replaced global operator new fails the
// i-th allocation, for every i that creation, format setting and the first
// transforms make. Each run must end in a null handle or in an effect that
// works on, and the call in which the allocation failed must hand the host
// its samples back untouched. Nothing may leak: after the effect is freed,
// every block allocated since it was made is free again.
//
// Natively only: the product module takes operator new from the shared C++
// runtime, so the program's replacement reaches it (the Windows DLL carries
// its own runtime).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "support/module.h"

namespace {

std::atomic<long> allocations{0};
std::atomic<long> failAt{-1};
std::atomic<long> failures{0};
// Only the effect's allocations count: those made inside an entry point.
// Live counts the blocks allocated and not yet freed there.
std::atomic<bool> armed{false};
std::atomic<long> live{0};

void* Allocate(std::size_t size, std::size_t alignment) {
    if (armed.load()) {
        const long k = allocations.fetch_add(1) + 1;
        if (k == failAt.load()) {
            failures.fetch_add(1);
            throw std::bad_alloc();
        }
    }
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    if (armed.load()) live.fetch_add(1);
    return p;
}

void Free(void* p) noexcept {
    if (p == nullptr) return;
    if (armed.load()) live.fetch_sub(1);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }

namespace kestrovan::test {
namespace {

EntryPoints& Api() {
    static Module module(PRODUCT_MODULE);
    static EntryPoints api(module);
    return api;
}

// Runs one entry point call with the counting on.
template <class Call>
auto Armed(Call call) {
    armed.store(true);
    auto result = call();
    armed.store(false);
    return result;
}

struct Scenario {
    const char* name;
    unsigned rate;
    bool lifter;
    std::vector<std::int32_t> calls;  // the first transforms, in frames
};

// One run with the i-th allocation failing (none for 0): how many
// allocations it made. Checks the run's outcome as it goes.
long RunFailing(const Scenario& s, long i, const std::vector<float>& input) {
    EntryPoints& api = Api();
    const long liveBefore = live.load();
    allocations.store(0);
    failures.store(0);
    failAt.store(i == 0 ? -1 : i);

    void* effect = Armed([&] { return api.TamselCreateEffect(); });
    if (effect != nullptr) {
        const WaveFormatRecord format(3, 2, s.rate, 32);
        Armed([&] { return api.TamselSetInputFormat(effect, format.data()); });
        Armed([&] { return api.TamselSetParameter(effect, 9, s.lifter ? 1.0f : 0.0f); });
        std::size_t at = 0;
        for (std::int32_t length : s.calls) {
            std::vector<float> samples(input.begin() + static_cast<long>(2 * at),
                                       input.begin() + static_cast<long>(2 * (at + static_cast<std::size_t>(length))));
            const long failedBefore = failures.load();
            EXPECT_EQ(Armed([&] { return api.TamselTransformInPlace(effect, samples.data(), length); }), 0);
            if (failures.load() != failedBefore) {
                EXPECT_TRUE(std::memcmp(samples.data(), input.data() + 2 * at, samples.size() * sizeof(float)) == 0)
                    << s.name << ": allocation " << i << " failed in the call of " << length
                    << " frames, which changed the samples";
            }
            for (float v : samples) {
                if (!std::isfinite(v)) {
                    ADD_FAILURE() << s.name << ": allocation " << i << " failed, and the output is not finite";
                    break;
                }
            }
            at += static_cast<std::size_t>(length);
        }
        Armed([&] { return api.TamselFreeEffect(effect); });
    }
    failAt.store(-1);
    EXPECT_EQ(live.load(), liveBefore) << s.name << ": allocation " << i << " failed, and blocks leaked";
    return allocations.load();
}

TEST(AllocationFailure, EveryFailedAllocationGivesANullHandleOrAWorkingEffectAndLeaksNothing) {
    const Scenario scenarios[] = {
        // Buffered at 96 kHz: the block buffers grow to 9830 frames, the
        // input buffer beyond its first 8192, the lifter buffer once.
        {"buffered, lifter on", 96000, true, {512, 20000, 512}},
        // Direct at 44.1 kHz with a call of more than 18 blocks, which
        // grows the block planner.
        {"direct, long call", 44100, false, {60000, 8192}},
    };
    std::vector<float> input(2 * 80000);
    std::uint32_t seed = 1;
    for (float& v : input) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    }
    for (const Scenario& s : scenarios) {
        const long total = RunFailing(s, 0, input);
        ASSERT_GT(total, 5) << s.name;
        for (long i = 1; i <= total; ++i) RunFailing(s, i, input);
        std::printf("%s: failed each of %ld allocations in turn\n", s.name, total);
    }
}

}  // namespace
}  // namespace kestrovan::test
