// TChannel: the block engine under the block processing. It holds the working
// block on which the transforms and the spectral step run in place, and the
// stream state that joins one block to the next and one buffer to the next.
//
// Scheme: overlap and crossfade. Each block is the N stream samples that end
// with its last new sample; its first and last T samples are faded linearly
// before analysis and discarded after resynthesis. Each output sample comes
// from the newest block that covers it, except over W = C - 2T samples where
// the output fades linearly from the previous block into the current one.
// With an identity spectral step the output is the input delayed by exactly
// C - T samples.
//
// Per block, with a plan of tBufferCalculator for (L, N, C):
//   LoadBlock(plan, k, buffer); forward transforms, spectral step and inverse
//   transforms on Block(); ScaleBlock(gain); StoreBlock(plan, k, buffer).
//
// Any buffer length works, also lengths that do not fill a block (a host
// whose buffer size varies, the last call of a file):
// - The engine keeps the last N input samples of the stream, so every block
//   is assembled whole from that history and the buffer, however few new
//   samples (its hop h) it brings.
// - It keeps the whole previous resynthesised block, so the crossfade always
//   blends samples of the same instant: previous position i + h with current
//   position i.
// - A block writes the N - C output samples that end at its last new sample,
//   and fewer only where the buffer begins later (the first block of a
//   buffer shorter than N - C); the crossfade then starts at the first
//   sample written, so it still begins exactly on the value that the
//   previous block left there and never cuts from one block to the other.
// For the plans of buffers of N samples or more, or exactly N - C, this is
// the plain overlap-crossfade scheme, sample for sample.
//
// Allocation happens only in the constructor, SetSize with a larger N,
// SetStereo with a new channel count, and LoadBlock for a buffer with more
// capacity than any before or another channel count. A change of N or of the channel count restarts
// the stream from silence.
//
// "error 1" to "error 8" report internal inconsistencies of the block's size
// through platform::ShowMessage; the offending accesses are then skipped.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/sample_buffer.h"
#include "dsp/block_planner.h"

namespace kestrovan {

class TChannel {
public:
    // Block, history and (with crossfade) the previous block start one-channel
    // and silent. The effect uses (true, 0.375f, 0.0625f, 4096).
    TChannel(bool crossfade, float overlapFraction, float taperFraction, std::int32_t size);
    ~TChannel();
    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;

    float OverlapFraction() const { return overlapFraction_; }
    float TaperFraction() const { return taperFraction_; }
    std::int32_t Size() const { return size_; }            // N
    std::int32_t Overlap() const { return overlap_; }      // C
    std::int32_t TaperLength() const { return taper_; }    // T

    // The working block: Count N + 2 (slots N and N + 1 are spare for the
    // unpacked spectrum), Capacity at least N + 4. Transform its channel
    // arrays in place; do not resize it.
    tSmartBuffer& Block() { return block_; }
    const tSmartBuffer& Block() const { return block_; }

    // The stream restarts from silence.
    void ClearState();
    // Block length N; C and T follow from the fractions. Nothing happens when
    // N is unchanged; a new N restarts the stream from silence.
    void SetSize(std::int32_t n);
    // One or two channels; a change restarts the stream from silence.
    void SetStereo(bool stereo);

    // Makes LoadBlock's copy of a source buffer hold Capacity frames of
    // Stereo samples, so that buffers up to that capacity and of that shape
    // are taken without allocating.
    void ReserveSource(std::int32_t capacity, bool stereo);

    // Assembles block k of the plan from the history and source, tapers it.
    // Block 1 takes a copy of source (StoreBlock overwrites it with output);
    // the last block moves the history on to source's end.
    void LoadBlock(const tBufferCalculator& calculator, std::int32_t k, const tSmartBuffer& source);
    // Fades the first and last T samples of the block: position i and
    // N - 1 - i are multiplied by i / T.
    void ApplyTaper();
    // Multiplies samples 0 .. N - 1 by gain / (N / 2): the normalisation of
    // the inverse transform together with the output gain.
    void ScaleBlock(float gain);
    // Fades the loaded block in from the previous one over W samples.
    void CrossfadeWithPrevious();
    // Crossfades, keeps the block as the previous one and writes its output
    // span into dest, ending where the block's new samples end.
    void StoreBlock(const tBufferCalculator& calculator, std::int32_t k, tSmartBuffer& dest);

private:
    void ResetGeometry();
    void TakeGeometry(const tBufferCalculator& calculator, std::int32_t k);
    bool BlockHolds(std::int64_t samples, const char* message) const;

    float overlapFraction_;
    float taperFraction_;
    std::int32_t size_ = 0;
    std::int32_t overlap_ = 0;
    std::int32_t taper_ = 0;
    tSmartBuffer block_;
    // The input carried into the next blocks: the last N samples of the
    // stream before the buffer in process, oldest first.
    tSmartBuffer carry_;
    // The previous resynthesised block, all N samples, after its crossfade;
    // shaped like block_, with which it trades arrays after every block.
    std::unique_ptr<tSmartBuffer> previousTail_;
    // The buffer in process as it was before any output was written into it.
    tSmartBuffer inputCopy_;
    // The current block: where its new samples end in the buffer, how many
    // there are, and how many output samples it writes.
    std::int32_t blockEnd_ = 0;
    std::int32_t blockHop_ = 0;
    std::int32_t blockWritten_ = 0;
};

}  // namespace kestrovan
