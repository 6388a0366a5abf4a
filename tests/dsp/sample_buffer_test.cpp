/*
 * Exercises a one- or two-channel float buffer: its storage, copies between buffers, and
 * conversion from and to interleaved host frames. Count is the number of samples in use and
 * Capacity the storage behind them; the copies are clipped against one or both. Most tests fill a
 * buffer with a ramp whose right channel is negated, so a shifted position or a swapped channel
 * changes the value read. Host data comes in divided by 32768 and goes out multiplied by 32767, so
 * 16-bit values do not all survive a round trip.
 */
#include "dsp/sample_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace kestrovan {
namespace {

// A buffer whose sample i is base + i in Left and -(base + i) in Right.
void Fill(tSmartBuffer& b, int count, float base) {
    // The count is set before the samples are written, because growing the storage discards what
    // it held.
    b.SetCount(count);
    for (int i = 0; i < count; ++i) {
        b.Left()[i] = base + static_cast<float>(i);
        if (b.Stereo()) b.Right()[i] = -(base + static_cast<float>(i));
    }
}

TEST(SmartBuffer, CapacityOnlyGrowsAndFreshStorageIsZero) {
    tSmartBuffer b(true, 8192);
    const float* left = b.Left();
    b.SetCount(100);
    EXPECT_EQ(b.Left(), left);
    b.SetCapacity(10);
    EXPECT_EQ(b.Capacity(), 8192);
    b.Left()[0] = 5.0f;
    // Going beyond 8192 replaces the storage, so the 5 written above is gone and reads as 0.
    // Callers must write samples after growing and fetch the channel pointers again.
    b.SetCount(9000);
    EXPECT_EQ(b.Capacity(), 9000);
    EXPECT_EQ(b.Left()[0], 0.0f);
    EXPECT_EQ(b.Right()[8999], 0.0f);

    b.SetStereo(false);
    EXPECT_EQ(b.Right(), nullptr);
    EXPECT_EQ(b.ChannelData(0), b.Left());
    EXPECT_EQ(b.Capacity(), 9000);
    EXPECT_EQ(b.Count(), 9000);

    // Release drops the storage but keeps the count, so Count may exceed Capacity afterwards. Code
    // that loops over Count alone would then run through a null pointer; the two calls below must
    // do nothing instead.
    b.Release();
    EXPECT_EQ(b.Capacity(), 0);
    EXPECT_EQ(b.Count(), 9000);
    b.Zero();  // nothing to clear
    tSmartBuffer other(false, 4);
    Fill(other, 4, 1.0f);
    b.LoadFrom(other, 0, 4, 0, false);  // nothing to copy into
    EXPECT_EQ(b.Left(), nullptr);
}

TEST(SmartBuffer, MatchShapeTakesChannelsCapacityAndCount) {
    tSmartBuffer other(true, 300);
    other.SetCount(120);
    tSmartBuffer b(false, 1000);
    // The larger capacity wins: 1000 is kept although the other buffer has 300.
    b.MatchShape(other);
    EXPECT_TRUE(b.Stereo());
    EXPECT_EQ(b.Capacity(), 1000);
    EXPECT_EQ(b.Count(), 120);
}

TEST(SmartBuffer, LoadFromClipsToSourceAndDestination) {
    // The copied length is the least of count, what the source holds after from, and the room
    // after to, which ends at Count, or at Capacity (128) when extending. The first row gives
    // min(5, 10 - 8, 128 - 0) = 2. An extending copy that moves something sets Count to its end,
    // so that row also shrinks Count from 100 to 2; one that moves nothing leaves Count alone.
    const struct {
        int destCount, from, count, to;
        bool extend;
        int copied, countAfter;
    } kCases[] = {
        {100, 8, 5, 0, true, 2, 2},       // source holds 10: only 2 from position 8
        {100, 0, 5, 98, false, 2, 100},   // clipped at Count
        {100, 0, 5, 98, true, 5, 103},    // extends up to Capacity
        {100, 0, 5, 100, false, 0, 100},  // at Count: nothing
        {100, 0, 5, 128, true, 0, 100},   // at Capacity: nothing, Count kept
        {100, 10, 5, 0, true, 0, 100},    // beyond the source: nothing, Count kept
        {100, 0, 10, 126, true, 2, 128},  // extend clipped at Capacity
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << " count " << c.count << " to "
                                          << c.to << " extend " << c.extend);
        tSmartBuffer source(false, 10);
        Fill(source, 10, 1.0f);
        tSmartBuffer dest(true, 128);
        Fill(dest, c.destCount, 1000.0f);
        dest.LoadFrom(source, c.from, c.count, c.to, c.extend);
        EXPECT_EQ(dest.Count(), c.countAfter);
        for (int i = 0; i < c.copied; ++i) {
            EXPECT_EQ(dest.Left()[c.to + i], source.Left()[c.from + i]);
            EXPECT_EQ(dest.Right()[c.to + i], source.Left()[c.from + i]);  // mono feeds both
        }
        // The sample right after the copy must keep its old value. It is checked only where the
        // destination had been filled.
        if (c.to + c.copied < c.destCount) {
            EXPECT_EQ(dest.Left()[c.to + c.copied], 1000.0f + static_cast<float>(c.to + c.copied));
        }
    }
}

TEST(SmartBuffer, LoadFromOverlappingAndStereoIntoMono) {
    tSmartBuffer b(true, 16);
    Fill(b, 16, 0.0f);
    // Source and destination overlap, so the direction of copying matters. Going upwards here
    // would read position 3 after it was overwritten and put 0 instead of 3 into position 6.
    b.LoadFrom(b, 0, 10, 3, false);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b.Right()[3 + i], -static_cast<float>(i));
    // The reverse overlap: going downwards would carry the 15 from position 15 to 10, then 5, then
    // 0. The right result is 2, as position 5 received sample 2 in the copy above.
    b.LoadFrom(b, 5, 11, 0, false);
    EXPECT_EQ(b.Left()[0], 2.0f);

    tSmartBuffer mono(false, 4);
    mono.SetCount(4);
    tSmartBuffer stereo(true, 4);
    Fill(stereo, 4, 7.0f);
    // A mono destination takes Left alone, 7 + 3 = 10; a mean of both channels would give 0.
    mono.LoadFrom(stereo, 0, 4, 0, false);
    EXPECT_EQ(mono.Left()[3], 10.0f);
}

TEST(SmartBuffer, LoadFromRejectsNegativePositions) {
    tSmartBuffer source(false, 4);
    Fill(source, 4, 1.0f);
    tSmartBuffer dest(false, 4);
    Fill(dest, 4, 50.0f);
    // The source position is checked first, so the last row reports -3 and not -7. The error must
    // come before any change, even with extending allowed.
    const struct {
        int from, to;
        const char* message;
    } kCases[] = {
        {-1, 0, "tSmartBuffer.LoadFrom called with aFromPos = -1"},
        {0, -7, "tSmartBuffer.LoadFrom called with aToPos = -7"},
        {-3, -7, "tSmartBuffer.LoadFrom called with aFromPos = -3"},
    };
    for (const auto& c : kCases) {
        try {
            dest.LoadFrom(source, c.from, 2, c.to, true);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const BufferError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(dest.Count(), 4);
        EXPECT_EQ(dest.Left()[0], 50.0f);
    }
}

// Host frames of two channels as floats and as 16-bit integers.
TEST(SmartBuffer, LoadFromHostBothFormatsAndLayouts) {
    const std::int16_t pcmStereo[] = {-32768, 32767, 16384, -1};
    const std::int16_t pcmMono[] = {-32768, 16384};
    const float floatStereo[] = {0.25f, -2.5f, 7.0f, -0.0f};
    const float floatMono[] = {0.25f, 7.0f};
    // Dividing by 32768 makes -32768 exactly -1 and keeps 32767 just below 1. Floats pass
    // unclipped, as -2.5 and 7 show, and None is read as floats. A mono buffer takes the first
    // value of each frame; the zeros in its right columns are not compared.
    const struct {
        const void* data;
        SampleFormat format;
        int channels;
        bool bufferStereo;
        float left0, right0, left1, right1;
    } kCases[] = {
        {pcmStereo, SampleFormat::Pcm16, 2, true, -1.0f, 0.999969482421875f, 0.5f, -1.0f / 32768},
        {pcmStereo, SampleFormat::Pcm16, 2, false, -1.0f, 0, 0.5f, 0},
        {pcmMono, SampleFormat::Pcm16, 1, true, -1.0f, -1.0f, 0.5f, 0.5f},
        {floatStereo, SampleFormat::Float32, 2, true, 0.25f, -2.5f, 7.0f, -0.0f},
        {floatStereo, SampleFormat::None, 2, false, 0.25f, 0, 7.0f, 0},
        {floatMono, SampleFormat::Float32, 1, true, 0.25f, 0.25f, 7.0f, 7.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(c.format) << " channels "
                                          << c.channels << " stereo " << c.bufferStereo);
        tSmartBuffer b(c.bufferStereo, 2);
        b.LoadFromHost(c.data, c.format, c.channels, 2, false);
        ASSERT_EQ(b.Count(), 2);
        EXPECT_EQ(b.Left()[0], c.left0);
        EXPECT_EQ(b.Left()[1], c.left1);
        if (c.bufferStereo) {
            EXPECT_EQ(b.Right()[0], c.right0);
            EXPECT_EQ(b.Right()[1], c.right1);
        }
    }
    // With the last argument true the buffer takes on the host's channel count, in both
    // directions, and grows from no capacity at all.
    tSmartBuffer adapt(false, 0);
    adapt.LoadFromHost(pcmStereo, SampleFormat::Pcm16, 2, 2, true);
    EXPECT_TRUE(adapt.Stereo());
    EXPECT_EQ(adapt.Right()[1], -1.0f / 32768);
    adapt.LoadFromHost(pcmMono, SampleFormat::Pcm16, 1, 2, true);
    EXPECT_FALSE(adapt.Stereo());
    EXPECT_EQ(adapt.Left()[1], 0.5f);
}

TEST(SmartBuffer, SaveToHostRoundsAndSaturates16Bit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The factor is 32767, so -1 gives -32767 and only values below that reach -32768. Limiting
    // has to come before the conversion to an integer: 1.5 gives 49150.5, which would wrap in 16
    // bits, and 1e30 fits no integer type. NaN passes no ordered comparison and needs its own way
    // to 0.
    const struct {
        float value;
        std::int16_t expected;
    } kCases[] = {
        {-1.0f, -32767},  {0.999969482421875f, 32766}, {0.5f, 16384},   // 16383.5: ties to even
        {-0.5f, -16384},  {1.0f, 32767},               {1.5f, 32767},   // not -16386
        {-1.5f, -32768},  {-1.00003f, -32768},         {inf, 32767},
        {-inf, -32768},   {nan, 0},                    {-nan, 0},
        {1.0e30f, 32767}, {0.0f, 0},
    };
    const int n = static_cast<int>(std::size(kCases));
    tSmartBuffer b(true, n);
    b.SetCount(n);
    for (int i = 0; i < n; ++i) {
        b.Left()[i] = kCases[i].value;
        // Right holds the list backwards, so each value is converted at two different positions
        // and mixed-up channels show.
        b.Right()[i] = kCases[n - 1 - i].value;
    }
    std::vector<std::int16_t> host(2 * n, 123);
    b.SaveToHost(host.data(), SampleFormat::Pcm16, 2, n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(host[2 * i], kCases[i].expected) << "value " << kCases[i].value;
        EXPECT_EQ(host[2 * i + 1], kCases[n - 1 - i].expected) << "value " << kCases[n - 1 - i].value;
    }
}

TEST(SmartBuffer, SaveToHostLayoutsAndLength) {
    tSmartBuffer stereo(true, 512);
    Fill(stereo, 300, 1.0f);
    std::vector<float> host(2 * 512, 42.0f);
    // 512 frames are asked for but only 300 are in use; the rest of the host's memory must stay as
    // it was.
    stereo.SaveToHost(host.data(), SampleFormat::Float32, 2, 512);
    EXPECT_EQ(host[0], 1.0f);
    EXPECT_EQ(host[1], -1.0f);
    EXPECT_EQ(host[2 * 299 + 1], -300.0f);
    EXPECT_EQ(host[2 * 300], 42.0f);  // frames 300 .. 511 untouched
    EXPECT_EQ(host[2 * 511 + 1], 42.0f);

    tSmartBuffer mono(false, 4);
    Fill(mono, 4, 0.0f);
    mono.Left()[1] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> pair(8, 42.0f);
    mono.SaveToHost(pair.data(), SampleFormat::None, 2, 4);  // Left twice per frame
    EXPECT_EQ(pair[6], 3.0f);
    EXPECT_EQ(pair[7], 3.0f);
    EXPECT_TRUE(std::isnan(pair[3]));  // floats pass bit for bit

    std::vector<std::int16_t> single(4, 9);
    // Left holds 1 and 2 here, and both saturate. The third value shows that two frames of one
    // channel write just two values.
    stereo.SaveToHost(single.data(), SampleFormat::Pcm16, 1, 2);  // Left only
    EXPECT_EQ(single[0], 32767);
    EXPECT_EQ(single[1], 32767);
    EXPECT_EQ(single[2], 9);
}

}  // namespace
}  // namespace kestrovan
