// kestrovan-measure: how well each processing mode takes a centred lead out
// of a mix, on synthetic mixes made here (a sung lead, mono, over a band of
// panned instruments, a centred bass and drums), against the known parts.
// The standard mode runs through the effect library's entry points (the
// module beside the program), the high mode through kestrovan/high_quality.h.
//
// For every mix and setting it prints, in Remove mode:
//   sdr   10 log10(|a|^2 / |y - a|^2): the output y against the accompaniment a
//         (both channels, aligned); the mix itself scores the "mix" column
//   keep  20 log10(<y, a> / <a, a>): how much of the accompaniment stays
//   red   -20 log10(<y, v> / <v, v>): how far the lead v is reduced
// and in Isolate mode the same with the parts' roles swapped: sdr against the
// lead, keep of the lead, red of the accompaniment.
// Usage: kestrovan-measure [SECONDS]   (default 20 seconds per mix)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kestrovan/balance.h"
#include "kestrovan/high_quality.h"
#include "kestrovan/host.h"
#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t frames = 0) : left(frames), right(frames) {}
    std::size_t Frames() const { return left.size(); }
};

// A harmonic note with vibrato and a formant-shaped spectrum, added to Out
// (mono) from frame Start for Length frames.
void AddVoiceNote(std::vector<float>& out, std::size_t start, std::size_t length, double hz, double level,
                  const double (&formants)[3], std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double vibratoHz = 5.0 + unit(random);
    const double vibratoDepth = 0.01 + 0.01 * unit(random);
    double phase = 0.0;
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double duration = static_cast<double>(length) / kRate;
        const double envelope = std::min(1.0, t / 0.04) * std::min(1.0, (duration - t) / 0.08);
        const double f0 = hz * (1.0 + vibratoDepth * std::sin(2 * kPi * vibratoHz * t) * std::min(1.0, t / 0.3));
        phase += 2 * kPi * f0 / kRate;
        double sample = 0.0;
        for (int h = 1; h * f0 < 10000.0; ++h) {
            double gain = 0.0;
            for (double f : formants) gain += 1.0 / (1.0 + std::pow((h * f0 - f) / (0.12 * f), 2.0));
            sample += gain / std::sqrt(h) * std::sin(h * phase);
        }
        out[start + i] += static_cast<float>(level * envelope * sample);
    }
}

// A sung line: notes of a scale with rests, changing vowels, and a little
// breath noise.
std::vector<float> Lead(std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-3, 3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    static const double kVowels[][3] = {{800, 1200, 2500}, {400, 2000, 2600}, {300, 900, 2300}, {500, 1500, 2500}};
    static const int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16};
    std::vector<float> lead(frames);
    int degree = 4;
    const double tonic = 196.0 * std::pow(2.0, unit(random) * 0.5);
    for (std::size_t at = 0; at < frames;) {
        const auto length = static_cast<std::size_t>((0.25 + 0.5 * unit(random)) * kRate);
        degree = std::max(0, std::min(9, degree + step(random)));
        if (unit(random) < 0.85) {
            const double hz = tonic * std::pow(2.0, kScale[degree] / 12.0);
            AddVoiceNote(lead, at, length, hz, 0.05, kVowels[random() % 4], random);
        }
        at += length + static_cast<std::size_t>(0.05 * kRate * unit(random));
    }
    std::normal_distribution<double> noise(0.0, 0.002);
    for (float& x : lead) x += static_cast<float>(noise(random));
    return lead;
}

// An instrument: a harmonic tone per beat (a chord tone), panned by Pan
// (-1 left .. 1 right, constant power), with its own decay and brightness.
void AddInstrument(Stereo& mix, double pan, double hz, double brightness, double level, double beat, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> chord(0, 3);
    static const double kChord[] = {1.0, 1.2599, 1.4983, 1.7818};
    const double gl = std::cos((pan + 1) * kPi / 4);
    const double gr = std::sin((pan + 1) * kPi / 4);
    const auto beatFrames = static_cast<std::size_t>(beat * kRate);
    double f = hz;
    for (std::size_t i = 0; i < mix.Frames(); ++i) {
        const std::size_t inBeat = i % beatFrames;
        if (inBeat == 0) f = hz * kChord[chord(random)];
        const double t = static_cast<double>(inBeat) / kRate;
        const double envelope = std::exp(-t * 3.0) * std::min(1.0, t / 0.005);
        double sample = 0.0;
        for (int h = 1; h <= 12 && h * f < 16000; ++h)
            sample += std::pow(brightness, h - 1) * std::sin(2 * kPi * h * f * static_cast<double>(i) / kRate);
        mix.left[i] += static_cast<float>(gl * level * envelope * sample);
        mix.right[i] += static_cast<float>(gr * level * envelope * sample);
    }
}

// Drums: a centred kick, a snare a little right, a hi-hat left; noise
// decorrelated between the channels in the snare's tail.
void AddDrums(Stereo& mix, double level, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const auto beat = static_cast<std::size_t>(0.5 * kRate);
    for (std::size_t i = 0; i < mix.Frames(); ++i) {
        const std::size_t inBeat = i % beat;
        const double t = static_cast<double>(inBeat) / kRate;
        const bool snareBeat = (i / beat) % 2 == 1;
        const double kick = snareBeat ? 0.0 : std::exp(-t * 25) * std::sin(2 * kPi * (50 + 80 * std::exp(-t * 30)) * t);
        const double snare = snareBeat ? std::exp(-t * 18) : 0.0;
        const double hat = std::exp(-static_cast<double>(i % (beat / 2)) / kRate * 60);
        const double n1 = noise(random);
        const double n2 = noise(random);
        const double n3 = noise(random);
        mix.left[i] += static_cast<float>(level * (kick + 0.3 * snare * (0.8 * n1 + 0.2 * n2) + 0.08 * hat * n3));
        mix.right[i] += static_cast<float>(level * (kick + 0.3 * snare * (0.8 * n1 + 0.6 * n2) + 0.02 * hat * n3));
    }
}

struct MixParts {
    std::string name;
    Stereo accompaniment;
    Stereo lead;
};

// A mix: the band, and the lead at Balance dB (left over right) with a
// short stereo room on it.
MixParts MakeMix(const std::string& name, std::size_t frames, unsigned seed, double balance, bool withLead) {
    MixParts m{name, Stereo(frames), Stereo(frames)};
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double root = 110.0 * std::pow(2.0, unit(random) * 0.5);
    AddInstrument(m.accompaniment, 0.0, root / 2, 0.4, 0.06, 0.5, seed + 1);          // bass, centred
    AddInstrument(m.accompaniment, -0.7, root * 2, 0.7, 0.02, 1.0, seed + 2);         // keys, left
    AddInstrument(m.accompaniment, 0.6, root * 3, 0.6, 0.02, 0.75, seed + 3);         // guitar, right
    AddInstrument(m.accompaniment, -0.3 + 0.6 * unit(random), root * 4, 0.8, 0.01, 2.0, seed + 4);  // pad
    AddDrums(m.accompaniment, 0.08, seed + 5);
    if (withLead) {
        const std::vector<float> voice = Lead(frames, seed + 6);
        const double right = std::pow(10.0, -balance / 20.0);
        // A small room: a few reflections, different on each side.
        const int delays[2][3] = {{613, 1471, 2903}, {757, 1693, 3301}};
        for (std::size_t i = 0; i < frames; ++i) {
            double room[2] = {0.0, 0.0};
            for (int c = 0; c < 2; ++c)
                for (int d = 0; d < 3; ++d)
                    if (i >= static_cast<std::size_t>(delays[c][d])) room[c] += 0.12 / (d + 1) * voice[i - delays[c][d]];
            m.lead.left[i] = static_cast<float>(voice[i] + room[0]);
            m.lead.right[i] = static_cast<float>(right * voice[i] + room[1]);
        }
    }
    return m;
}

struct Scores {
    double sdr, keep, red;
};

// The output y scored against the part it should be (Want) and the part it
// should lose (Lose).
Scores Score(const Stereo& want, const Stereo& lose, const Stereo& y) {
    double aa = 0, ee = 0, ya = 0, yv = 0, vv = 0;
    for (std::size_t i = 0; i < y.Frames(); ++i) {
        const float a[2] = {want.left[i], want.right[i]};
        const float v[2] = {lose.left[i], lose.right[i]};
        const float o[2] = {y.left[i], y.right[i]};
        for (int c = 0; c < 2; ++c) {
            aa += a[c] * a[c];
            ee += (o[c] - a[c]) * (o[c] - a[c]);
            ya += o[c] * a[c];
            yv += o[c] * v[c];
            vv += v[c] * v[c];
        }
    }
    return {10 * std::log10(aa / ee), 20 * std::log10(ya / aa), vv > 0 ? -20 * std::log10(std::fabs(yv) / vv) : 0.0};
}

// The standard mode through the effect library, aligned by its delay.
Stereo RunStandard(const kestrovan::host::EntryPoints& api, const Stereo& mix, const float (&values)[16]) {
    void* effect = api.TamselCreateEffect();
    const auto format = kestrovan::WaveFormatRecord::Float32Stereo(kRate);
    api.TamselSetInputFormat(effect, format.data());
    for (int i = 0; i < 16; ++i) api.TamselSetParameter(effect, i, values[i]);
    api.TamselStartTransform(effect);
    constexpr std::size_t kCall = 8192;
    constexpr std::size_t kDelay = 1280;  // the direct mode's, at 44.1 kHz
    std::vector<float> buffer(2 * kCall);
    Stereo out(mix.Frames());
    for (std::size_t at = 0; at < mix.Frames() + kDelay; at += kCall) {
        for (std::size_t i = 0; i < kCall; ++i) {
            const std::size_t k = at + i;
            buffer[2 * i] = k < mix.Frames() ? mix.left[k] : 0.0f;
            buffer[2 * i + 1] = k < mix.Frames() ? mix.right[k] : 0.0f;
        }
        api.TamselTransformInPlace(effect, buffer.data(), static_cast<std::int32_t>(kCall));
        for (std::size_t i = 0; i < kCall; ++i) {
            const std::size_t k = at + i;
            if (k >= kDelay && k - kDelay < mix.Frames()) {
                out.left[k - kDelay] = buffer[2 * i];
                out.right[k - kDelay] = buffer[2 * i + 1];
            }
        }
    }
    api.TamselStopTransform(effect);
    api.TamselFreeEffect(effect);
    return out;
}

// The high mode, aligned by its reported latency.
Stereo RunHigh(const Stereo& mix, const float (&values)[16], float balance) {
    kestrovan::THighQualityEffect effect;
    effect.SetSampleRate(kRate);
    for (int i = 0; i < 16; ++i) effect.SetParameter(i, values[i]);
    effect.SetBalanceDecibels(balance);
    const auto latency = static_cast<std::size_t>(effect.Latency());
    Stereo padded(mix.Frames() + latency);
    std::copy(mix.left.begin(), mix.left.end(), padded.left.begin());
    std::copy(mix.right.begin(), mix.right.end(), padded.right.begin());
    effect.Process(padded.left.data(), padded.right.data(), padded.left.data(), padded.right.data(),
                   static_cast<int>(padded.Frames()));
    Stereo out(mix.Frames());
    std::copy(padded.left.begin() + static_cast<long>(latency), padded.left.end(), out.left.begin());
    std::copy(padded.right.begin() + static_cast<long>(latency), padded.right.end(), out.right.begin());
    return out;
}

// What the balance estimate makes of a mix.
std::string EstimateText(const Stereo& mix) {
    kestrovan::TBalanceEstimator estimator(kRate);
    std::vector<float> frames(2 * mix.Frames());
    for (std::size_t i = 0; i < mix.Frames(); ++i) {
        frames[2 * i] = mix.left[i];
        frames[2 * i + 1] = mix.right[i];
    }
    estimator.Add(frames.data(), static_cast<std::int64_t>(mix.Frames()));
    const kestrovan::TBalanceEstimate e = estimator.Estimate();
    char text[96];
    std::snprintf(text, sizeof text, "%s, %+.2f dB, share %.3f", e.voiceFound ? "voice found" : "no voice",
                  static_cast<double>(e.decibels), static_cast<double>(e.share));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    if (!(seconds >= 1.0 && seconds <= 600.0)) {
        std::fprintf(stderr, "kestrovan-measure: give the seconds per mix, from 1 to 600\n");
        return 2;
    }
    kestrovan::host::Module module;
    kestrovan::host::EntryPoints api;
    std::string error;
    if (!module.Open(kestrovan::host::kModuleName, error) || !api.Bind(module, error)) {
        std::fprintf(stderr, "kestrovan-measure: %s\n", error.c_str());
        return 1;
    }
    const auto frames = static_cast<std::size_t>(seconds * kRate);

    struct MixSpec {
        const char* name;
        unsigned seed;
        double balance;
    };
    const MixSpec specs[] = {{"centred A", 11, 0.0},      {"centred B", 23, 0.0},     {"centred C", 37, 0.0},
                             {"centred D", 41, 0.0},      {"off +1.9 dB", 53, 1.9},   {"off -1.9 dB", 67, -1.9}};

    float defaults[16];
    kestrovan::TPreset{"defaults", "defaults", "", nullptr, 0}.Values(defaults);
    float karaoke[16];
    kestrovan::kPresets[0].Values(karaoke);
    float defaultsIsolate[16];
    std::copy(std::begin(defaults), std::end(defaults), defaultsIsolate);
    defaultsIsolate[kestrovan::kMode] = 1.0f;
    float karaokeIsolate[16];
    std::copy(std::begin(karaoke), std::end(karaoke), karaokeIsolate);
    karaokeIsolate[kestrovan::kMode] = 1.0f;
    struct Setting {
        const char* name;
        const float (*values)[16];
        bool isolate;
    };
    const Setting settings[] = {{"defaults", &defaults, false},
                                {"Karaoke preset", &karaoke, false},
                                {"defaults, iso.", &defaultsIsolate, true},
                                {"Karaoke, iso.", &karaokeIsolate, true}};

    // A mix without a lead: only the band, whose strongest in-phase parts
    // are panned instruments and the centred bass.
    for (unsigned seed : {71u, 83u}) {
        const MixParts band = MakeMix("no lead", frames, seed, 0.0, false);
        std::printf("no lead %u   balance estimate: %s\n", seed, EstimateText(band.accompaniment).c_str());
    }
    std::printf("%-12s %-15s %6s | %-19s | %-19s | %-19s\n", "mix", "setting", "mix", "standard sdr/keep/red",
                "high, centre", "high, lead's bal.");
    for (const MixSpec& spec : specs) {
        const MixParts m = MakeMix(spec.name, frames, spec.seed, spec.balance, true);
        Stereo mix(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            mix.left[i] = m.accompaniment.left[i] + m.lead.left[i];
            mix.right[i] = m.accompaniment.right[i] + m.lead.right[i];
        }
        std::printf("%-12s balance estimate: %s\n", spec.name, EstimateText(mix).c_str());
        for (const Setting& s : settings) {
            const Stereo& want = s.isolate ? m.lead : m.accompaniment;
            const Stereo& lose = s.isolate ? m.accompaniment : m.lead;
            const Scores alone = Score(want, lose, mix);
            const Scores standard = Score(want, lose, RunStandard(api, mix, *s.values));
            const Scores centre = Score(want, lose, RunHigh(mix, *s.values, 0.0f));
            const Scores own = Score(want, lose, RunHigh(mix, *s.values, static_cast<float>(spec.balance)));
            std::printf("%-12s %-15s %6.1f | %5.1f %5.1f %5.1f   | %5.1f %5.1f %5.1f   | %5.1f %5.1f %5.1f\n",
                        spec.name, s.name, alone.sdr, standard.sdr, standard.keep, standard.red, centre.sdr,
                        centre.keep, centre.red, own.sdr, own.keep, own.red);
        }
    }
    return 0;
}
