/*
 * Holds planar float audio and converts it to and from the host's interleaved sample bytes.
 * Samples arrive through LoadFromHost or LoadFrom and leave through SaveToHost, and each of these
 * clips its range with Valid before touching an array. The storage state is shared by all of this:
 * the left array exists exactly while the capacity is above zero, the right one only if the buffer
 * is also stereo. SetCount, SetStereo and MatchShape change storage through SetCapacity, which
 * discards samples when it reallocates, so shape a buffer before filling it.
 */
#include "dsp/sample_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "platform/fpu.h"

namespace kestrovan {
namespace {

// SetCapacity is the only caller and passes n above the current capacity, so n is at least 1 here.
std::unique_ptr<float[]> Allocate(std::int32_t n) {
    // Value-initialised: zeros, so a fresh stream state is silence.
    return std::unique_ptr<float[]>(new float[static_cast<std::size_t>(n)]());
}

// Copying the bytes avoids any demand on the alignment of p, which a cast to float* would make.
float ReadFloat(const unsigned char* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteFloat(unsigned char* p, float v) { std::memcpy(p, &v, sizeof v); }

float ReadPcm16(const unsigned char* p) {
    std::int16_t s;
    std::memcpy(&s, p, sizeof s);
    // The factor is a power of two, so no bits are lost: -32768 becomes -1.0 and 32767 becomes
    // 0.999969.
    return static_cast<float>(s) * (1.0f / 32768.0f);
}

// Full scale out is 32767, so that +1.0 stays in range. Values beyond full
// scale saturate instead of wrapping around into the opposite sign, and NaN,
// which has no integer value, becomes silence.
std::int16_t ToPcm16(float v) {
    // NaN fails both range tests below and would reach the integer cast, which is undefined for
    // it, so it has to leave first.
    if (std::isnan(v)) return 0;
    // With the default rounding mode 0.5 gives 16383.5 and then 16384, while -1.0 gives -32767.
    // Reading divides by 32768, so a round trip is not exact near full scale: 32767 comes back as
    // 32766.
    const double rounded = std::nearbyint(static_cast<double>(v) * 32767.0);  // exact product
    if (rounded >= 32767.0) return 32767;
    if (rounded <= -32768.0) return -32768;
    return static_cast<std::int16_t>(rounded);
}

void WritePcm16(unsigned char* p, float v) {
    const std::int16_t s = ToPcm16(v);
    std::memcpy(p, &s, sizeof s);
}

// The host's interleaved frames to the channel arrays and back, one loop per
// sample format and layout, so that each compiles to a plain (vectorisable)
// loop. A stereo buffer fed one channel gets it on both sides; one channel
// kept of two drops the second (right is null).
template <std::size_t Bytes, float (*Read)(const unsigned char*)>
void ReadHost(const unsigned char* in, bool twoPerFrame, std::int32_t n, float* left, float* right) {
    if (!twoPerFrame) {
        for (std::int32_t i = 0; i < n; ++i) left[i] = Read(in + Bytes * static_cast<std::size_t>(i));
        if (right != nullptr) std::memcpy(right, left, static_cast<std::size_t>(n) * sizeof(float));
    } else if (right == nullptr) {
        for (std::int32_t i = 0; i < n; ++i) left[i] = Read(in + 2 * Bytes * static_cast<std::size_t>(i));
    } else {
        for (std::int32_t i = 0; i < n; ++i) {
            // The offset is computed in size_t, so a large frame index cannot overflow 32 bits.
            // For 16-bit stereo, frame 3 starts at byte 12 and its right sample at byte 14.
            const unsigned char* frame = in + 2 * Bytes * static_cast<std::size_t>(i);
            left[i] = Read(frame);
            right[i] = Read(frame + Bytes);
        }
    }
}

// With one sample per frame only left is written and second is never read, so a stereo buffer
// loses its right channel there.
template <std::size_t Bytes, void (*Write)(unsigned char*, float)>
void WriteHost(unsigned char* out, bool twoPerFrame, std::int32_t n, const float* left, const float* second) {
    if (!twoPerFrame) {
        for (std::int32_t i = 0; i < n; ++i) Write(out + Bytes * static_cast<std::size_t>(i), left[i]);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        unsigned char* frame = out + 2 * Bytes * static_cast<std::size_t>(i);
        Write(frame, left[i]);
        Write(frame + Bytes, second[i]);
    }
}

}  // namespace

tSmartBuffer::tSmartBuffer(bool stereo, std::int32_t initialCapacity) : stereo_(stereo) {
    SetCapacity(initialCapacity);
}

tSmartBuffer::~tSmartBuffer() { Release(); }

float* tSmartBuffer::ChannelData(int channel) {
    return channel == 0 ? left_.get() : channel == 1 ? right_.get() : nullptr;
}

const float* tSmartBuffer::ChannelData(int channel) const {
    return channel == 0 ? left_.get() : channel == 1 ? right_.get() : nullptr;
}

// A negative Count passes through as a negative result, which is why callers test for n <= 0 and
// not just for zero.
std::int32_t tSmartBuffer::Valid() const { return std::min(count_, capacity_); }

void tSmartBuffer::Release() {
    if (capacity_ > 0) {
        left_.reset();
        right_.reset();
        capacity_ = 0;
    }
}

void tSmartBuffer::SetCapacity(std::int32_t n) {
    if (n <= capacity_) return;
    // Freeing first means old and new arrays are never held together. It also sets the capacity to
    // 0, which stays true if an allocation below throws.
    Release();
    try {
        left_ = Allocate(n);
        if (stereo_) right_ = Allocate(n);
    } catch (...) {
        // The left array may already exist when the right one fails, so both are dropped to match
        // the zero capacity.
        left_.reset();
        right_.reset();
        count_ = 0;
        throw;
    }
    capacity_ = n;
}

void tSmartBuffer::SetCount(std::int32_t n) {
    SetCapacity(n);
    // Set last, so a failed allocation leaves the zero Count from SetCapacity in place.
    count_ = n;
}

void tSmartBuffer::SetStereo(bool stereo) {
    if (stereo == stereo_) return;
    const std::int32_t kept = capacity_;
    Release();
    // The flag must change between the two calls, because SetCapacity reads it to decide on the
    // right array. Release has zeroed the capacity, so the request for the kept size really
    // allocates, unless that size was 0.
    stereo_ = stereo;
    SetCapacity(kept);
}

void tSmartBuffer::MatchShape(const tSmartBuffer& other) {
    if (capacity_ < other.capacity_ || stereo_ != other.stereo_) {
        const std::int32_t kept = capacity_;  // capacities never shrink
        Release();
        stereo_ = other.stereo_;
        SetCapacity(std::max(kept, other.capacity_));
    }
    SetCount(other.count_);
}

void tSmartBuffer::Zero() {
    const std::int32_t n = Valid();
    if (n <= 0) return;
    std::fill_n(left_.get(), n, 0.0f);
    if (stereo_) std::fill_n(right_.get(), n, 0.0f);
}

void tSmartBuffer::Swap(tSmartBuffer& other) noexcept {
    std::swap(stereo_, other.stereo_);
    std::swap(capacity_, other.capacity_);
    std::swap(count_, other.count_);
    left_.swap(other.left_);
    right_.swap(other.right_);
}

void tSmartBuffer::LoadFrom(const tSmartBuffer& source, std::int32_t fromPos, std::int32_t count,
                            std::int32_t toPos, bool extend) {
    if (fromPos < 0)
        throw BufferError("tSmartBuffer.LoadFrom called with aFromPos = " + std::to_string(fromPos));
    if (toPos < 0)
        throw BufferError("tSmartBuffer.LoadFrom called with aToPos = " + std::to_string(toPos));
    // Example: capacity 8, Count 4, six source frames, fromPos 2, count 10, toPos 3. The source
    // cuts n to 4; without extend the limit of 4 cuts it to 1, with extend all 4 fit and Count
    // becomes 7.
    const std::int64_t limit = extend ? capacity_ : Valid();
    const std::int64_t available = source.Valid();
    // Leaves Count alone even with extend, since nothing can be copied.
    if (toPos >= limit || fromPos >= available) return;
    std::int64_t n = count;  // 64 bits: position + count cannot overflow
    if (fromPos + n > available) n = available - fromPos;
    if (toPos + n > limit) n = limit - toPos;
    if (n > 0) {
        const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);
        std::memmove(left_.get() + toPos, source.left_.get() + fromPos, bytes);
        if (stereo_) {
            const float* from = source.stereo_ ? source.right_.get() : source.left_.get();
            std::memmove(right_.get() + toPos, from + fromPos, bytes);
        }
    }
    // This can lower Count as well as raise it, because it becomes the end of this copy whatever
    // it was before.
    if (extend) count_ = static_cast<std::int32_t>(toPos + n);
}

void tSmartBuffer::LoadFromHost(const void* data, SampleFormat format, std::int32_t channels,
                                std::int32_t length, bool adaptStereo) {
    platform::MaskFloatingPointExceptions();
    // Both shape calls come before the read because either may replace the arrays. SetStereo keeps
    // the capacity and Count just set.
    SetCount(length);
    if (adaptStereo) SetStereo(channels == 2);
    const std::int32_t n = Valid();
    if (n <= 0) return;
    const auto* in = static_cast<const unsigned char*>(data);
    if (format == SampleFormat::Pcm16)
        ReadHost<2, ReadPcm16>(in, channels == 2, n, left_.get(), stereo_ ? right_.get() : nullptr);
    else
        ReadHost<4, ReadFloat>(in, channels == 2, n, left_.get(), stereo_ ? right_.get() : nullptr);
}

void tSmartBuffer::SaveToHost(void* data, SampleFormat format, std::int32_t channels,
                              std::int32_t length) const {
    platform::MaskFloatingPointExceptions();
    const std::int32_t n = std::min(length, Valid());
    if (n <= 0) return;
    auto* out = static_cast<unsigned char*>(data);
    const float* second = stereo_ ? right_.get() : left_.get();
    if (format == SampleFormat::Pcm16)
        WriteHost<2, WritePcm16>(out, channels == 2, n, left_.get(), second);
    else
        WriteHost<4, WriteFloat>(out, channels == 2, n, left_.get(), second);
}

}  // namespace kestrovan
