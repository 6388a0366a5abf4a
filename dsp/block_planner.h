// tBufferCalculator: plans how one buffer is cut into overlapping blocks of
// BlockSize (N) samples. Each block k (numbered from 1) takes NewLength(k)
// new samples from NewStart(k) on; the new samples of the blocks tile the
// buffer in order, at most N - Overlap per block, and the last block ends at
// the buffer's end. CarryStart(k) / CarryLength(k) name the buffer samples
// that lie just before the next block's new samples and complete it to N
// (for the last block: the last Overlap samples, carried into the next
// buffer); a carry that would begin before the buffer's start is clipped
// there.
//
// Replanning with unchanged arguments costs nothing; the arrays grow in steps
// of 20 blocks and never shrink, so the audio path allocates only when a
// buffer needs more blocks than any before.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrovan {

class tBufferCalculator {
public:
    // Plans (total, blockSize, overlap) at once. Overlap must be smaller
    // than blockSize: with no new samples per block the plan never ends.
    explicit tBufferCalculator(std::int32_t total = 200, std::int32_t blockSize = 128,
                               std::int32_t overlap = 32);

    // Makes the plan for a buffer of total samples; returns at once when
    // the three values are those of the current plan.
    void Calculate(std::int32_t total, std::int32_t blockSize, std::int32_t overlap);

    std::int32_t Total() const { return total_; }
    std::int32_t BlockSize() const { return blockSize_; }
    std::int32_t Overlap() const { return overlap_; }
    std::int32_t BlockCount() const { return blockCount_; }
    std::int32_t Capacity() const { return static_cast<std::int32_t>(newStart_.size()); }

    // Elements of block k; k outside 0 .. Capacity - 1 throws
    // std::out_of_range.
    std::int32_t NewStart(std::int32_t k) const;
    std::int32_t NewLength(std::int32_t k) const;
    std::int32_t CarryStart(std::int32_t k) const;
    std::int32_t CarryLength(std::int32_t k) const;

private:
    void Grow();
    void ClipCarry(std::size_t k);

    std::int32_t total_ = 0;
    std::int32_t blockSize_ = 0;
    std::int32_t overlap_ = 0;
    std::int32_t blockCount_ = 0;
    bool planned_ = false;
    std::vector<std::int32_t> newStart_;
    std::vector<std::int32_t> newLength_;
    std::vector<std::int32_t> carryStart_;
    std::vector<std::int32_t> carryLength_;
};

}  // namespace kestrovan
