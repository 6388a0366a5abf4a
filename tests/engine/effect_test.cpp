// TKestrovan constructed directly: the settings derived from the parameters
// and the sample rate, the busy guard and the audio path's allocations.
#include <gtest/gtest.h>

#include <vector>

#include "engine/effect.h"
#include "support/allocation_counter.h"
#include "support/module.h"

namespace kestrovan::test {
namespace {

std::unique_ptr<TKestrovan> NewEffect(unsigned rate = 44100) {
    std::unique_ptr<TKestrovan> effect(static_cast<TKestrovan*>(ConstructEffect<TKestrovan>()));
    const WaveFormatRecord format(3, 2, rate, 32);
    effect->SetInputFormat(format.data());
    return effect;
}

TEST(Effect, TheSampleRateChoosesTheBlockGeometry) {
    struct Case {
        unsigned rate;
        int factor, blockLength, n;
    };
    const Case cases[] = {{0, 1, 4915, 4096},          {44100, 1, 4915, 4096},   {50000, 1, 4915, 4096},
                          {50001, 2, 9830, 8192},      {96000, 2, 9830, 8192},   {100000, 2, 9830, 8192},
                          {100001, 4, 19661, 16384},   {192000, 4, 19661, 16384}};
    for (const Case& c : cases) {
        auto effect = NewEffect(c.rate);
        EXPECT_EQ(effect->RateFactor(), c.factor) << c.rate;
        EXPECT_EQ(effect->BlockLength(), c.blockLength) << c.rate;
        EXPECT_EQ(effect->TransformSize(), c.n) << c.rate;
    }
}

TEST(Effect, TheSwitchesReadAsOnAboveOneHalf) {
    auto effect = NewEffect();
    EXPECT_FALSE(effect->Isolate());
    EXPECT_TRUE(effect->CentreEnabled());
    EXPECT_FALSE(effect->LifterEnabled());
    effect->SetParameter(kMode, 0.7f);
    EXPECT_TRUE(effect->Isolate());
    EXPECT_EQ(effect->GetParameter(kMode), 0.7f);
    effect->SetParameter(kMode, 0.5f);
    EXPECT_FALSE(effect->Isolate());
    effect->SetParamsDirty(0);
    effect->SetLifterEnabled(true);
    EXPECT_EQ(effect->GetParameter(kEnableLifter), 1.0f);
    EXPECT_EQ(effect->GetParamsDirty(), -1);
}

// A second call that arrives while one runs passes its buffer through
// untouched; the hook makes that call from inside the first one.
TEST(Effect, ASecondTransformWhileOneRunsLeavesItsBufferUntouched) {
    auto effect = NewEffect();
    struct Probe {
        std::vector<float> buffer = std::vector<float>(2 * 64, 0.25f);
        std::int32_t result = -1;
        bool entered = false;
    } probe;
    effect->SetBusyHook(
        [](TKestrovan& e, void* context) {
            auto& p = *static_cast<Probe*>(context);
            if (p.entered) return;
            p.entered = true;
            p.result = e.TransformInPlace(p.buffer.data(), 64);
        },
        &probe);
    std::vector<float> samples(2 * 8192, 0.5f);
    EXPECT_EQ(effect->TransformInPlace(samples.data(), 8192), 0);
    EXPECT_TRUE(probe.entered);
    EXPECT_EQ(probe.result, 0);
    for (float s : probe.buffer) ASSERT_EQ(s, 0.25f);
    // And the flag is free again afterwards.
    effect->SetBusyHook(nullptr, nullptr);
    EXPECT_EQ(effect->StreamMode(), TStreamMode::Direct);
}

// The host may (wrongly) stop or reformat a stream while a transform runs:
// the change waits for the next call instead of resizing the block engine
// under the running one.
TEST(Effect, AStopDuringATransformTakesEffectOnTheNextCall) {
    auto effect = NewEffect();
    effect->SetBusyHook(
        [](TKestrovan& e, void*) {
            e.StopTransform();
            const WaveFormatRecord format(3, 2, 192000, 32);
            e.SetInputFormat(format.data());
        },
        nullptr);
    std::vector<float> samples(2 * 8192, 0.5f);
    effect->TransformInPlace(samples.data(), 8192);
    EXPECT_EQ(effect->StreamMode(), TStreamMode::Direct) << "not reset under the running call";
    EXPECT_EQ(effect->RateFactor(), 1);
    effect->SetBusyHook(nullptr, nullptr);
    std::vector<float> short_call(2 * 512, 0.5f);
    effect->TransformInPlace(short_call.data(), 512);
    EXPECT_EQ(effect->RateFactor(), 4);
    EXPECT_EQ(effect->StreamMode(), TStreamMode::Buffered) << "the stop came first";
}

TEST(Effect, TheAudioPathAllocatesNothingAtASteadyCallLength) {
    for (bool lifter : {false, true}) {
        for (int length : {8192, 512, 3000}) {
            auto effect = NewEffect();
            effect->SetParameter(kEnableLifter, lifter ? 1.0f : 0.0f);
            std::vector<float> samples(2 * static_cast<std::size_t>(length), 0.1f);
            // Enough calls to complete a buffered block, so that every
            // buffer has reached its steady size.
            for (int call = 0; call < 12; ++call) effect->TransformInPlace(samples.data(), length);
            const long before = AllocationCount();
            for (int call = 0; call < 20; ++call) effect->TransformInPlace(samples.data(), length);
            EXPECT_EQ(AllocationCount() - before, 0) << "calls of " << length << (lifter ? " with" : " without")
                                                      << " the lifter";
        }
    }
}

}  // namespace
}  // namespace kestrovan::test
