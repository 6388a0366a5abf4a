#include "dsp/block_engine.h"

#include <algorithm>
#include <cmath>

#include "platform/dialogs.h"
#include "platform/fpu.h"

namespace kestrovan {
namespace {

std::int32_t RoundToInt(std::int32_t n, float fraction) {
    // Ties to even, under the default rounding mode.
    return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(n) * fraction));
}

std::int32_t ClampToInt(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, INT32_MAX));
}

}  // namespace

TChannel::TChannel(bool crossfade, float overlapFraction, float taperFraction, std::int32_t size)
    : overlapFraction_(overlapFraction),
      taperFraction_(taperFraction),
      block_(false, 8),
      carry_(false, 8),
      previousTail_(crossfade ? std::make_unique<tSmartBuffer>(false, 8) : nullptr),
      inputCopy_(false, 8) {
    platform::MaskFloatingPointExceptions();
    SetSize(size);
}

TChannel::~TChannel() { platform::MaskFloatingPointExceptions(); }

void TChannel::ResetGeometry() {
    // As after a block of a full plan: the next block may bring N - C new
    // samples.
    const std::int32_t hop = std::max(size_ - overlap_, 0);
    blockEnd_ = hop;
    blockHop_ = hop;
    blockWritten_ = hop;
}

void TChannel::TakeGeometry(const tBufferCalculator& calculator, std::int32_t k) {
    const std::int64_t hop = std::max(calculator.NewLength(k), 0);
    const std::int64_t end = std::int64_t{calculator.NewStart(k)} + hop;
    blockHop_ = ClampToInt(hop);
    blockEnd_ = ClampToInt(end);
    // The output of a block ends where its new samples end and is N - C
    // long; only the buffer's start can cut it shorter.
    blockWritten_ = std::min(std::max(size_ - overlap_, 0), blockEnd_);
}

bool TChannel::BlockHolds(std::int64_t samples, const char* message) const {
    if (samples <= block_.Capacity()) return true;
    platform::ShowMessage(message);
    return false;
}

void TChannel::ClearState() {
    platform::MaskFloatingPointExceptions();
    block_.Zero();
    carry_.Zero();
    if (previousTail_) previousTail_->Zero();
    inputCopy_.Zero();
    ResetGeometry();
}

void TChannel::SetSize(std::int32_t n) {
    platform::MaskFloatingPointExceptions();
    const bool changed = n != size_;
    // The storage first: should it fail to grow, the channel keeps its old
    // size, and the next SetSize makes the whole change again.
    block_.SetCapacity(n + 4);
    block_.SetCount(n + 2);
    carry_.SetCapacity(n);
    carry_.SetCount(n);
    if (previousTail_) {
        // Shaped like the block, so that the two can trade places.
        previousTail_->SetCapacity(n + 4);
        previousTail_->SetCount(n + 2);
    }
    size_ = n;
    overlap_ = RoundToInt(n, overlapFraction_);
    taper_ = RoundToInt(n, taperFraction_);
    if (changed) {
        // History and previous block of another block length do not line up
        // with the new blocks.
        carry_.Zero();
        if (previousTail_) previousTail_->Zero();
        ResetGeometry();
    }
}

void TChannel::SetStereo(bool stereo) {
    platform::MaskFloatingPointExceptions();
    // A new channel count reallocates, and fresh storage is silence.
    block_.SetStereo(stereo);
    carry_.SetStereo(stereo);
    if (previousTail_) previousTail_->SetStereo(stereo);
}

void TChannel::ReserveSource(std::int32_t capacity, bool stereo) {
    inputCopy_.SetStereo(stereo);
    inputCopy_.SetCapacity(capacity);
}

void TChannel::LoadBlock(const tBufferCalculator& calculator, std::int32_t k,
                         const tSmartBuffer& source) {
    platform::MaskFloatingPointExceptions();
    if (k == 1) {
        // Later blocks reach back into samples that StoreBlock will already
        // have overwritten with output.
        inputCopy_.MatchShape(source);
        inputCopy_.LoadFrom(source, 0, source.Count(), 0, true);
    }
    TakeGeometry(calculator, k);
    const std::int32_t n = size_;
    const std::int32_t end = blockEnd_;
    // Block position i holds buffer position end - N + i; what lies before
    // the buffer comes from the history, whose index is buffer position + N.
    const std::int32_t fromHistory = std::clamp(n - end, 0, std::max(n, 0));
    BlockHolds(std::int64_t{n} - blockHop_, "error 1");
    if (fromHistory > 0) block_.LoadFrom(carry_, end, fromHistory, 0, false);
    BlockHolds(n, "error 2");
    block_.LoadFrom(inputCopy_, std::max(end - n, 0), n - fromHistory, fromHistory, false);

    if (k == calculator.BlockCount()) {
        // The history moves on to the end of this buffer, for the blocks of
        // the next one.
        if (end >= n) {
            carry_.LoadFrom(inputCopy_, end - n, n, 0, false);
        } else if (end > 0) {
            carry_.LoadFrom(carry_, end, n - end, 0, false);
            carry_.LoadFrom(inputCopy_, 0, end, n - end, false);
        }
    }
    ApplyTaper();
}

void TChannel::ApplyTaper() {
    platform::MaskFloatingPointExceptions();
    const std::int32_t n = size_;
    const std::int32_t t = taper_;
    const std::int32_t capacity = block_.Capacity();
    if (t > capacity) platform::ShowMessage("error 5");
    if (t > 0 && n - 1 >= capacity) platform::ShowMessage("error 6");
    for (std::int32_t c = 0; c < (block_.Stereo() ? 2 : 1); ++c) {
        float* b = block_.ChannelData(c);
        for (std::int32_t i = 0; i < t; ++i) {
            const float w = static_cast<float>(i) / static_cast<float>(t);
            const std::int32_t j = n - 1 - i;
            if (i < capacity) b[i] *= w;
            if (j >= 0 && j < capacity) b[j] *= w;
        }
    }
}

void TChannel::ScaleBlock(float gain) {
    platform::MaskFloatingPointExceptions();
    const std::int32_t n = size_;
    const float s = gain / static_cast<float>(n / 2);
    const std::int32_t capacity = block_.Capacity();
    if (n > capacity) platform::ShowMessage("error 7");
    const std::int32_t last = std::min(n, capacity);
    for (std::int32_t c = 0; c < (block_.Stereo() ? 2 : 1); ++c) {
        float* b = block_.ChannelData(c);
        for (std::int32_t i = 0; i < last; ++i) b[i] *= s;
    }
}

void TChannel::CrossfadeWithPrevious() {
    platform::MaskFloatingPointExceptions();
    if (!previousTail_) return;
    const std::int32_t w = overlap_ - 2 * taper_;
    // The fade starts at the block's first output sample: at T when it writes
    // a full N - C, later when the buffer's start cuts its output shorter.
    const std::int32_t start = std::max(taper_ + (size_ - overlap_ - blockWritten_), 0);
    const std::int32_t hop = blockHop_;
    if (std::int64_t{start} + w > block_.Capacity()) platform::ShowMessage("error 8");
    const std::int32_t last = static_cast<std::int32_t>(std::min<std::int64_t>(
        {std::int64_t{start} + w, block_.Capacity(), std::int64_t{previousTail_->Capacity()} - hop}));
    for (std::int32_t c = 0; c < (block_.Stereo() ? 2 : 1); ++c) {
        float* b = block_.ChannelData(c);
        // Previous position i + hop is the same instant as position i here.
        const float* p = previousTail_->ChannelData(previousTail_->Stereo() ? c : 0);
        for (std::int32_t i = start; i < last; ++i) {
            const float d = static_cast<float>(i - start) / static_cast<float>(w);
            b[i] = d * b[i] + (1.0f - d) * p[i + hop];
        }
    }
}

void TChannel::StoreBlock(const tBufferCalculator& calculator, std::int32_t k, tSmartBuffer& dest) {
    platform::MaskFloatingPointExceptions();
    TakeGeometry(calculator, k);
    // A block without new samples writes nothing and leaves the stream
    // state as it was.
    if (blockHop_ == 0) return;
    CrossfadeWithPrevious();
    const std::int32_t n = size_;
    const std::int32_t hop = std::max(n - overlap_, 0);
    BlockHolds(n, "error 3");
    BlockHolds(std::int64_t{taper_} + hop, "error 4");
    dest.LoadFrom(block_, std::max(taper_ + hop - blockWritten_, 0), blockWritten_,
                  blockEnd_ - blockWritten_, false);
    // The block is kept as the previous one. The next LoadBlock writes all N
    // samples of the block anew, and SetSize and SetStereo shape the two
    // alike, so their arrays can simply trade places.
    if (previousTail_) previousTail_->Swap(block_);
}

}  // namespace kestrovan
