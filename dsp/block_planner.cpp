/*
 * Cuts a buffer into blocks in one forward pass over four parallel arrays indexed from 1, leaving
 * element 0 unused. A block's carry depends on the next block's length, so it is filled in one
 * round late, and the last one after the loop. The accessors read what the latest Calculate left.
 */
#include "dsp/block_planner.h"

namespace kestrovan {
namespace {
constexpr std::size_t kGrowStep = 20;
}

tBufferCalculator::tBufferCalculator(std::int32_t total, std::int32_t blockSize,
                                     std::int32_t overlap) {
    Grow();
    Calculate(total, blockSize, overlap);
}

void tBufferCalculator::Grow() {
    const std::size_t n = newStart_.size() + kGrowStep;
    newStart_.resize(n);
    newLength_.resize(n);
    carryStart_.resize(n);
    carryLength_.resize(n);
}

void tBufferCalculator::ClipCarry(std::size_t k) {
    // Start -12 with length 32 becomes start 0 with length 20.
    if (carryStart_[k] < 0) {
        carryLength_[k] += carryStart_[k];
        carryStart_[k] = 0;
    }
}

void tBufferCalculator::Calculate(std::int32_t total, std::int32_t blockSize,
                                  std::int32_t overlap) {
    if (planned_ && total == total_ && blockSize == blockSize_ && overlap == overlap_) return;
    planned_ = true;
    total_ = total;
    blockSize_ = blockSize;
    overlap_ = overlap;
    // 64 bits keep p + step from overflowing when total is near the int32 limit.
    const std::int64_t step = std::int64_t{blockSize} - overlap;
    std::size_t k = 0;
    std::int64_t p = 0;
    // Runs at least once, so a total of 0 still gives one block, of length 0.
    do {
        ++k;
        if (k + 1 >= newStart_.size()) Grow();
        newStart_[k] = static_cast<std::int32_t>(p);
        newLength_[k] = static_cast<std::int32_t>(p + step > total ? total - p : step);
        if (k > 1) {
            // Total 200, N 128, overlap 32 give lengths 96, 96, 8; block 2 then carries 120
            // samples from 72.
            carryLength_[k - 1] = blockSize - newLength_[k];
            carryStart_[k - 1] = newStart_[k] - carryLength_[k - 1];
            ClipCarry(k - 1);
        }
        p += newLength_[k];
    } while (p < total);
    carryLength_[k] = overlap;
    carryStart_[k] = total - overlap;
    ClipCarry(k);
    blockCount_ = static_cast<std::int32_t>(k);
}

std::int32_t tBufferCalculator::NewStart(std::int32_t k) const {
    return newStart_.at(static_cast<std::size_t>(k));
}
std::int32_t tBufferCalculator::NewLength(std::int32_t k) const {
    return newLength_.at(static_cast<std::size_t>(k));
}
std::int32_t tBufferCalculator::CarryStart(std::int32_t k) const {
    return carryStart_.at(static_cast<std::size_t>(k));
}
std::int32_t tBufferCalculator::CarryLength(std::int32_t k) const {
    return carryLength_.at(static_cast<std::size_t>(k));
}

}  // namespace kestrovan
