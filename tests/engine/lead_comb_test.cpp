// The high-quality mode's comb on the lead's harmonics, through its public
// class, on generated tones whose left and right parts differ in phase by
// a little more than the phase window: a harmonic tone of known pitch is
// tracked and taken out by the comb; a tone of partials that are not
// harmonic, and a hard-panned harmonic tone, come out exactly as without the
// comb; the comb works the same in every call length and allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kestrovan/high_quality.h"
#include "kestrovan/parameters.h"
#include "support/allocation_counter.h"
#include "support/random_samples.h"

namespace kestrovan::test {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = kTwoPi / 2;
constexpr int kRate = 44100;
constexpr int kFrames = 3 * kRate;

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(int frames) : left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames)) {}
    int Frames() const { return static_cast<int>(left.size()); }
};

// Flat profiles, so that the phase window is the same in every bin. The
// mode measures the phase distance in turns of pi: the default window of
// pi / 2^3.2 accepts differences up to pi times that, about 61 degrees,
// and takes a difference of twice that as not centred at all.
const double kWindowRadians = kPi * PhaseWindowRadians(kParameters[kestrovan::kPhaseWindow].defaultValue);

std::unique_ptr<THighQualityEffect> NewEffect(bool comb, bool isolate = false) {
    auto effect = std::make_unique<THighQualityEffect>();
    effect->SetSampleRate(kRate);
    effect->SetParameter(kCentreProfile, 0.5f);
    effect->SetParameter(kPhaseProfile, 0.5f);
    effect->SetParameter(kMode, isolate ? 1.0f : 0.0f);
    effect->SetLeadComb(comb);
    return effect;
}

// Partials at F0 times each of Ratios, amplitude 0.2 / (i + 1), the right
// channel's Turn turns later (times Right's level), the left's at Left.
Stereo Tone(double f0, const std::vector<double>& ratios, double turn, double left = 1.0, double right = 1.0) {
    Stereo s(kFrames);
    for (std::size_t p = 0; p < ratios.size(); ++p) {
        const double hz = f0 * ratios[p];
        const double a = 0.2 / static_cast<double>(p + 1);
        for (int i = 0; i < kFrames; ++i) {
            s.left[static_cast<std::size_t>(i)] += static_cast<float>(left * a * std::sin(kTwoPi * hz * i / kRate));
            s.right[static_cast<std::size_t>(i)] +=
                static_cast<float>(right * a * std::sin(kTwoPi * (hz * i / kRate - turn)));
        }
    }
    return s;
}

std::vector<double> Harmonics(int count) {
    std::vector<double> r;
    for (int h = 1; h <= count; ++h) r.push_back(h);
    return r;
}

// The signal through Effect in calls of Call frames.
Stereo Stream(THighQualityEffect& effect, const Stereo& in, int call, std::vector<float>* pitches = nullptr) {
    Stereo out(in.Frames());
    for (int at = 0; at < in.Frames(); at += call) {
        const int frames = std::min(call, in.Frames() - at);
        effect.Process(in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at,
                       frames);
        float hz[3];
        if (pitches != nullptr && effect.LeadPitches(hz, 3) > 0) pitches->push_back(hz[0]);
    }
    return out;
}

// The energy of both channels from a second on (the stream has settled).
double SteadyEnergy(const Stereo& s) {
    double e = 0.0;
    for (int i = kRate; i < s.Frames(); ++i)
        e += static_cast<double>(s.left[static_cast<std::size_t>(i)]) * s.left[static_cast<std::size_t>(i)] +
             static_cast<double>(s.right[static_cast<std::size_t>(i)]) * s.right[static_cast<std::size_t>(i)];
    return e;
}

double RemovedDecibels(const Stereo& in, const Stereo& out) {
    return 10.0 * std::log10(SteadyEnergy(in) / SteadyEnergy(out));
}

TEST(LeadComb, AHarmonicToneJustOutsideThePhaseWindowIsTrackedAndTakenOut) {
    struct Case {
        double f0;
        double windows;  // the phase difference in phase windows
    };
    for (const Case c : {Case{220.0, 1.1}, Case{147.0, 1.2}, Case{392.0, 1.15}}) {
        const Stereo in = Tone(c.f0, Harmonics(10), c.windows * kWindowRadians / kTwoPi);
        auto plain = NewEffect(false);
        auto comb = NewEffect(true);
        std::vector<float> pitches;
        const double without = RemovedDecibels(in, Stream(*plain, in, 1024));
        const double with = RemovedDecibels(in, Stream(*comb, in, 1024, &pitches));
        EXPECT_GE(with, without + 20.0) << c.f0 << " Hz: " << without << " dB without the comb, " << with << " with it";
        ASSERT_GT(pitches.size(), 100u) << c.f0 << " Hz";
        for (std::size_t i = 10; i < pitches.size(); ++i)
            ASSERT_NEAR(pitches[i], c.f0, 0.01 * c.f0) << c.f0 << " Hz, block " << i;
    }
}

TEST(LeadComb, IsolateKeepsMoreOfAHarmonicToneJustOutsideThePhaseWindow) {
    const Stereo in = Tone(220.0, Harmonics(10), 1.1 * kWindowRadians / kTwoPi);
    auto plain = NewEffect(false, true);
    auto comb = NewEffect(true, true);
    const double without = RemovedDecibels(in, Stream(*plain, in, 1024));
    const double with = RemovedDecibels(in, Stream(*comb, in, 1024));
    EXPECT_LT(with, 1.0) << "the comb keeps the tone within 1 dB";
    EXPECT_GT(without, with + 3.0);
}

// What the comb must leave alone comes out exactly as without it.
TEST(LeadComb, PartialsThatAreNotHarmonicAndAHardPannedToneAreLeftAsTheyAre) {
    struct Case {
        const char* name;
        Stereo in;
    };
    const Case cases[] = {
        // The partials of a stiff bar: 1, 2.76, 5.40, 8.93, 13.34 times the lowest.
        {"bar partials", Tone(220.0, {1.0, 2.756, 5.404, 8.933, 13.344}, 1.1 * kWindowRadians / kTwoPi)},
        {"partials at odd ratios", Tone(180.0, {1.0, 1.37, 2.21, 3.83, 4.57, 6.11}, 1.1 * kWindowRadians / kTwoPi)},
        {"harmonic tone, left only", Tone(220.0, Harmonics(10), 0.0, 1.0, 0.0)},
        {"harmonic tone, right only", Tone(220.0, Harmonics(10), 0.0, 0.0, 1.0)},
    };
    for (const Case& c : cases) {
        for (bool isolate : {false, true}) {
            auto plain = NewEffect(false, isolate);
            auto comb = NewEffect(true, isolate);
            std::vector<float> pitches;
            const Stereo a = Stream(*plain, c.in, 1024);
            const Stereo b = Stream(*comb, c.in, 1024, &pitches);
            EXPECT_TRUE(pitches.empty()) << c.name << ": a pitch of " << pitches.front() << " Hz was found";
            for (int i = 0; i < c.in.Frames(); ++i) {
                ASSERT_EQ(a.left[static_cast<std::size_t>(i)], b.left[static_cast<std::size_t>(i)]) << c.name << ", frame " << i;
                ASSERT_EQ(a.right[static_cast<std::size_t>(i)], b.right[static_cast<std::size_t>(i)]) << c.name << ", frame " << i;
            }
        }
    }
}

TEST(LeadComb, TheOutputDoesNotDependOnHowTheStreamIsCut) {
    Stereo in = Tone(196.0, Harmonics(12), 1.1 * kWindowRadians / kTwoPi);
    const std::vector<float> noiseLeft = RandomSamples(in.Frames(), 21);
    const std::vector<float> noiseRight = RandomSamples(in.Frames(), 22);
    for (int i = 0; i < in.Frames(); ++i) {
        in.left[static_cast<std::size_t>(i)] += 0.05f * noiseLeft[static_cast<std::size_t>(i)];
        in.right[static_cast<std::size_t>(i)] += 0.05f * noiseRight[static_cast<std::size_t>(i)];
    }
    auto whole = NewEffect(true);
    std::vector<float> pitches;
    const Stereo reference = Stream(*whole, in, in.Frames());
    for (int call : {1, 333, 1024, 1025, 7000}) {
        auto effect = NewEffect(true);
        const Stereo out = Stream(*effect, in, call, &pitches);
        for (int i = 0; i < in.Frames(); ++i) {
            ASSERT_EQ(out.left[static_cast<std::size_t>(i)], reference.left[static_cast<std::size_t>(i)]) << "call " << call << ", frame " << i;
            ASSERT_EQ(out.right[static_cast<std::size_t>(i)], reference.right[static_cast<std::size_t>(i)]) << "call " << call << ", frame " << i;
        }
    }
    EXPECT_FALSE(pitches.empty()) << "the comb was never on";
}

TEST(LeadComb, TheCombAllocatesNothing) {
    const Stereo in = Tone(220.0, Harmonics(10), 1.1 * kWindowRadians / kTwoPi);
    Stereo out(in.Frames());
    auto effect = NewEffect(true);
    std::vector<float> pitches;
    float hz[3];
    const long before = AllocationCount();
    for (bool isolate : {false, true}) {
        effect->SetParameter(kMode, isolate ? 1.0f : 0.0f);
        effect->Process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), in.Frames());
        if (effect->LeadPitches(hz, 3) == 0) hz[0] = 0.0f;
        effect->Reset();
    }
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_NEAR(hz[0], 220.0f, 2.2f);
}

}  // namespace
}  // namespace kestrovan::test
