// tSmartBuffer: the sample container of the whole engine. One or two
// channels of 32-bit floats, stored planar (one contiguous array per
// channel) so that the transforms work on one array per channel.
//
// Positions are absolute indexes from 0; the buffer has no read or write
// pointer and never wraps around. Sizes are counted in frames (one sample per
// channel).
//
// Memory: the capacity only grows (except to 0 by Release), so a buffer used
// at a steady size allocates nothing. Growing never keeps samples; fresh
// storage is zeroed, so nothing ever reads an indeterminate float.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "dsp/sample_format.h"

namespace kestrovan {

// Raised for requests that cannot be clipped into sense (negative copy
// positions); the buffer is left unchanged.
class BufferError : public std::runtime_error {
public:
    explicit BufferError(const std::string& message) : std::runtime_error(message) {}
};

class tSmartBuffer {
public:
    // No arrays, Capacity 0, Count 0; then SetCapacity(initialCapacity).
    explicit tSmartBuffer(bool stereo = false, std::int32_t initialCapacity = 0);
    ~tSmartBuffer();
    tSmartBuffer(const tSmartBuffer&) = delete;
    tSmartBuffer& operator=(const tSmartBuffer&) = delete;

    bool Stereo() const { return stereo_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t Count() const { return count_; }

    // Channel 0 and channel 1 (null when not allocated: Right of a
    // one-channel buffer, everything after Release).
    float* Left() { return left_.get(); }
    float* Right() { return right_.get(); }
    const float* Left() const { return left_.get(); }
    const float* Right() const { return right_.get(); }
    // Left for 0, Right for 1, null for any other number.
    float* ChannelData(int channel);
    const float* ChannelData(int channel) const;

    // Frees both arrays, Capacity 0. Count is kept; no operation reads or
    // writes beyond Capacity, so a released buffer behaves as empty.
    void Release();
    // Grows to n samples per channel when n > Capacity (samples are lost,
    // the new storage is zero); otherwise does nothing. On a failed
    // allocation the buffer is left empty (no arrays, Capacity and Count 0)
    // and std::bad_alloc propagates.
    void SetCapacity(std::int32_t n);
    // SetCapacity(n), then Count := n.
    void SetCount(std::int32_t n);
    // Changes the channel count; keeps Capacity and Count, not the samples.
    void SetStereo(bool stereo);
    // Takes Other's channel count, at least Other's capacity, and its Count.
    // Copies no samples.
    void MatchShape(const tSmartBuffer& other);
    // Sets samples 0 .. Count - 1 of every channel to 0.
    void Zero();
    // Exchanges everything with other: arrays, channel count, Capacity and
    // Count. No sample moves and nothing is allocated.
    void Swap(tSmartBuffer& other) noexcept;

    // Copies up to count samples per channel from source position fromPos to
    // position toPos, clipped to what source holds and to this buffer's
    // Count (or its Capacity when extend, which then sets Count to the end of
    // the copy). Overlapping ranges (source may be *this) copy correctly. A
    // one-channel source feeds both channels of a two-channel buffer; a
    // two-channel source's Right is ignored by a one-channel buffer.
    // Negative positions raise BufferError and change nothing.
    void LoadFrom(const tSmartBuffer& source, std::int32_t fromPos, std::int32_t count,
                  std::int32_t toPos, bool extend);

    // Fills the buffer from length interleaved host frames (Count := length).
    // With adaptStereo the buffer takes two channels exactly when channels is
    // 2. Pcm16 samples s become s / 32768 (exact); Float32 and None are
    // copied bit for bit. A frame holds two samples when channels is 2, else
    // one, which then feeds both channels of a two-channel buffer.
    void LoadFromHost(const void* data, SampleFormat format, std::int32_t channels,
                      std::int32_t length, bool adaptStereo);

    // Writes the first min(length, Count) frames into host memory; the rest
    // of the host buffer is left as it was. Pcm16: round(v * 32767), ties to
    // even, saturated to -32768 .. 32767 (infinities too); NaN gives 0.
    // Float32 and None: bit for bit. A one-channel buffer writes Left into
    // both samples of a two-sample frame.
    void SaveToHost(void* data, SampleFormat format, std::int32_t channels,
                    std::int32_t length) const;

private:
    // Samples that can really be touched: Count, but never beyond the arrays.
    std::int32_t Valid() const;

    bool stereo_;
    std::int32_t capacity_ = 0;
    std::unique_ptr<float[]> left_;
    std::unique_ptr<float[]> right_;
    std::int32_t count_ = 0;
};

}  // namespace kestrovan
