// Stereo mixes with a lead "voice" at a chosen balance, the same on every
// build: a harmonic voice with vibrato and syllables, and an accompaniment
// of wide stereo noise, two instruments panned to either side and a centred
// bass below the voice. Each part is also available alone, so a test can
// measure what an effect did to the voice and to the rest.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/random_samples.h"

namespace kestrovan::test {

struct TVocalMix {
    std::vector<float> voice;          // interleaved stereo
    std::vector<float> accompaniment;  // interleaved stereo
    std::vector<float> Mixed() const {
        std::vector<float> sum(voice.size());
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = voice[i] + accompaniment[i];
        return sum;
    }
};

struct TVocalMixSettings {
    int rate = 44100;
    double seconds = 6.0;
    double balanceDecibels = 0.0;  // the voice's, positive: louder on the left
    double voiceLevel = 0.12;      // peak of the voice's fundamental
    double accompanimentLevel = 1.0;  // 0 for the voice alone
    // A strong centred bass line (notes with harmonics) and kick drum on
    // every half second, added to the accompaniment at this level (0: none).
    double bassAndKickLevel = 0.0;
    std::uint32_t seed = 12345;
};

// The voice is placed so that its channels differ by BalanceDecibels and its
// mid level stays the same at every balance.
inline TVocalMix MakeVocalMix(const TVocalMixSettings& s) {
    constexpr double kPi = 3.14159265358979323846;
    const auto frames = static_cast<std::size_t>(s.seconds * s.rate);
    TVocalMix mix;
    mix.voice.assign(2 * frames, 0.0f);
    mix.accompaniment.assign(2 * frames, 0.0f);
    const double ratio = std::pow(10.0, s.balanceDecibels / 20.0);
    const double gainLeft = 2.0 * ratio / (1.0 + ratio), gainRight = 2.0 / (1.0 + ratio);

    // The voice: a melody of notes of 0.4 s, each a harmonic tone with
    // vibrato, a vowel-like spectral envelope and a soft onset and decay.
    static constexpr double kMelody[] = {220.0, 246.9, 261.6, 293.7, 329.6, 293.7, 261.6, 246.9};
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / s.rate;
        const double noteLength = 0.4;
        const auto note = static_cast<std::size_t>(t / noteLength);
        const double inNote = t - static_cast<double>(note) * noteLength;
        const double f0 = kMelody[note % 8] * (1.0 + 0.015 * std::sin(2.0 * kPi * 5.5 * t));
        phase += 2.0 * kPi * f0 / s.rate;
        const double envelope = std::min(1.0, inNote / 0.03) * std::min(1.0, (noteLength - inNote) / 0.05);
        double v = 0.0;
        for (int h = 1; h <= 24; ++h) {
            const double f = h * f0;
            if (f > 0.45 * s.rate) break;
            // Two formant humps over a falling slope.
            const double formant = 1.0 + 2.0 * std::exp(-std::pow((f - 700.0) / 300.0, 2)) +
                                   1.5 * std::exp(-std::pow((f - 2500.0) / 500.0, 2));
            v += formant / h * std::sin(h * phase);
        }
        v *= s.voiceLevel * envelope;
        mix.voice[2 * i] = static_cast<float>(v * gainLeft);
        mix.voice[2 * i + 1] = static_cast<float>(v * gainRight);
    }

    if (s.accompanimentLevel <= 0.0) return mix;
    // Wide stereo: independent noise in each channel, gently low-passed.
    const std::vector<float> white = RandomSamples(static_cast<int>(2 * frames), s.seed);
    double lowLeft = 0.0, lowRight = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / s.rate;
        lowLeft += 0.3 * (white[2 * i] - lowLeft);
        lowRight += 0.3 * (white[2 * i + 1] - lowRight);
        // Two instruments panned 9 dB to either side, a chord a fifth apart.
        const double pad = std::sin(2.0 * kPi * 164.8 * t) + 0.5 * std::sin(2.0 * kPi * 329.6 * t);
        const double organ = std::sin(2.0 * kPi * 196.0 * t) + 0.4 * std::sin(2.0 * kPi * 588.0 * t);
        const double side = 0.05;
        const double far = side * std::pow(10.0, -9.0 / 20.0);
        // The centred bass, below the voice.
        const double bass = 0.15 * std::sin(2.0 * kPi * 55.0 * t);
        const double left = 0.12 * lowLeft + side * pad + far * organ + bass;
        const double right = 0.12 * lowRight + far * pad + side * organ + bass;
        mix.accompaniment[2 * i] = static_cast<float>(s.accompanimentLevel * left);
        mix.accompaniment[2 * i + 1] = static_cast<float>(s.accompanimentLevel * right);
    }
    if (s.bassAndKickLevel <= 0.0) return mix;
    static constexpr double kBassLine[] = {55.0, 73.4, 82.4, 65.4};
    double bassPhase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / s.rate;
        const auto beat = static_cast<std::size_t>(t / 0.5);
        const double inBeat = t - 0.5 * static_cast<double>(beat);
        bassPhase += 2.0 * kPi * kBassLine[beat % 4] / s.rate;
        double bass = 0.0;
        for (int h = 1; h <= 20; ++h) bass += std::sin(h * bassPhase) / h;
        bass *= 0.12 * (0.5 + 0.5 * std::exp(-inBeat * 4.0));
        const double kick =
            0.6 * std::exp(-inBeat * 14.0) * std::sin(2.0 * kPi * (45.0 * inBeat + 2.5 * (1.0 - std::exp(-inBeat * 30.0))));
        const auto both = static_cast<float>(s.bassAndKickLevel * (bass + kick));
        mix.accompaniment[2 * i] += both;
        mix.accompaniment[2 * i + 1] += both;
    }
    return mix;
}

// Independent noise in each channel, nothing centred.
inline std::vector<float> MakeStereoNoise(int rate, double seconds, double level, std::uint32_t seed) {
    std::vector<float> samples = RandomSamples(2 * static_cast<int>(seconds * rate), seed);
    for (float& x : samples) x = static_cast<float>(level * x);
    return samples;
}

}  // namespace kestrovan::test
