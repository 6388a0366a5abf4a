// The high-quality separation mode through its public class, on generated
// signals: the delayed input with the method off, the soft centre decision
// on centred, panned and off-centre tones, the lead's balance, streaming in
// any call length, and no allocation on the audio path.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <new>
#include <vector>

#include "kestrovan/high_quality.h"
#include "kestrovan/parameters.h"
#include "support/allocation_counter.h"
#include "support/random_samples.h"

namespace kestrovan::test {
namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(int frames) : left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames)) {}
    int Frames() const { return static_cast<int>(left.size()); }
};

// A tone of amplitude Left in the left channel and Right in the right, the
// right one Turn turns (of 2 pi) later, added to the signal.
void AddTone(Stereo& s, double hz, double rate, double left, double right, double turn = 0.0) {
    for (int i = 0; i < s.Frames(); ++i) {
        s.left[i] += static_cast<float>(left * std::sin(kTwoPi * hz * i / rate));
        s.right[i] += static_cast<float>(right * std::sin(kTwoPi * (hz * i / rate - turn)));
    }
}

// The amplitude of the tone at Hz in samples First .. end of one channel,
// by correlation with a sine and a cosine.
double ToneAmplitude(const std::vector<float>& x, int first, double hz, double rate) {
    double c = 0.0;
    double s = 0.0;
    const int count = static_cast<int>(x.size()) - first;
    for (int i = first; i < static_cast<int>(x.size()); ++i) {
        c += x[i] * std::cos(kTwoPi * hz * i / rate);
        s += x[i] * std::sin(kTwoPi * hz * i / rate);
    }
    return 2.0 * std::sqrt(c * c + s * s) / count;
}

double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The signal through an effect in calls of Call frames.
Stereo Stream(THighQualityEffect& effect, const Stereo& in, int call) {
    Stereo out(in.Frames());
    for (int at = 0; at < in.Frames(); at += call) {
        const int frames = std::min(call, in.Frames() - at);
        effect.Process(in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at,
                       frames);
    }
    return out;
}

// The delay of the output at 44.1 kHz.
const int kLatency = THighQualityEffect::LatencyForRate(44100);

std::unique_ptr<THighQualityEffect> NewEffect(int rate, std::initializer_list<std::pair<int, float>> values = {}) {
    auto effect = std::make_unique<THighQualityEffect>();
    effect->SetSampleRate(rate);
    for (const auto& [index, value] : values) effect->SetParameter(index, value);
    return effect;
}

TEST(HighQuality, WithTheMethodOffTheOutputIsTheInputDelayedByTheLatencyInEveryCallLength) {
    struct Case {
        int rate;
        int latency;
        int call;
        float gainValue;
        float factor;
    };
    const Case cases[] = {
        {44100, 16704, 1, 0.5f, 1.0f},     {44100, 16704, 37, 0.5f, 1.0f},  {48000, 16704, 1024, 1.0f, 10.0f},
        {96000, 33408, 4097, 0.5f, 1.0f},  {192000, 66816, 700, 0.0f, 0.1f}, {0, 16704, 5000, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        auto effect = NewEffect(c.rate, {{kEnableCentre, 0.0f}, {kGain, c.gainValue}});
        ASSERT_EQ(effect->Latency(), c.latency) << c.rate;
        ASSERT_EQ(THighQualityEffect::LatencyForRate(c.rate), c.latency) << c.rate;
        Stereo in(5 * c.latency + 123);
        in.left = RandomSamples(in.Frames(), 11);
        in.right = RandomSamples(in.Frames(), 12);
        const Stereo out = Stream(*effect, in, c.call);
        for (int i = 0; i < in.Frames(); ++i) {
            const float wantLeft = i < c.latency ? 0.0f : c.factor * in.left[i - c.latency];
            const float wantRight = i < c.latency ? 0.0f : c.factor * in.right[i - c.latency];
            ASSERT_NEAR(out.left[i], wantLeft, 2e-6f * c.factor)
                << "rate " << c.rate << ", call " << c.call << ": first mismatch at frame " << i;
            ASSERT_NEAR(out.right[i], wantRight, 2e-6f * c.factor)
                << "rate " << c.rate << ", call " << c.call << ": first mismatch at frame " << i;
        }
    }
}

// What the method takes nothing out of passes exactly: with the method off,
// and with it on where no bin is centred (one channel silent, or the two in
// opposite phase), the output is the delayed input times the gain, bit for
// bit, whatever the crossover between the long and the short blocks does.
TEST(HighQuality, WhatNothingIsTakenOutOfIsTheDelayedInputBitForBit) {
    struct Case {
        const char* name;
        float enable, mode, gainValue;
        float rightFromLeft;  // the right channel is the left times this, or its own noise for NaN
        int rate, call;
    };
    const float own = std::nanf("");
    const Case cases[] = {
        {"method off, Remove", 0.0f, 0.0f, 0.5f, own, 44100, 333},
        {"method off, Isolate", 0.0f, 1.0f, 0.5f, own, 48000, 1024},
        {"method off, +20 dB", 0.0f, 0.0f, 1.0f, own, 96000, 4097},
        {"method on, right silent", 1.0f, 0.0f, 0.5f, 0.0f, 44100, 1000},
        {"method on, opposite phase", 1.0f, 0.0f, 0.5f, -1.0f, 44100, 77},
        {"method on, opposite phase, 192 kHz", 1.0f, 0.0f, 0.5f, -1.0f, 192000, 8192},
    };
    for (const Case& c : cases) {
        auto effect = NewEffect(c.rate, {{kEnableCentre, c.enable}, {kMode, c.mode}, {kGain, c.gainValue}});
        const int latency = effect->Latency();
        const float gain = static_cast<float>(std::pow(10.0L, GainDecibels(c.gainValue) / 20.0L));
        Stereo in(latency + 3 * 16384 * (latency / 16704) + 999);
        in.left = RandomSamples(in.Frames(), 21);
        in.right = RandomSamples(in.Frames(), 22);
        if (!std::isnan(c.rightFromLeft))
            for (int i = 0; i < in.Frames(); ++i) in.right[i] = c.rightFromLeft * in.left[i];
        const Stereo out = Stream(*effect, in, c.call);
        for (int i = 0; i < in.Frames(); ++i) {
            const float wantLeft = i < latency ? 0.0f : in.left[i - latency] * gain;
            const float wantRight = i < latency ? 0.0f : in.right[i - latency] * gain;
            ASSERT_EQ(out.left[i], wantLeft) << c.name << ": first mismatch at frame " << i;
            ASSERT_EQ(out.right[i], wantRight) << c.name << ": first mismatch at frame " << i;
        }
    }
}

// Below the crossover the decisions are made on blocks four times as long,
// whose bins are four times as narrow: a centred bass note goes while a
// hard-panned one 7 Hz above it stays, though the two share a bin of the
// short blocks (10.8 Hz wide at 44.1 kHz), where neither would be decided
// cleanly.
TEST(HighQuality, ACentredBassNoteGoesAndAPannedOneInTheSameShortBinStays) {
    constexpr double kRate = 44100.0;
    Stereo in(kLatency + 12 * 16384);
    AddTone(in, 150.0, kRate, 0.3, 0.3);  // centred
    AddTone(in, 157.0, kRate, 0.3, 0.0);  // hard left
    AddTone(in, 163.5, kRate, 0.0, 0.2);  // hard right
    auto effect = NewEffect(44100);
    const Stereo out = Stream(*effect, in, 1000);
    const int first = kLatency + 2 * 16384;
    const double centredLeft = Decibels(ToneAmplitude(out.left, first, 150.0, kRate) / 0.3);
    const double centredRight = Decibels(ToneAmplitude(out.right, first, 150.0, kRate) / 0.3);
    const double left = Decibels(ToneAmplitude(out.left, first, 157.0, kRate) / 0.3);
    const double right = Decibels(ToneAmplitude(out.right, first, 163.5, kRate) / 0.2);
    std::cout << "[ measured ] centred 150 Hz " << centredLeft << " / " << centredRight << " dB, hard left 157 Hz "
              << left << " dB, hard right 163.5 Hz " << right << " dB\n";
    EXPECT_LT(centredLeft, -10.0);
    EXPECT_LT(centredRight, -10.0);
    EXPECT_NEAR(left, 0.0, 0.5);
    EXPECT_NEAR(right, 0.0, 0.5);
}

TEST(HighQuality, TheOutputDoesNotDependOnHowTheStreamIsCutIntoCalls) {
    auto whole = NewEffect(44100);
    // Several long blocks after the latency, and a centred bass tone and a
    // lead-like tone that the long blocks and the comb decide on.
    Stereo in(kLatency + 4 * 16384 + 777);
    in.left = RandomSamples(in.Frames(), 3);
    in.right = RandomSamples(in.Frames(), 4);
    AddTone(in, 440.0, 44100.0, 0.5, 0.5);
    AddTone(in, 110.0, 44100.0, 0.5, 0.5);
    AddTone(in, 220.0, 44100.0, 0.3, 0.3);
    const Stereo reference = Stream(*whole, in, in.Frames());
    for (int call : {1, 100, 1023, 1024, 1025, 8192}) {
        auto effect = NewEffect(44100);
        const Stereo out = Stream(*effect, in, call);
        for (int i = 0; i < in.Frames(); ++i) {
            ASSERT_EQ(out.left[i], reference.left[i]) << "call " << call << ": first mismatch at frame " << i;
            ASSERT_EQ(out.right[i], reference.right[i]) << "call " << call << ": first mismatch at frame " << i;
        }
    }
    // Interleaved frames take the same path.
    auto interleaved = NewEffect(44100);
    std::vector<float> frames(2 * static_cast<std::size_t>(in.Frames()));
    for (int i = 0; i < in.Frames(); ++i) {
        frames[2 * i] = in.left[i];
        frames[2 * i + 1] = in.right[i];
    }
    interleaved->ProcessInterleaved(frames.data(), in.Frames());
    for (int i = 0; i < in.Frames(); ++i) {
        ASSERT_EQ(frames[2 * i], reference.left[i]) << "interleaved: first mismatch at frame " << i;
        ASSERT_EQ(frames[2 * i + 1], reference.right[i]) << "interleaved: first mismatch at frame " << i;
    }
}

// A signal that is the same in both channels (or the same at the lead's
// balance) is the common part itself: Remove takes it out whole, Isolate
// keeps it whole, whatever the windows' widths.
TEST(HighQuality, AnInPhaseEqualLevelSignalIsTakenOutWholeAndIsolatedWhole) {
    struct Case {
        const char* name;
        float width;        // P5
        float phaseWindow;  // P7
        float balance;      // dB, the lead's and the signal's
    };
    const Case cases[] = {{"widest windows", 1.0f, 1.0f, 0.0f},
                          {"default windows", 0.2f, 0.6f, 0.0f},
                          {"narrow windows", 0.05f, 0.125f, 0.0f},
                          {"at the lead's balance of +3 dB", 0.2f, 0.6f, 3.0f},
                          {"at the lead's balance of -7.5 dB", 0.2f, 0.6f, -7.5f}};
    constexpr int kRate = 44100;
    for (const Case& c : cases) {
        // Tones well inside the band (above the 100 Hz bass cutoff) and noise
        // shaped away from it would do as well; tones keep it exact.
        Stereo in(kLatency + 10 * 4096);
        const double right = std::pow(10.0, -c.balance / 20.0);  // the balance is left over right
        // 523 and 600 Hz are decided on both the long and the short blocks (the
        // crossover), the rest on the short ones.
        for (double hz : {523.0, 600.0, 1250.0, 3000.5, 7777.0, 15000.0})
            AddTone(in, hz, kRate, 0.15, 0.15 * right);
        const int settle = kLatency + 2 * 4096;
        double inputPower = 0.0;
        for (int i = settle; i < in.Frames(); ++i) inputPower += in.left[i] * in.left[i] + in.right[i] * in.right[i];

        for (bool isolate : {false, true}) {
            auto effect = NewEffect(kRate, {{kMode, isolate ? 1.0f : 0.0f},
                                            {kCentreWidth, c.width},
                                            {kPhaseWindow, c.phaseWindow},
                                            {kCentreProfile, 0.5f},
                                            {kPhaseProfile, 0.5f}});
            effect->SetBalanceDecibels(c.balance);
            const Stereo out = Stream(*effect, in, 512);
            double residual = 0.0;
            for (int i = settle; i < in.Frames(); ++i) {
                const float wantLeft = isolate ? in.left[i - kLatency] : 0.0f;
                const float wantRight = isolate ? in.right[i - kLatency] : 0.0f;
                residual += (out.left[i] - wantLeft) * (out.left[i] - wantLeft) +
                            (out.right[i] - wantRight) * (out.right[i] - wantRight);
            }
            EXPECT_LT(10.0 * std::log10(residual / inputPower), -80.0)
                << c.name << (isolate ? ", Isolate" : ", Remove");
        }
    }
}

// Panned tones around a centred one (the lead; CentreRight times as loud on
// the right as on the left), at the default settings.
Stereo CentreAndPannedTones(double centreRight) {
    Stereo in(16 * 4096);
    AddTone(in, 440.0, 44100.0, 0.3, 0.3 * centreRight);  // the lead
    AddTone(in, 660.0, 44100.0, 0.3, 0.0);               // hard left
    AddTone(in, 1870.0, 44100.0, 0.0, 0.3);              // hard right
    AddTone(in, 5200.0, 44100.0, 0.2, 0.0);              // hard left, high
    AddTone(in, 2900.0, 44100.0, 0.3, 0.1);              // in phase, 9.5 dB to the left: out of the level window
    AddTone(in, 3500.0, 44100.0, 0.2, 0.2, 0.5);         // equal levels in opposite phase: out of the phase window
    return in;
}

// The panned tones of CentreAndPannedTones, channel by channel.
struct PannedTone {
    bool left;
    double hz, amplitude;
};
constexpr PannedTone kPannedTones[] = {{true, 660.0, 0.3},  {false, 1870.0, 0.3}, {true, 5200.0, 0.2},
                                       {true, 2900.0, 0.3}, {false, 2900.0, 0.1}, {true, 3500.0, 0.2},
                                       {false, 3500.0, 0.2}};

// At the default settings Remove takes the centred tone out and leaves the
// hard panned ones; Isolate keeps the centred tone and silences the others.
TEST(HighQuality, RemoveTakesACentredToneOutAndIsolateKeepsOnlyIt) {
    const Stereo in = CentreAndPannedTones(1.0);
    for (const bool isolate : {false, true}) {
        SCOPED_TRACE(isolate ? "Isolate" : "Remove");
        auto effect = NewEffect(44100, {{kMode, isolate ? 1.0f : 0.0f}});
        const Stereo out = Stream(*effect, in, 1000);
        const int first = kLatency + 3 * 4096;
        // What is kept stays within half a decibel; what goes, 30 dB down.
        auto expect = [](double decibels, bool kept, double hz) {
            if (kept) {
                EXPECT_NEAR(decibels, 0.0, 0.5) << hz;
            } else {
                EXPECT_LT(decibels, -30.0) << hz;
            }
        };
        expect(Decibels(ToneAmplitude(out.left, first, 440.0, 44100.0) / 0.3), isolate, 440.0);
        expect(Decibels(ToneAmplitude(out.right, first, 440.0, 44100.0) / 0.3), isolate, 440.0);
        for (const PannedTone& p : kPannedTones) {
            const auto& channel = p.left ? out.left : out.right;
            expect(Decibels(ToneAmplitude(channel, first, p.hz, 44100.0) / p.amplitude), !isolate, p.hz);
        }
    }
}

TEST(HighQuality, ALeadOffCentreIsTakenOutAtItsBalance) {
    for (double balance : {2.0, -2.0}) {
        // The balance is the left's level over the right's.
        const Stereo in = CentreAndPannedTones(std::pow(10.0, -balance / 20.0));
        auto effect = NewEffect(44100);
        effect->SetBalanceDecibels(static_cast<float>(balance));
        const Stereo out = Stream(*effect, in, 4096);
        const int first = kLatency + 3 * 4096;
        const double right = 0.3 * std::pow(10.0, -balance / 20.0);
        EXPECT_LT(Decibels(ToneAmplitude(out.left, first, 440.0, 44100.0) / 0.3), -20.0) << balance;
        EXPECT_LT(Decibels(ToneAmplitude(out.right, first, 440.0, 44100.0) / right), -20.0) << balance;
        for (const PannedTone& p : kPannedTones) {
            const auto& channel = p.left ? out.left : out.right;
            EXPECT_NEAR(Decibels(ToneAmplitude(channel, first, p.hz, 44100.0) / p.amplitude), 0.0, 0.5)
                << balance << " dB, " << p.hz << " Hz";
        }
    }
}

// The phase distance is the angle between the two channels, wrapped by 2 pi:
// a small phase offset stays small whatever the tone's own phase in a block.
TEST(HighQuality, ACentredToneWithASmallPhaseOffsetIsTakenOutInEveryBlock) {
    Stereo in(16 * 4096);
    AddTone(in, 440.0, 44100.0, 0.3, 0.3, 0.01);
    AddTone(in, 1234.0, 44100.0, 0.3, 0.3, -0.01);
    auto effect = NewEffect(44100);
    const Stereo out = Stream(*effect, in, 4096);
    const int first = kLatency + 3 * 4096;
    for (double hz : {440.0, 1234.0}) {
        EXPECT_LT(Decibels(ToneAmplitude(out.left, first, hz, 44100.0) / 0.3), -20.0) << hz;
        EXPECT_LT(Decibels(ToneAmplitude(out.right, first, hz, 44100.0) / 0.3), -20.0) << hz;
    }
}

TEST(HighQuality, ValuesAreHeldInTheirRanges) {
    THighQualityEffect effect;
    effect.SetParameter(kCentreWidth, 1.5f);
    EXPECT_EQ(effect.Parameter(kCentreWidth), 1.0f);
    effect.SetParameter(kCentreWidth, -2.0f);
    EXPECT_EQ(effect.Parameter(kCentreWidth), 0.0f);
    effect.SetParameter(kCentreWidth, std::nanf(""));
    EXPECT_EQ(effect.Parameter(kCentreWidth), 0.0f);
    effect.SetParameter(kParameterCount, 0.3f);
    effect.SetParameter(-1, 0.3f);
    EXPECT_EQ(effect.Parameter(kParameterCount), 0.0f);
    for (int i = 0; i < kParameterCount; ++i) {
        if (i != kCentreWidth) {
            EXPECT_EQ(effect.Parameter(i), kParameters[i].defaultValue) << i;
        }
    }
    EXPECT_EQ(effect.BalanceDecibels(), 0.0f);
    effect.SetBalanceDecibels(45.0f);
    EXPECT_EQ(effect.BalanceDecibels(), 20.0f);
    effect.SetBalanceDecibels(std::nanf(""));
    EXPECT_EQ(effect.BalanceDecibels(), 20.0f);
    effect.SetBalanceDecibels(-1e30f);
    EXPECT_EQ(effect.BalanceDecibels(), -20.0f);
}

TEST(HighQuality, SilenceAndSamplesThatAreNotNumbersDoNotSpreadOrStick) {
    auto effect = NewEffect(44100);
    Stereo in(8 * 4096);
    in.left[5000] = std::nanf("");
    const Stereo out = Stream(*effect, in, 4096);
    // The block that holds the bad sample is lost; the stream recovers once
    // it has left the window.
    for (int i = 5000 + 2 * 4096; i < in.Frames(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << "first bad frame " << i;
        ASSERT_EQ(out.right[i], 0.0f) << "first bad frame " << i;
    }
}

// Huge finite samples (far beyond any audio, up to the largest float) give a
// finite output, and once they have left the blocks (the long block after
// the latency) the output is what it would have been without them, bit for
// bit; samples that are not numbers count as silence.
TEST(HighQuality, HugeSamplesGiveAFiniteOutputAndTheStreamRecoversAfterThem) {
    const int kFrames = 6 * 16384 + kLatency;
    constexpr int kSpikesFrom = 20000, kSpikesTo = 22000;
    Stereo clean(kFrames);
    clean.left = RandomSamples(kFrames, 31);
    clean.right = RandomSamples(kFrames, 32);
    AddTone(clean, 300.0, 44100.0, 0.3, 0.3);
    Stereo spiked = clean;
    for (int i = kSpikesFrom; i < kSpikesTo; i += 7) {
        spiked.left[i] = (i / 7) % 2 ? 1e30f : -1e30f;
        spiked.right[i + 1] = (i / 7) % 3 ? std::numeric_limits<float>::max() : -3e38f;
        spiked.left[i + 3] = (i / 7) % 5 ? std::numeric_limits<float>::infinity() : std::nanf("");
    }
    for (bool isolate : {false, true}) {
        auto a = NewEffect(44100, {{kMode, isolate ? 1.0f : 0.0f}, {kGain, 1.0f}});
        auto b = NewEffect(44100, {{kMode, isolate ? 1.0f : 0.0f}, {kGain, 1.0f}});
        const Stereo reference = Stream(*a, clean, 1024);
        const Stereo out = Stream(*b, spiked, 1024);
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]))
                << (isolate ? "Isolate" : "Remove") << ": first non-finite frame " << i;
        }
        const int recovered = kSpikesTo + kLatency + 16384 + 1024;
        for (int i = recovered; i < kFrames; ++i) {
            ASSERT_EQ(out.left[i], reference.left[i]) << (isolate ? "Isolate" : "Remove") << ": frame " << i;
            ASSERT_EQ(out.right[i], reference.right[i]) << (isolate ? "Isolate" : "Remove") << ": frame " << i;
        }
    }
}

TEST(HighQuality, TheAudioPathAllocatesNothing) {
    THighQualityEffect effect;
    Stereo in(20000);
    in.left = RandomSamples(in.Frames(), 5);
    in.right = RandomSamples(in.Frames(), 6);
    Stereo out(in.Frames());
    std::vector<float> frames(2 * 3000);
    const long before = AllocationCount();
    for (int rate : {44100, 96000, 192000, 48000}) {
        effect.SetSampleRate(rate);
        effect.SetParameter(kMode, 1.0f);
        effect.SetParameter(kCentreWidth, 0.3f);
        effect.SetBalanceDecibels(1.5f);
        effect.Process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), in.Frames());
        effect.ProcessInterleaved(frames.data(), 3000);
        effect.Reset();
    }
    EXPECT_EQ(AllocationCount() - before, 0);
}

}  // namespace
}  // namespace kestrovan::test
