// Every per-bin kernel of every instruction set over many lengths (the
// remainders of both lane widths, and lengths around and far beyond them),
// on its arrays placed right after a guard and one element further on, with
// guard values around every array that must come out untouched. The result
// must be, bit for bit, what the portable kernel gives one element at a
// time: no lane of a padded tail may leak into the elements, and no element
// may depend on where the vector groups fall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dsp/fast_math.h"
#include "dsp/random.h"
#include "dsp/simd/instruction_set.h"
#include "support/guarded_buffer.h"
#include "support/random_samples.h"

namespace kestrovan::test {
namespace {

using simd::TInstructionSet;

constexpr int kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 32, 64, 65, 100, 999, 4095};

// The arrays of one kernel call: floats (Width floats an element: 1 for a
// value, 2 for a bin) and bools, each between guards.
struct Arrays {
    std::vector<Guarded<float>> floats;
    std::vector<Guarded<bool>> bools;
    TRandom random;

    float* F(int a, int element) { return floats[a].data() + width[a] * element; }
    bool* B(int a, int element) { return bools[a].data() + element; }
    std::vector<int> width;
};

struct KernelCase {
    const char* name;
    std::vector<int> floatWidths;  // per float array
    int boolArrays;
    float scale;  // of the random inputs
    // Runs the kernel over elements first .. first + count - 1.
    std::function<void(const fastmath::TKernels&, Arrays&, int first, int count)> run;
    // Reshapes the random inputs of n elements where the kernel's cases of
    // interest need inputs that random ones rarely are.
    std::function<void(Arrays&, int n)> shape = nullptr;
};

const fastmath::TCentreSettings kRemove{false, 0.4f, 0.6f};
const fastmath::TCentreSettings kIsolate{true, 0.4f, 0.6f};

const KernelCase kCases[] = {
    {"binPhase", {1, 1, 1}, 0, 2.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) { k.binPhase(x.F(0, i), x.F(1, i), x.F(2, i), n); }},
    {"polarAngle", {1, 1, 1}, 0, 2.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) { k.polarAngle(x.F(0, i), x.F(1, i), x.F(2, i), n); }},
    // Up to 8 apart: some lanes beyond 2 pi go to the plain form.
    {"phaseDistance", {1, 1, 1}, 0, 4.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) {
         k.phaseDistance(x.F(0, i), x.F(1, i), x.F(2, i), n);
     }},
    // Negative powers give NaN, zeros -inf.
    {"halfLog", {1, 1}, 0, 1.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) { k.halfLog(x.F(0, i), x.F(1, i), n); }},
    // Zeros are silent bins: each draws the next random floor in bin order.
    {"rectToLogPolar", {2}, 0, 1.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) { k.rectToLogPolar(x.F(0, i), n, x.random); }},
    // Angles up to 12000 rad: lanes beyond 8192 go to the plain form.
    {"logPolarToRect", {2}, 0, 12000.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) { k.logPolarToRect(x.F(0, i), n); }},
    {"centreAnalysisRemove", {2, 2, 1, 1, 1, 1}, 1, 1.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) {
         k.centreAnalysis(x.F(0, i), x.F(1, i), x.F(2, i), x.F(3, i), n, kRemove, x.B(0, i), x.F(4, i), x.F(5, i));
     }},
    {"centreAnalysisIsolate", {2, 2, 1, 1, 1, 1}, 1, 1.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) {
         k.centreAnalysis(x.F(0, i), x.F(1, i), x.F(2, i), x.F(3, i), n, kIsolate, x.B(0, i), x.F(4, i), x.F(5, i));
     }},
    {"centreApplyRemove", {2, 2, 1, 1}, 1, 1.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) {
         k.centreApply(x.F(0, i), x.F(1, i), x.B(0, i), x.F(2, i), x.F(3, i), n, false);
     }},
    {"centreApplyIsolate", {2, 2, 1, 1}, 1, 1.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) {
         k.centreApply(x.F(0, i), x.F(1, i), x.B(0, i), x.F(2, i), x.F(3, i), n, true);
     }},
    // Left, right, level and phase scales, ratio, weight. Every other bin
    // nearly agrees in both channels, so that both terms of its weight lie
    // inside their windows; the scales are positive, as the separator's are.
    {"softCentre", {2, 2, 1, 1, 1, 1}, 0, 1.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) {
         k.softCentre(x.F(0, i), x.F(1, i), x.F(2, i), x.F(3, i), n, 1.2f, x.F(4, i), x.F(5, i));
     },
     [](Arrays& x, int n) {
         for (int i = 0; i < n; i += 2) {
             x.F(1, i)[0] = x.F(0, i)[0] * 1.05f;
             x.F(1, i)[1] = x.F(0, i)[1] * 0.97f;
         }
         for (int i = 0; i < n; ++i) {
             *x.F(2, i) = std::fabs(*x.F(2, i)) * 4.0f;
             *x.F(3, i) = std::fabs(*x.F(3, i)) * 2.0f;
         }
     }},
    {"scale", {1}, 0, 1.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) { k.scale(x.F(0, i), n, 0.375f); }},
    {"applyLifter", {1, 1, 1}, 0, 1.0f,
     [](const fastmath::TKernels& k, Arrays& x, int i, int n) { k.applyLifter(x.F(0, i), x.F(1, i), x.F(2, i), n); }},
};

// The inputs of a case at length n (the same for every set and offset):
// random values, with exact zeros and a few large ones among them.
Arrays MakeArrays(const KernelCase& c, int n, std::size_t offset) {
    Arrays x;
    x.width = c.floatWidths;
    for (std::size_t a = 0; a < c.floatWidths.size(); ++a) {
        std::vector<float> v = RandomSamples(c.floatWidths[a] * n, 101u + 7u * static_cast<std::uint32_t>(a));
        for (std::size_t j = 0; j < v.size(); ++j) {
            v[j] *= c.scale;
            if (j % 13 == 5) v[j] = 0.0f;
            if (j % 17 == 3) v[j] *= 3.0f;
        }
        x.floats.emplace_back(v, offset);
    }
    for (int a = 0; a < c.boolArrays; ++a) {
        const std::vector<float> r = RandomSamples(n, 900u + static_cast<std::uint32_t>(a));
        std::vector<bool> flags(r.size());
        for (std::size_t j = 0; j < r.size(); ++j) flags[j] = r[j] > 0.0f;
        // Guards of true: a kernel that wrote a decision past the end would
        // write 0 or 1, and 0 shows.
        x.bools.emplace_back(flags, offset, true);
    }
    if (c.shape) c.shape(x, n);
    return x;
}

// Every array's contents after the call, as bits.
std::vector<std::uint32_t> Contents(const Arrays& x) {
    std::vector<std::uint32_t> bits;
    for (const Guarded<float>& g : x.floats) {
        for (float f : g.values()) {
            std::uint32_t u;
            std::memcpy(&u, &f, sizeof u);
            bits.push_back(u);
        }
    }
    for (const Guarded<bool>& g : x.bools) {
        for (bool b : g.values()) bits.push_back(b ? 1u : 0u);
    }
    return bits;
}

std::string SetName(const testing::TestParamInfo<TInstructionSet>& set) { return simd::Name(set.param); }

class PerBinKernelLengths : public testing::TestWithParam<TInstructionSet> {};

TEST_P(PerBinKernelLengths, EveryLengthAndOffsetGivesThePortableElementsAndKeepsTheGuards) {
    if (!simd::Available(GetParam())) GTEST_SKIP() << "not available here";
    const fastmath::TKernels& kernels = fastmath::Kernels(GetParam());
    const fastmath::TKernels& portable = fastmath::Kernels(TInstructionSet::Portable);
    for (const KernelCase& c : kCases) {
        for (int n : kLengths) {
            Arrays expected = MakeArrays(c, n, 0);
            for (int i = 0; i < n; ++i) c.run(portable, expected, i, 1);
            const std::vector<std::uint32_t> want = Contents(expected);
            for (std::size_t offset : {0u, 1u}) {
                Arrays actual = MakeArrays(c, n, offset);
                c.run(kernels, actual, 0, n);
                for (const auto& g : actual.floats) EXPECT_TRUE(g.GuardsIntact()) << c.name << " n " << n << " offset " << offset;
                for (const auto& g : actual.bools) EXPECT_TRUE(g.GuardsIntact()) << c.name << " n " << n << " offset " << offset;
                const std::vector<std::uint32_t> got = Contents(actual);
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t j = 0; j < got.size(); ++j) {
                    if (got[j] != want[j]) {
                        ADD_FAILURE() << c.name << ", n " << n << ", offset " << offset << ": first difference at output "
                                      << j << " (bits " << std::hex << got[j] << " instead of " << want[j] << ")";
                        break;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PerBinKernelLengths,
                         testing::Values(TInstructionSet::Portable, TInstructionSet::Sse2, TInstructionSet::Avx2),
                         SetName);

}  // namespace
}  // namespace kestrovan::test
