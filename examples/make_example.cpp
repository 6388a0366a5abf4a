// Synthesizes the bundled example mix: a spoken voice in the centre of the
// stereo image over a small band (bass and kick in the centre as in most
// mixes, chords, snare and hi-hat panned to the sides), 12 seconds at
// 44100 Hz, written as 16-bit FLAC.
//
//   make_example OUTPUT.flac VOICE.wav@SECONDS [VOICE.wav@SECONDS...]
//
// Each voice file (mono, any rate: espeak-ng's output) is resampled and
// placed at its start time. Everything else is computed here, so the same
// voices give the same file.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 12.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kBeat = 0.75;  // 80 beats a minute, four to a bar

struct Stereo {
    std::vector<double> left, right;
    explicit Stereo(std::size_t frames) : left(frames, 0.0), right(frames, 0.0) {}
    // Adds a mono signal at Pan: 0 is hard left, 0.5 the centre, 1 hard right.
    void Add(std::size_t at, double sample, double pan) {
        if (at >= left.size()) return;
        left[at] += sample * std::cos(pan * kPi / 2) * std::sqrt(2.0);
        right[at] += sample * std::sin(pan * kPi / 2) * std::sqrt(2.0);
    }
};

class Noise {
public:
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x9E3779B9u;
};

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

std::size_t Frame(double seconds) { return static_cast<std::size_t>(std::lrint(seconds * kRate)); }

// A mono file resampled to kRate with a windowed-sinc interpolator.
std::vector<double> LoadVoice(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make_example: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<float> raw(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, raw.data(), info.frames);
    sf_close(file);
    std::vector<double> mono(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = raw[i * static_cast<std::size_t>(info.channels)];

    const double step = static_cast<double>(info.samplerate) / kRate;
    const double cutoff = std::min(1.0, 1.0 / step);
    constexpr int kHalf = 16;
    const auto frames = static_cast<std::size_t>(static_cast<double>(mono.size()) / step);
    std::vector<double> out(frames);
    for (std::size_t j = 0; j < frames; ++j) {
        const double x = static_cast<double>(j) * step;
        const auto centre = static_cast<long>(std::floor(x));
        double sum = 0.0;
        for (long k = centre - kHalf + 1; k <= centre + kHalf; ++k) {
            if (k < 0 || k >= static_cast<long>(mono.size())) continue;
            const double d = x - static_cast<double>(k);
            const double sinc = d == 0.0 ? 1.0 : std::sin(kPi * d * cutoff) / (kPi * d * cutoff);
            const double window = 0.5 + 0.5 * std::cos(kPi * d / kHalf);
            sum += mono[static_cast<std::size_t>(k)] * sinc * window * cutoff;
        }
        out[j] = sum;
    }
    return out;
}

void AddVoices(Stereo& mix, int count, char** placements) {
    for (int i = 0; i < count; ++i) {
        const std::string placement = placements[i];
        const auto at = placement.rfind('@');
        if (at == std::string::npos) {
            std::fprintf(stderr, "make_example: give VOICE.wav@SECONDS, not %s\n", placement.c_str());
            std::exit(2);
        }
        const std::vector<double> voice = LoadVoice(placement.substr(0, at));
        double peak = 1e-9;
        for (double v : voice) peak = std::max(peak, std::fabs(v));
        const std::size_t start = Frame(std::atof(placement.c_str() + at + 1));
        for (std::size_t k = 0; k < voice.size(); ++k) mix.Add(start + k, 0.32 * voice[k] / peak, 0.5);
    }
}

void AddBand(Stereo& mix) {
    // Am, F, C, G: one chord a bar.
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    const int roots[4] = {33, 29, 36, 31};
    const double notePans[3] = {0.05, 0.95, 0.2};
    Noise noise;
    double lastHiss = 0.0;
    const std::size_t total = mix.left.size();
    for (std::size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int bar = std::min(3, static_cast<int>(t / (4 * kBeat)) % 4);
        const double inBar = std::fmod(t, 4 * kBeat);
        const double inBeat = std::fmod(t, kBeat);
        const int beat = static_cast<int>(t / kBeat) % 4;

        // Chords: soft saw-like tones, each note to its own side.
        const double swell = std::min(1.0, inBar / 0.4) * (0.7 + 0.3 * std::exp(-inBar));
        for (int n = 0; n < 3; ++n) {
            const double hz = NoteHz(chords[bar][n]);
            double tone = 0.0;
            for (int h = 1; h <= 6; ++h) tone += std::sin(2 * kPi * hz * h * t) / (h * h);
            mix.Add(i, 0.06 * swell * tone, notePans[n]);
        }

        // Bass in the centre, one plucked note a beat.
        const double bassHz = NoteHz(roots[bar]);
        const double pluck = std::exp(-inBeat * 4.0) * std::min(1.0, inBeat / 0.005);
        mix.Add(i, 0.22 * pluck * (std::sin(2 * kPi * bassHz * t) + 0.3 * std::sin(4 * kPi * bassHz * t)), 0.5);

        // Kick in the centre on beats 1 and 3: a falling sine.
        if (beat == 0 || beat == 2) {
            const double sweep = 45.0 * inBeat + (120.0 - 45.0) * (1.0 - std::exp(-inBeat * 30.0)) / 30.0;
            mix.Add(i, 0.4 * std::exp(-inBeat * 9.0) * std::sin(2 * kPi * sweep), 0.5);
        }
        // Snare on beats 2 and 4, to the left.
        const double crack = noise.Next();
        if (beat == 1 || beat == 3)
            mix.Add(i, std::exp(-inBeat * 18.0) * (0.12 * crack + 0.08 * std::sin(2 * kPi * 190.0 * t)), 0.15);
        // Hi-hat on every half beat, to the right: the difference of noise is bright.
        const double hiss = noise.Next();
        const double inHalf = std::fmod(t, kBeat / 2);
        mix.Add(i, 0.07 * std::exp(-inHalf * 60.0) * (hiss - lastHiss), 0.9);
        lastHiss = hiss;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_example OUTPUT.flac VOICE.wav@SECONDS...\n");
        return 2;
    }
    Stereo mix(Frame(kSeconds));
    AddBand(mix);
    AddVoices(mix, argc - 2, argv + 2);

    // Fades at both ends, then the peak to -1 dB of full scale.
    double peak = 1e-9;
    const std::size_t total = mix.left.size();
    for (std::size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double fade = std::min({1.0, t / 0.02, (kSeconds - t) / 0.5});
        mix.left[i] *= fade;
        mix.right[i] *= fade;
        peak = std::max({peak, std::fabs(mix.left[i]), std::fabs(mix.right[i])});
    }
    const double gain = std::pow(10.0, -1.0 / 20.0) / peak;
    std::vector<float> interleaved(2 * total);
    for (std::size_t i = 0; i < total; ++i) {
        interleaved[2 * i] = static_cast<float>(mix.left[i] * gain);
        interleaved[2 * i + 1] = static_cast<float>(mix.right[i] * gain);
    }

    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make_example: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    sf_set_string(file, SF_STR_TITLE, "Kestrovan example mix");
    sf_set_string(file, SF_STR_COMMENT,
                  "voice in the centre; bass and kick in the centre; chords, snare and hi-hat to the sides");
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(total));
    sf_close(file);
    return 0;
}
