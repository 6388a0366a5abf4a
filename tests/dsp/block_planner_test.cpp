/*
 * Plans how a run of new samples is cut into blocks of up to N samples with overlap C, and checks
 * the plans against tables. Calculate makes a plan, which the accessors then read by block number,
 * counted from 1. Each test reuses one calculator, so an old plan must not show through, though
 * capacity stays grown.
 */
#include "dsp/block_planner.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace kestrovan {
namespace {

struct Block {
    // New samples advance by N - C = 2560 a block. A carry ends with its block's new samples and
    // fills the next block to N: at 4915 the second block brings 2355, so the first carries 4096 -
    // 2355 = 1741, from 819.
    int newStart, newLength, carryStart, carryLength;
};

struct PlanCase {
    int total;
    std::vector<Block> blocks;
};

// N = 4096, C = 1536.
const PlanCase kPlans[] = {
    {2560, {{0, 2560, 1024, 1536}}},
    {4915, {{0, 2560, 819, 1741}, {2560, 2355, 3379, 1536}}},
    {5121, {{0, 2560, 1024, 1536}, {2560, 2560, 1025, 4095}, {5120, 1, 3585, 1536}}},
    {1000, {{0, 1000, 0, 1000}}},
    {0, {{0, 0, 0, 0}}},
    // N - C < L < N: the carry into the second block is clipped.
    {3000, {{0, 2560, 0, 2560}, {2560, 440, 1464, 1536}}},
};

TEST(BufferCalculator, PlansTheBuffer) {
    tBufferCalculator calc;
    for (const PlanCase& c : kPlans) {
        SCOPED_TRACE(c.total);
        calc.Calculate(c.total, 4096, 1536);
        ASSERT_EQ(calc.BlockCount(), static_cast<int>(c.blocks.size()));
        for (int k = 1; k <= calc.BlockCount(); ++k) {
            const Block& b = c.blocks[k - 1];
            EXPECT_EQ(calc.NewStart(k), b.newStart) << "block " << k;
            EXPECT_EQ(calc.NewLength(k), b.newLength) << "block " << k;
            EXPECT_EQ(calc.CarryStart(k), b.carryStart) << "block " << k;
            EXPECT_EQ(calc.CarryLength(k), b.carryLength) << "block " << k;
        }
    }
}

TEST(BufferCalculator, GrowsInStepsOfTwenty) {
    tBufferCalculator calc;
    EXPECT_EQ(calc.Capacity(), 20);
    // The steps fit blocks + 2 entries: 18 + 2 stays at 20, 19 + 2 needs 40. Fewer blocks later
    // shrink nothing.
    const struct {
        int blocks, capacity;
    } kSteps[] = {{18, 20}, {19, 40}, {38, 40}, {39, 60}, {5, 60}};
    for (const auto& s : kSteps) {
        calc.Calculate(s.blocks * 2560, 4096, 1536);
        EXPECT_EQ(calc.BlockCount(), s.blocks);
        EXPECT_EQ(calc.Capacity(), s.capacity) << s.blocks << " blocks";
        EXPECT_EQ(calc.NewStart(s.blocks) + calc.NewLength(s.blocks), s.blocks * 2560);
    }
    // The index is refused at the capacity, 60, although only 5 blocks are planned.
    EXPECT_THROW(calc.NewStart(60), std::out_of_range);
    EXPECT_THROW(calc.CarryLength(-1), std::out_of_range);
}

// The total stays 4915, so a plan reused because the total matches would fail here.
TEST(BufferCalculator, ReplansWhenBlockSizeOrOverlapChanges) {
    tBufferCalculator calc(4915, 4096, 1536);
    EXPECT_EQ(calc.BlockCount(), 2);
    calc.Calculate(4915, 8192, 3072);
    EXPECT_EQ(calc.BlockCount(), 1);
    EXPECT_EQ(calc.CarryStart(1), 1843);
    calc.Calculate(4915, 8192, 4096);
    EXPECT_EQ(calc.BlockCount(), 2);
    EXPECT_EQ(calc.NewLength(2), 819);
}

}  // namespace
}  // namespace kestrovan
