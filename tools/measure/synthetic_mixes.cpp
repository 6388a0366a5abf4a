// The synthetic mixes of synthetic_mixes.h.
#include "tools/measure/synthetic_mixes.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kestrovan::measure {

namespace {

// A harmonic note with vibrato and a formant-shaped spectrum, added to Out
// (mono) from frame Start for Length frames; its pitch goes into Tones.
void AddVoiceNote(std::vector<float>& out, std::vector<Tones>& tones, std::size_t start, std::size_t length,
                  double hz, double level, const double (&formants)[3], std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // These two draws come from the caller's generator, so adding or reordering draws here changes
    // all later notes of the line. The rate lands between 5 and 6 Hz, the depth between 1 and 2 %.
    const double vibratoHz = 5.0 + unit(random);
    const double vibratoDepth = 0.01 + 0.01 * unit(random);
    // The phase is summed frame by frame because the pitch moves; computing it as pitch times time
    // would make the phase jump with the vibrato. Multiples of this one phase keep the harmonics
    // locked together.
    double phase = 0.0;
    // A note that runs past the end of Out is cut there; its fade still follows the full Length.
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double duration = static_cast<double>(length) / kRate;
        const double envelope = std::min(1.0, t / 0.04) * std::min(1.0, (duration - t) / 0.08);
        // The vibrato grows in over the first 0.3 seconds, so a note starts on its plain pitch.
        const double f0 = hz * (1.0 + vibratoDepth * std::sin(2 * kPi * vibratoHz * t) * std::min(1.0, t / 0.3));
        phase += 2 * kPi * f0 / kRate;
        double sample = 0.0;
        for (int h = 1; h * f0 < 10000.0; ++h) {
            double gain = 0.0;
            // Each formant is a resonance with gain 1 at its centre and one half 12 % away: for
            // 800 Hz, a harmonic at 896 Hz gets 1 / (1 + 1) = 0.5. The three are summed.
            for (double f : formants) gain += 1.0 / (1.0 + std::pow((h * f0 - f) / (0.12 * f), 2.0));
            sample += gain / std::sqrt(h) * std::sin(h * phase);
        }
        out[start + i] += static_cast<float>(level * envelope * sample);
        // A note counts as sounding where its envelope is within 12 dB of full.
        if (envelope > 0.25) {
            // Tones must be as long as Out. What is stored is the pitch with its vibrato, not the
            // nominal Hz, so a tracker is compared with what really sounds.
            Tones& at = tones[start + i];
            if (at.count < 3) at.hz[static_cast<std::size_t>(at.count++)] = static_cast<float>(f0);
        }
    }
}

// A sung line: notes of a scale with rests, changing vowels, and a little
// breath noise.
std::vector<float> SungLine(std::size_t frames, unsigned seed, std::vector<Tones>& tones) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-3, 3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    static const double kVowels[][3] = {{800, 1200, 2500}, {400, 2000, 2600}, {300, 900, 2300}, {500, 1500, 2500}};
    // Semitones above the tonic. The clamp of the degree to 0..9 below relies on there being ten
    // entries.
    static const int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16};
    std::vector<float> lead(frames);
    int degree = 4;
    const double tonic = 196.0 * std::pow(2.0, unit(random) * 0.5);
    // The step is taken in the body; a length of at least 0.25 seconds guarantees progress.
    for (std::size_t at = 0; at < frames;) {
        const auto length = static_cast<std::size_t>((0.25 + 0.5 * unit(random)) * kRate);
        // The degree walks on even when a rest follows. From degree 8 a step of 3 gives 11, which
        // is held at 9.
        degree = std::max(0, std::min(9, degree + step(random)));
        // About 15 % of the slots are rests: they take up their length but leave the tones at a
        // count of zero.
        if (unit(random) < 0.85) {
            const double hz = tonic * std::pow(2.0, kScale[degree] / 12.0);
            AddVoiceNote(lead, tones, at, length, hz, 0.05, kVowels[random() % 4], random);
        }
        // The next slot starts at or after this one's end, so notes do not overlap and a frame
        // gets at most one tone.
        at += length + static_cast<std::size_t>(0.05 * kRate * unit(random));
    }
    // The noise covers the rests too, and is drawn after all notes so that it does not disturb
    // their sequence.
    std::normal_distribution<double> noise(0.0, 0.002);
    for (float& x : lead) x += static_cast<float>(noise(random));
    return lead;
}

// A lead of chords: triads and power chords with low roots (90 to 220 Hz),
// plucked, each held for 0.4 to 1 second, as a rhythm guitar or a piano
// left hand would play them.
std::vector<float> ChordLine(std::size_t frames, unsigned seed, std::vector<Tones>& tones) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    static const double kShapes[][3] = {{0, 4, 7}, {0, 3, 7}, {0, 7, 12}, {0, 5, 9}};
    std::vector<float> lead(frames);
    for (std::size_t at = 0; at < frames;) {
        const auto length = static_cast<std::size_t>((0.4 + 0.6 * unit(random)) * kRate);
        // The root is a whole number of semitones, 0 to 14, above 90 Hz; 14 gives about 202 Hz.
        const double root = 90.0 * std::pow(2.0, std::floor(unit(random) * 15.0) / 12.0);
        const double(&shape)[3] = kShapes[random() % 4];
        double phases[3] = {0, 0, 0};
        for (std::size_t i = 0; i < length && at + i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double duration = static_cast<double>(length) / kRate;
            // The decay levels off at 0.4, so a held chord stays above the 0.25 threshold for its
            // tones until the final 50 ms fade.
            const double envelope =
                std::min(1.0, t / 0.01) * (0.4 + 0.6 * std::exp(-t * 4.0)) * std::min(1.0, (duration - t) / 0.05);
            double sample = 0.0;
            Tones& here = tones[at + i];
            // The three voices exactly fill the three places for tones in a frame, the root first.
            for (int v = 0; v < 3; ++v) {
                const double f0 = root * std::pow(2.0, shape[v] / 12.0);
                phases[v] += 2 * kPi * f0 / kRate;
                for (int h = 1; h <= 24 && h * f0 < 9000.0; ++h)
                    sample += std::pow(0.82, h - 1) * std::sin(h * phases[v] + 0.7 * h * v);
                if (envelope > 0.25 && here.count < 3) here.hz[static_cast<std::size_t>(here.count++)] = static_cast<float>(f0);
            }
            lead[at + i] += static_cast<float>(0.018 * envelope * sample);
        }
        at += length + static_cast<std::size_t>(0.03 * kRate * unit(random));
    }
    return lead;
}

// An instrument: a harmonic tone per beat (a chord tone), panned by Pan
// (-1 left .. 1 right, constant power), with its own decay and brightness.
void AddInstrument(Stereo& mix, double pan, double hz, double brightness, double level, double beat, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> chord(0, 3);
    static const double kChord[] = {1.0, 1.2599, 1.4983, 1.7818};
    // The squares of the gains add up to 1: a pan of 0 gives 0.707 on both sides, -0.7 gives about
    // 0.97 left and 0.23 right.
    const double gl = std::cos((pan + 1) * kPi / 4);
    const double gr = std::sin((pan + 1) * kPi / 4);
    const auto beatFrames = static_cast<std::size_t>(beat * kRate);
    double f = hz;
    for (std::size_t i = 0; i < mix.Frames(); ++i) {
        const std::size_t inBeat = i % beatFrames;
        // Frame 0 starts a beat, so a chord tone is drawn before the first sample. The pitch then
        // holds for the whole beat, which is what lets the phase below be computed straight from
        // the frame number.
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
        // The pitch drops from 130 Hz at the stroke towards 50 Hz.
        const double kick = snareBeat ? 0.0 : std::exp(-t * 25) * std::sin(2 * kPi * (50 + 80 * std::exp(-t * 30)) * t);
        const double snare = snareBeat ? std::exp(-t * 18) : 0.0;
        const double hat = std::exp(-static_cast<double>(i % (beat / 2)) / kRate * 60);
        // All three are drawn on every frame, whether or not the snare sounds, so changing the
        // beat pattern leaves the noise sequence as it is.
        const double n1 = noise(random);
        const double n2 = noise(random);
        const double n3 = noise(random);
        mix.left[i] += static_cast<float>(level * (kick + 0.3 * snare * (0.8 * n1 + 0.2 * n2) + 0.08 * hat * n3));
        mix.right[i] += static_cast<float>(level * (kick + 0.3 * snare * (0.8 * n1 + 0.6 * n2) + 0.02 * hat * n3));
    }
}

}  // namespace

// Builds the accompaniment and the lead as separate stereo parts, so that an output can be scored
// against each. Every part has its own generator, seeded from Seed plus its own offset, so
// changing the draws of one leaves the others alone.
MixParts MakeSyntheticMix(const std::string& name, std::size_t frames, unsigned seed, double balance,
                          SyntheticLead lead) {
    MixParts m;
    m.name = name;
    m.kind = lead == SyntheticLead::Chords ? LeadKind::Chords : LeadKind::SingleLine;
    m.balance = balance;
    m.accompaniment = Stereo(frames);
    m.lead = Stereo(frames);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double root = 110.0 * std::pow(2.0, unit(random) * 0.5);
    AddInstrument(m.accompaniment, 0.0, root / 2, 0.4, 0.06, 0.5, seed + 1);          // bass, centred
    AddInstrument(m.accompaniment, -0.7, root * 2, 0.7, 0.02, 1.0, seed + 2);         // keys, left
    AddInstrument(m.accompaniment, 0.6, root * 3, 0.6, 0.02, 0.75, seed + 3);         // guitar, right
    AddInstrument(m.accompaniment, -0.3 + 0.6 * unit(random), root * 4, 0.8, 0.01, 2.0, seed + 4);  // pad
    AddDrums(m.accompaniment, 0.08, seed + 5);
    // Without a lead, the mono lead and the known tones stay unfilled; callers can tell by the
    // empty tones.
    if (lead == SyntheticLead::None) return m;
    // This has to come before the lead is made: the line makers write into the tones by frame
    // index and count up from zero.
    m.knownTones.assign(frames, Tones{});
    m.leadMono = lead == SyntheticLead::Chords ? ChordLine(frames, seed + 6, m.knownTones)
                                               : SungLine(frames, seed + 6, m.knownTones);
    const std::vector<float>& voice = m.leadMono;
    // Only the right channel is scaled, so a positive balance leans left: 1.9 dB gives a right
    // gain of about 0.80, -1.9 dB about 1.24.
    const double right = std::pow(10.0, -balance / 20.0);
    // A small room: a few reflections, different on each side.
    const int delays[2][3] = {{613, 1471, 2903}, {757, 1693, 3301}};
    // The reflections have gains of 0.12, 0.06 and 0.04 and are taken from the dry mono lead. The
    // test against the delay keeps the unsigned index from wrapping in the first frames.
    for (std::size_t i = 0; i < frames; ++i) {
        double room[2] = {0.0, 0.0};
        for (int c = 0; c < 2; ++c)
            for (int d = 0; d < 3; ++d)
                if (i >= static_cast<std::size_t>(delays[c][d])) room[c] += 0.12 / (d + 1) * voice[i - delays[c][d]];
        m.lead.left[i] = static_cast<float>(voice[i] + room[0]);
        // The balance applies to the direct sound alone; the reflections keep their level on both
        // sides.
        m.lead.right[i] = static_cast<float>(right * voice[i] + room[1]);
    }
    return m;
}

}  // namespace kestrovan::measure
