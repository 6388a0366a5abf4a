// The audio path: host calls grouped into buffers (TransformInPlace) and each
// buffer cut into overlapping blocks that go through the spectral step
// (ProcessBuffer).
#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/fft_reference.h"
#include "engine/effect.h"
#include "platform/fpu.h"

namespace kestrovan {

namespace {

// Clears the busy flag on every way out of a transform call.
class BusyRelease {
public:
    explicit BusyRelease(std::atomic<bool>& busy) : busy_(busy) {}
    ~BusyRelease() { busy_.store(false, std::memory_order_release); }
    BusyRelease(const BusyRelease&) = delete;
    BusyRelease& operator=(const BusyRelease&) = delete;

private:
    std::atomic<bool>& busy_;
};

}  // namespace

std::int32_t TKestrovan::TransformInPlace(void* buffer, std::int32_t length) {
    platform::MaskFloatingPointExceptions();
    // No samples to work on: a length below zero (or a missing buffer) is
    // not a call that decides or advances the stream.
    if (buffer == nullptr || length < 0) return 0;
    // The methods compare two channels. A stream of any other channel count
    // (which CheckInputFormat refuses, but a host may set all the same)
    // passes through untouched.
    if (Channels() != 2) return 0;
    // One call at a time per effect: a call that finds another running
    // passes its samples through untouched.
    if (busy_.exchange(true, std::memory_order_acquire)) return 0;
    const BusyRelease release(busy_);
    ApplyPendingChanges();
    if (busyHook_ != nullptr) busyHook_(*this, busyHookContext_);

    tSmartBuffer& input = *inputBuffer_;
    input.LoadFromHost(buffer, FormatKind(), Channels(), length, true);

    if (streamMode_ == TStreamMode::Undecided) {
        if (input.Count() > blockLength_) {
            streamMode_ = TStreamMode::Direct;
        } else {
            blockBuffer_->SetCapacity(blockLength_);
            blockBuffer_->SetCount(0);
            delayBuffer_->SetCapacity(blockLength_);
            delayBuffer_->SetCount(blockLength_);
            delayBuffer_->Zero();
            streamMode_ = TStreamMode::Buffered;
        }
    }
    ReserveProcessingStorage();

    if (streamMode_ == TStreamMode::Direct) {
        ProcessBuffer(input);
    } else {
        // Each output frame is the frame at the same offset of the block
        // processed before: offset d is read from the delay line just before
        // the new frame at offset d is written into the collecting block.
        std::int32_t p = 0;
        while (p < input.Count()) {
            tSmartBuffer& block = *blockBuffer_;
            const std::int32_t d = block.Count();
            const std::int32_t c = std::min(input.Count() - p, blockLength_ - d);
            block.LoadFrom(input, p, c, d, true);
            input.LoadFrom(*delayBuffer_, d, c, p, false);
            p += c;
            if (block.Count() >= blockLength_) {
                ProcessBuffer(block);
                // The processed block becomes the delay line, and the old
                // delay line, read to its end, collects the next block: both
                // are stereo and hold a whole block, so no copy is needed.
                std::swap(blockBuffer_, delayBuffer_);
                blockBuffer_->SetCount(0);
            }
        }
    }

    input.SaveToHost(buffer, FormatKind(), Channels(), length);
    return 0;
}

// Whatever the block processing of a call may need to allocate is allocated
// before any of the call's samples is processed, outside the block
// processing's guard: a failed allocation then leaves the host's samples as
// the host gave them (the call fails at the entry point) and the effect as
// it was, instead of half a call processed.
void TKestrovan::ReserveProcessingStorage() {
    channel_->SetStereo(inputBuffer_->Stereo());
    channel_->SetSize(TransformSize());
    const std::int32_t longest =
        std::max({inputBuffer_->Capacity(), blockBuffer_->Capacity(), delayBuffer_->Capacity()});
    channel_->ReserveSource(longest, inputBuffer_->Stereo());
    if (LifterEnabled()) EnsureLifterCapacity(TransformSize());
}

void TKestrovan::ProcessBuffer(tSmartBuffer& buffer) {
    platform::MaskFloatingPointExceptions();
    try {
        const std::int32_t length = buffer.Count();
        const float decibels = GainDecibels(Setting(kGain));
        const auto gain = static_cast<float>(std::pow(10.0L, static_cast<long double>(decibels) / 20.0L));

        TChannel& channel = *channel_;
        channel.SetStereo(buffer.Stereo());
        channel.SetSize(TransformSize());
        calculator_->Calculate(length, channel.Size(), channel.Overlap());

        const std::int32_t n = channel.Size();
        const auto transform = referencePath_ ? ReferenceRealFFT : RealFFT;
        for (std::int32_t k = 1; k <= calculator_->BlockCount(); ++k) {
            channel.LoadBlock(*calculator_, k, buffer);
            float* left = channel.Block().Left();
            float* right = channel.Block().Right();
            transform(left, n / 2, 1);
            transform(right, n / 2, 1);
            ProcessSpectra(left, right, n);
            // Each inverse transform on its own guard: a failure in one
            // channel leaves the other to be resynthesised.
            try {
                transform(left, n / 2, -1);
            } catch (...) {
            }
            try {
                transform(right, n / 2, -1);
            } catch (...) {
            }
            channel.ScaleBlock(gain);
            channel.StoreBlock(*calculator_, k, buffer);
        }
    } catch (...) {
        // Nothing inside the processing reaches the host: the rest of this
        // buffer keeps its input samples and the next buffer goes on.
    }
}

}  // namespace kestrovan
