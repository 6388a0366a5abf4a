// Every heap allocation of the test program, counted: a test binary that
// compiles allocation_counter.cpp has the one replaced operator new, so that
// a test can show that the audio path allocates nothing at a steady size.
//
//     const long before = test::AllocationCount();
//     ... the steady calls ...
//     EXPECT_EQ(test::AllocationCount() - before, 0);
#pragma once

namespace kestrovan::test {

// Allocations through operator new since the program started.
long AllocationCount();

}  // namespace kestrovan::test
