#include "dsp/block_engine.h"
#include "dsp/block_planner.h"
#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "support/allocation_counter.h"

namespace kestrovan {
namespace {

// Test signal of stream position s: noise in [-1, 1), a different one per
// channel and per seed.
float Signal(std::int64_t s, int channel, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(s) * 2654435761u ^ (seed * 40503u + channel * 97u);
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<float>(h >> 8) / 8388608.0f - 1.0f;
}

// A spectral step: changes the block in place; k is the block's number
// within its buffer.
using Step = void (*)(float* data, int n, int k);

void Identity(float*, int, int) {}

// Forward and inverse transform: the identity up to rounding, times N / 2.
void RoundTrip(float* data, int n, int) {
    RealFFT(data, n / 2, 1);
    RealFFT(data, n / 2, -1);
}

// Depends on the block position, so blocks disagree about the same instant:
// any misalignment of tail, crossfade or output shows.
void Colour(float* data, int n, int k) {
    for (int i = 0; i < n; ++i)
        data[i] *= 0.75f + static_cast<float>(i % 61) / 122.0f + (k % 2 ? 0.0f : 0.125f);
}

// A stream through one channel, as the block processing drives it: plan,
// then per block load, spectral step, scale and store.
struct Stream {
    explicit Stream(int n) : channel(true, 0.375f, 0.0625f, n) { channel.SetStereo(true); }

    // Feeds `length` samples of the signal, appends the output to `out`.
    void Feed(int length, Step step, float gain, std::uint32_t seed) {
        buffer.SetCount(length);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c) buffer.ChannelData(c)[i] = Signal(position + i, c, seed);
        Process(step, gain);
        for (int c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), buffer.ChannelData(c), buffer.ChannelData(c) + length);
        position += length;
    }

    void Process(Step step, float gain) {
        channel.SetStereo(true);
        channel.SetSize(channel.Size());
        calc.Calculate(buffer.Count(), channel.Size(), channel.Overlap());
        for (int k = 1; k <= calc.BlockCount(); ++k) {
            channel.LoadBlock(calc, k, buffer);
            for (int c = 0; c < 2; ++c) step(channel.Block().ChannelData(c), channel.Size(), k);
            channel.ScaleBlock(gain);
            channel.StoreBlock(calc, k, buffer);
        }
    }

    TChannel channel;
    tBufferCalculator calc;
    tSmartBuffer buffer{true, 0};
    std::int64_t position = 0;
    std::vector<float> out[2];
};

// Buffer lengths of one kind of stream, for block length n.
std::vector<int> Lengths(const std::string& kind, int n) {
    const int c = n * 3 / 8, hop = n - c, t = n / 16;
    if (kind == "long") return {3 * n + 123, n, 5 * n, 2 * n - 1, n + 1, 7 * n / 2, 2 * hop + 1};
    if (kind == "hop") return std::vector<int>(12, hop);
    // Random lengths from 1 to 20000, with the lengths around the block
    // geometry and runs of tiny buffers mixed in.
    std::mt19937 random(static_cast<std::uint32_t>(n));
    std::uniform_int_distribution<int> any(1, 20000), tiny(1, 7);
    std::vector<int> lengths = {1, 2, 0, hop, hop - 1, hop + 1, n - 1, n, c, c - t, t, 3 * n};
    for (int i = 0; i < 60; ++i) {
        lengths.push_back(any(random));
        if (i % 10 == 3)
            for (int j = 0; j < 40; ++j) lengths.push_back(tiny(random));
    }
    std::shuffle(lengths.begin(), lengths.end(), random);
    return lengths;
}

class ChannelStream : public ::testing::TestWithParam<int> {};

// Runs a stream of the given buffer lengths after ClearState (with other
// audio before it) and checks that it comes out as the input delayed by
// exactly C - T: silent while the delay reaches back before the restart,
// then the input, within tolerance (exactly silent with tolerance 0 for the
// silence when no transform spreads rounding errors over the block).
void ExpectDelayedInput(int n, const std::vector<int>& lengths, Step step, float gain, float tolerance,
                        float silenceTolerance) {
    Stream stream(n);
    for (int length : {5000, 3, 40000}) stream.Feed(length, Colour, 1.0f, 7);
    stream.channel.ClearState();
    stream.position = 0;
    for (int c = 0; c < 2; ++c) stream.out[c].clear();
    for (int length : lengths) stream.Feed(length, step, gain, 1);

    const int delay = n * 3 / 8 - n / 16;
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& y = stream.out[c];
        for (std::size_t s = 0; s < y.size(); ++s) {
            const std::int64_t from = static_cast<std::int64_t>(s) - delay;
            const float expected = from < 0 ? 0.0f : Signal(from, c, 1);
            if (!(std::fabs(y[s] - expected) <= (from < 0 ? silenceTolerance : tolerance))) {
                ADD_FAILURE() << "channel " << c << " sample " << s << ": " << y[s] << " instead of "
                              << expected;
                return;
            }
        }
    }
}

// Every buffer length, in any order: long buffers, buffers of exactly N - C,
// and random lengths from 1 to 20000 with tiny and empty ones mixed in.
TEST_P(ChannelStream, IdentityStepDelaysInputExactly) {
    const int n = GetParam();
    for (const char* kind : {"long", "hop", "mixed"}) {
        SCOPED_TRACE(kind);
        ExpectDelayedInput(n, Lengths(kind, n), Identity, static_cast<float>(n / 2), 1e-6f, 0.0f);
    }
}

TEST_P(ChannelStream, TransformRoundTripDelaysInput) {
    const int n = GetParam();
    ExpectDelayedInput(n, Lengths("mixed", n), RoundTrip, 1.0f, 2e-5f, 2e-5f);
}

// Blocks processed differently (each block's result a constant, 1 and 1.5 in
// turn): the output moves from one block to the next only through
// crossfades, never by a jump, also for buffers that do not fill a block.
TEST_P(ChannelStream, NoJumpBetweenDifferentlyProcessedBlocks) {
    const int n = GetParam();
    static int calls;
    calls = 0;
    const Step alternate = [](float* data, int size, int) {
        const float g = (calls++ / 2) % 2 ? 1.5f : 1.0f;  // two calls per block, one per channel
        std::fill_n(data, size, g);
    };
    Stream stream(n);
    stream.Feed(2 * n, alternate, static_cast<float>(n / 2), 1);  // past the start from silence
    for (int length : Lengths("mixed", n)) stream.Feed(length, alternate, static_cast<float>(n / 2), 1);
    const std::vector<float>& y = stream.out[0];
    float largest = 0.0f;
    for (std::size_t s = 2 * static_cast<std::size_t>(n); s + 1 < y.size(); ++s) {
        ASSERT_TRUE(y[s] >= 1.0f - 1e-6f && y[s] <= 1.5f + 1e-6f) << "sample " << s << ": " << y[s];
        largest = std::max(largest, std::fabs(y[s + 1] - y[s]));
    }
    // One crossfade moves by 0.5 / W per sample (W = C - 2T, at least 1024);
    // crossfades that overlap (blocks only a few samples apart) add up to some
    // times that. A cut from one block to the next would move by up to 0.5 at
    // once.
    EXPECT_LT(largest, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, ChannelStream, ::testing::Values(4096, 8192, 16384));

// The overlap-crossfade engine in its plain form, for plans of whole blocks
// only (buffers of N samples or more, or exactly N - C): one channel, the
// carry of each block taken from the plan, the tail of c samples.
struct WholeBlockEngine {
    explicit WholeBlockEngine(int size)
        : n(size), c(size * 3 / 8), t(size / 16), block(size + 2), carry(size), tail(size) {}

    void Process(std::vector<float>& buffer, const tBufferCalculator& plan, Step step, float gain) {
        const std::vector<float> input = buffer;
        const int length = static_cast<int>(buffer.size());
        for (int k = 1; k <= plan.BlockCount(); ++k) {
            const int a = k == 1 ? c : plan.CarryLength(k - 1);
            std::copy_n(carry.begin(), a, block.begin());
            std::copy_n(buffer.begin() + plan.NewStart(k), plan.NewLength(k), block.begin() + a);
            std::copy_n(input.begin() + plan.CarryStart(k), plan.CarryLength(k), carry.begin());
            for (int i = 0; i < t; ++i) {
                const float w = static_cast<float>(i) / static_cast<float>(t);
                block[i] *= w;
                block[n - 1 - i] *= w;
            }
            step(block.data(), n, k);
            const float s = gain / static_cast<float>(n / 2);
            for (int i = 0; i < n; ++i) block[i] *= s;
            const int fade = c - 2 * t;
            for (int i = t; i < c - t; ++i) {
                const float d = static_cast<float>(i - t) / static_cast<float>(fade);
                block[i] = d * block[i] + (1.0f - d) * tail[i];
            }
            const int kept = plan.CarryLength(k);
            std::copy_n(block.begin() + (n - kept), kept, tail.begin());
            const int p = k <= 1 ? 0 : plan.CarryStart(k - 1) + c;
            std::copy_n(block.begin() + t, std::min(n - c, length - p), buffer.begin() + p);
        }
    }

    int n, c, t;
    std::vector<float> block, carry, tail;
};

// For plans of whole blocks the engine gives exactly, bit for bit, what the
// plain overlap-crossfade engine gives.
TEST(Channel, WholeBlockPlansMatchThePlainSchemeBitForBit) {
    for (const int n : {4096, 8192, 16384}) {
        SCOPED_TRACE(n);
        const int hop = n - n * 3 / 8;
        const std::vector<int> fixed = {hop, n, n + 1, 2 * hop + 1, hop, hop, 3 * n + 77, 2 * n - 1};
        std::vector<int> lengths = fixed;
        std::mt19937 random(5);
        std::uniform_int_distribution<int> whole(n, 4 * n);
        for (int i = 0; i < 10; ++i) lengths.push_back(whole(random));

        Stream stream(n);
        WholeBlockEngine plain[2] = {WholeBlockEngine(n), WholeBlockEngine(n)};
        tBufferCalculator plan;
        std::vector<float> expected[2];
        for (int length : lengths) {
            plan.Calculate(length, n, n * 3 / 8);
            for (int c = 0; c < 2; ++c) {
                std::vector<float> buffer(length);
                for (int i = 0; i < length; ++i) buffer[i] = Signal(stream.position + i, c, 3);
                plain[c].Process(buffer, plan, Colour, 0.8f);
                expected[c].insert(expected[c].end(), buffer.begin(), buffer.end());
            }
            stream.Feed(length, Colour, 0.8f, 3);
        }
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(stream.out[c].size(), expected[c].size());
            const auto mismatch = std::mismatch(
                stream.out[c].begin(), stream.out[c].end(), expected[c].begin(),
                [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
            EXPECT_TRUE(mismatch.first == stream.out[c].end())
                << "channel " << c << " differs first at sample "
                << (mismatch.first - stream.out[c].begin());
        }
    }
}

TEST(Channel, SteadyStreamAllocatesNothing) {
    Stream stream(4096);
    stream.buffer.SetCapacity(20000);
    const int lengths[] = {20000, 1, 4915, 2560, 777, 4096, 19999, 3000};
    for (int length : lengths) stream.Feed(length, Identity, 2048.0f, 1);
    const long before = test::AllocationCount();
    for (int round = 0; round < 3; ++round)
        for (int length : lengths) {
            stream.buffer.SetCount(length);
            stream.Process(Identity, 2048.0f);
        }
    EXPECT_EQ(test::AllocationCount() - before, 0);
}

// A taper longer than the overlap breaks the block geometry; the engine says
// so and stays inside its storage.
TEST(Channel, ReportsInconsistentGeometry) {
    static std::vector<std::string> messages;
    messages.clear();
    platform::SetMessageHook([](const std::string& text) { messages.push_back(text); });
    TChannel channel(true, 0.125f, 0.5f, 64);
    tSmartBuffer buffer(false, 100);
    buffer.SetCount(100);
    tBufferCalculator calc;
    calc.Calculate(100, channel.Size(), channel.Overlap());
    for (int k = 1; k <= calc.BlockCount(); ++k) {
        channel.LoadBlock(calc, k, buffer);
        channel.StoreBlock(calc, k, buffer);
    }
    platform::SetMessageHook(nullptr);
    ASSERT_FALSE(messages.empty());
    for (const std::string& m : messages) EXPECT_EQ(m, "error 4");
}

}  // namespace
}  // namespace kestrovan
