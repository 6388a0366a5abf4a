// kestrovan-measure: how well each processing mode takes a centred lead out
// of a mix (Remove) or keeps only it (Isolate), on the measurement set made
// here, against the known parts:
//   - synthetic mixes: a sung lead or a lead of chords, mono with a short
//     room, over a band of panned instruments, a centred bass and drums;
//   - recorded mixes: the lead guitar of one song of Debian's
//     fretsonfire-songs-muldjord, summed to mono, in another song's stereo
//     backing, and a sung and a spoken voice from espeak-ng in one.
// The standard mode runs through the effect library's entry points (the
// module beside the program), the high mode through kestrovan/high_quality.h
// with the balance the tool's --balance auto would give it.
//
// For every mix and setting it prints, with y the aligned output, a the
// accompaniment and v the lead (both channels):
//   Remove:  sdr  10 log10(|a|^2 / |y - a|^2)
//            keep 20 log10(<y, a> / <a, a>)   how much of the accompaniment stays
//            red  -20 log10(<y, v> / <v, v>)  how far the lead is reduced
//   Isolate: the same with the parts' roles swapped (sdr against v, keep of
//            v, red of a).
// Usage: kestrovan-measure [--balance-only] [SECONDS]   (default 20 seconds
// per mix; --balance-only prints the balance estimates alone)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrovan/balance.h"
#include "kestrovan/high_quality.h"
#include "kestrovan/host.h"
#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"
#include "kestrovan/timing.h"
#include "kestrovan/timing.h"
#include "tools/measure/measure_signals.h"
#include "tools/measure/pitch_reference.h"
#include "tools/measure/recorded_mixes.h"
#include "tools/measure/synthetic_mixes.h"

namespace {

using namespace kestrovan::measure;

struct Scores {
    double sdr, keep, red;
};

// Scores Y as the accompaniment (Remove) or as the lead (Isolate).
Scores Score(const MixParts& m, const Stereo& y, bool isolate) {
    const Stereo& wanted = isolate ? m.lead : m.accompaniment;
    const Stereo& unwanted = isolate ? m.accompaniment : m.lead;
    double ww = 0, ee = 0, yw = 0, yu = 0, uu = 0;
    for (std::size_t i = 0; i < y.Frames(); ++i) {
        const float w[2] = {wanted.left[i], wanted.right[i]};
        const float u[2] = {unwanted.left[i], unwanted.right[i]};
        const float o[2] = {y.left[i], y.right[i]};
        for (int c = 0; c < 2; ++c) {
            ww += w[c] * w[c];
            ee += (o[c] - w[c]) * (o[c] - w[c]);
            yw += o[c] * w[c];
            yu += o[c] * u[c];
            uu += u[c] * u[c];
        }
    }
    return {10 * std::log10(ww / ee), 20 * std::log10(yw / ww), uu > 0 ? -20 * std::log10(std::fabs(yu) / uu) : 0.0};
}

// The standard mode through the effect library, aligned by its delay.
Stereo RunStandard(const kestrovan::host::EntryPoints& api, const Stereo& mix, const float (&values)[16]) {
    void* effect = api.TamselCreateEffect();
    const auto format = kestrovan::WaveFormatRecord::Float32Stereo(kRate);
    api.TamselSetInputFormat(effect, format.data());
    for (int i = 0; i < 16; ++i) api.TamselSetParameter(effect, i, values[i]);
    api.TamselStartTransform(effect);
    // Calls of two transforms make the stream direct, with the direct delay.
    constexpr kestrovan::timing::TRateTiming kTiming = kestrovan::timing::ForRate(kRate);
    constexpr auto kCall = static_cast<std::size_t>(2 * kTiming.transformSize);
    constexpr auto kDelay = static_cast<std::size_t>(kTiming.directLatency);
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

// The high mode's pitch track: the tones found after each hop, and how many
// input frames had been taken in then.
struct PitchTrack {
    std::vector<std::size_t> ends;
    std::vector<Tones> tones;
};

// The frames of the input the blocks of Track were decided on, when a block
// decided with End frames taken in is centred Lag frames back; for the
// blocks within the mix, their tones go into Tones.
std::vector<std::size_t> Centres(const PitchTrack& track, std::size_t lag, std::size_t frames, std::vector<Tones>& tones) {
    std::vector<std::size_t> centres;
    tones.clear();
    for (std::size_t j = 0; j < track.ends.size(); ++j) {
        if (track.ends[j] < lag || track.ends[j] - lag >= frames) continue;
        centres.push_back(track.ends[j] - lag);
        tones.push_back(track.tones[j]);
    }
    return centres;
}

// The high mode, aligned by its reported latency; with Track, also the
// lead's pitches block by block.
Stereo RunHigh(const Stereo& mix, const float (&values)[16], float balance, bool comb, PitchTrack* track = nullptr) {
    kestrovan::THighQualityEffect effect;
    effect.SetSampleRate(kRate);
    for (int i = 0; i < 16; ++i) effect.SetParameter(i, values[i]);
    effect.SetBalanceDecibels(balance);
    effect.SetLeadComb(comb);
    const auto latency = static_cast<std::size_t>(effect.Latency());
    Stereo padded(mix.Frames() + latency);
    std::copy(mix.left.begin(), mix.left.end(), padded.left.begin());
    std::copy(mix.right.begin(), mix.right.end(), padded.right.begin());
    // A block is decided every hop.
    const std::size_t hop = static_cast<std::size_t>(kestrovan::timing::HighQualityBlockSize(1)) / 4;
    for (std::size_t at = 0; at < padded.Frames(); at += hop) {
        const std::size_t frames = std::min(hop, padded.Frames() - at);
        effect.Process(padded.left.data() + at, padded.right.data() + at, padded.left.data() + at,
                       padded.right.data() + at, static_cast<int>(frames));
        const std::size_t end = at + frames;
        if (track != nullptr && frames == hop) {
            Tones t;
            t.count = effect.LeadPitches(t.hz.data(), static_cast<int>(t.hz.size()));
            track->ends.push_back(end);
            track->tones.push_back(t);
        }
    }
    Stereo out(mix.Frames());
    std::copy(padded.left.begin() + static_cast<long>(latency), padded.left.end(), out.left.begin());
    std::copy(padded.right.begin() + static_cast<long>(latency), padded.right.end(), out.right.begin());
    return out;
}

kestrovan::TBalanceEstimate EstimateBalance(const Stereo& mix) {
    kestrovan::TBalanceEstimator estimator(kRate);
    std::vector<float> frames(2 * mix.Frames());
    for (std::size_t i = 0; i < mix.Frames(); ++i) {
        frames[2 * i] = mix.left[i];
        frames[2 * i + 1] = mix.right[i];
    }
    estimator.Add(frames.data(), static_cast<std::int64_t>(mix.Frames()));
    return estimator.Estimate();
}

// The balance --balance auto hands the high mode: the estimate where it
// passes the tool's safeguards (a voice within 4 dB of the centre carrying
// at least a tenth of the voice band), else the centre.
float AutomaticBalance(const kestrovan::TBalanceEstimate& e) {
    if (!e.voiceFound || e.centred || std::fabs(e.decibels) > 4.0f || e.share < 0.1f) return 0.0f;
    return e.decibels;
}

struct Setting {
    const char* name;
    float values[16];
    bool isolate;
};

std::vector<Setting> Settings() {
    std::vector<Setting> settings(4);
    kestrovan::TPreset{"defaults", "defaults", "", nullptr, 0}.Values(settings[0].values);
    kestrovan::kPresets[0].Values(settings[1].values);
    settings[2] = settings[0];
    settings[3] = settings[1];
    settings[0].name = "defaults, Remove";
    settings[1].name = "Karaoke, Remove";
    settings[2].name = "defaults, Isolate";
    settings[3].name = "Karaoke, Isolate";
    settings[0].isolate = settings[1].isolate = false;
    settings[2].isolate = settings[3].isolate = true;
    settings[2].values[kestrovan::kMode] = 1.0f;
    settings[3].values[kestrovan::kMode] = 1.0f;
    return settings;
}

const char* KindName(LeadKind kind) {
    switch (kind) {
        case LeadKind::SingleLine: return "sung line (synthetic)";
        case LeadKind::Chords: return "chords (synthetic)";
        case LeadKind::Voice: return "voice (espeak-ng)";
        case LeadKind::RecordedGuitar: return "lead guitar (recorded)";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const bool balanceOnly = argc > 1 && std::string(argv[1]) == "--balance-only";
    if (balanceOnly) {
        --argc;
        ++argv;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    if (!(seconds >= 1.0 && seconds <= 120.0)) {
        std::fprintf(stderr, "kestrovan-measure: give the seconds per mix, from 1 to 120\n");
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

    std::vector<MixParts> mixes;
    struct SyntheticSpec {
        const char* name;
        unsigned seed;
        double balance;
        SyntheticLead lead;
    };
    const SyntheticSpec synthetic[] = {
        {"centred A", 11, 0.0, SyntheticLead::SungLine},   {"centred B", 23, 0.0, SyntheticLead::SungLine},
        {"centred C", 37, 0.0, SyntheticLead::SungLine},   {"centred D", 41, 0.0, SyntheticLead::SungLine},
        {"1.9 dB left", 53, 1.9, SyntheticLead::SungLine}, {"1.9 dB right", 67, -1.9, SyntheticLead::SungLine},
        {"chords, centred", 97, 0.0, SyntheticLead::Chords}, {"chords, 1.9 dB left", 101, 1.9, SyntheticLead::Chords}};
    for (const SyntheticSpec& s : synthetic) mixes.push_back(MakeSyntheticMix(s.name, frames, s.seed, s.balance, s.lead));

    // The recorded set: each song's lead guitar in another's backing.
    const char* const songs[] = {"armygeddon", "chaos_god", "internal_degeneration", "mutilated_mime"};
    const char* const shortNames[] = {"army", "chaos", "degen", "mime"};
    SongStems stems[4];
    bool haveSongs = true;
    for (int s = 0; s < 4 && haveSongs; ++s) haveSongs = LoadSong(songs[s], frames, stems[s], error);
    if (!haveSongs) {
        std::fprintf(stderr, "kestrovan-measure: no recorded mixes: %s (install fretsonfire-songs-muldjord)\n",
                     error.c_str());
    } else {
        struct RecordedSpec {
            int lead, backing;
            double balance;
        };
        const RecordedSpec recorded[] = {{0, 1, 0.0}, {1, 2, 0.0}, {2, 3, 0.0}, {3, 0, 0.0}, {0, 2, 1.9}, {3, 1, -1.9}};
        for (const RecordedSpec& r : recorded) {
            std::string name = std::string(shortNames[r.lead]) + " in " + shortNames[r.backing];
            if (r.balance != 0.0) name += r.balance > 0 ? ", 1.9 dB left" : ", 1.9 dB right";
            mixes.push_back(MakeRecordedMix(name, LeadKind::RecordedGuitar, stems[r.backing].backing,
                                            stems[r.lead].guitar, r.balance));
        }
        std::vector<float> voice;
        if (MakeVoice(true, frames, voice, error))
            mixes.push_back(MakeRecordedMix("sung in mime", LeadKind::Voice, stems[3].backing, voice, 0.0));
        else
            std::fprintf(stderr, "kestrovan-measure: no sung voice: %s\n", error.c_str());
        if (MakeVoice(false, frames, voice, error))
            mixes.push_back(MakeRecordedMix("spoken in chaos", LeadKind::Voice, stems[1].backing, voice, 0.0));
        else
            std::fprintf(stderr, "kestrovan-measure: no spoken voice: %s\n", error.c_str());
    }

    // A band without a lead: what the balance estimate makes of it.
    std::printf("## The balance estimate\n\n| mix | true balance | estimate | share | the high mode uses |\n"
                "|---|---|---|---|---|\n");
    for (unsigned seed : {71u, 83u}) {
        const MixParts band = MakeSyntheticMix("no lead", frames, seed, 0.0, SyntheticLead::None);
        const kestrovan::TBalanceEstimate e = EstimateBalance(band.accompaniment);
        std::printf("| band alone (seed %u) | none | %s %+.2f dB | %.3f | %+.2f dB |\n", seed,
                    e.voiceFound ? "voice at" : "no voice,", static_cast<double>(e.decibels),
                    static_cast<double>(e.share), static_cast<double>(AutomaticBalance(e)));
    }
    std::vector<float> balances;
    for (const MixParts& m : mixes) {
        const kestrovan::TBalanceEstimate e = EstimateBalance(m.Mix());
        balances.push_back(AutomaticBalance(e));
        std::printf("| %s | %+.1f dB | %s %+.2f dB | %.3f | %+.2f dB |\n", m.name.c_str(), m.balance,
                    e.voiceFound ? "voice at" : "no voice,", static_cast<double>(e.decibels),
                    static_cast<double>(e.share), static_cast<double>(balances.back()));
    }

    if (balanceOnly) return 0;
    std::printf("\n## Separation\n\n| mix | setting | mix | standard sdr / keep / red | high, no comb | high |\n"
                "|---|---|---|---|---|---|\n");
    const std::vector<Setting> settings = Settings();
    for (std::size_t i = 0; i < mixes.size(); ++i) {
        const MixParts& m = mixes[i];
        const Stereo mix = m.Mix();
        for (const Setting& s : settings) {
            const Scores alone = Score(m, mix, s.isolate);
            const Scores standard = Score(m, RunStandard(api, mix, s.values), s.isolate);
            const Scores plain = Score(m, RunHigh(mix, s.values, balances[i], false), s.isolate);
            const Scores high = Score(m, RunHigh(mix, s.values, balances[i], true), s.isolate);
            std::printf("| %s | %s | %.1f | %.1f / %.1f / %.1f | %.1f / %.1f / %.1f | %.1f / %.1f / %.1f |\n",
                        m.name.c_str(), s.name, alone.sdr, standard.sdr, standard.keep, standard.red, plain.sdr,
                        plain.keep, plain.red, high.sdr, high.keep, high.red);
        }
        std::fflush(stdout);
    }

    // The tracker against the reference, at the defaults in Remove.
    std::vector<PitchTrack> tracks(mixes.size());
    for (std::size_t i = 0; i < mixes.size(); ++i) RunHigh(mixes[i].Mix(), settings[0].values, balances[i], true, &tracks[i]);
    // How far back of the frames taken in a block is centred depends on how
    // the mode delays its blocks; it is found where the tracker agrees best
    // with the known pitch of the synthetic leads, in steps of a hop.
    const std::size_t hop = static_cast<std::size_t>(kestrovan::timing::HighQualityBlockSize(1)) / 4;
    std::size_t lag = 0;
    int bestAgreed = -1;
    for (std::size_t candidate = hop / 2; candidate <= static_cast<std::size_t>(kestrovan::THighQualityEffect::LatencyForRate(kRate)) + 4 * hop;
         candidate += hop / 2) {
        int agreed = 0;
        for (std::size_t i = 0; i < mixes.size(); ++i) {
            if (mixes[i].knownTones.empty()) continue;
            std::vector<Tones> tones;
            const std::vector<std::size_t> centres = Centres(tracks[i], candidate, mixes[i].accompaniment.Frames(), tones);
            const std::vector<Tones> reference = ReferenceTones(mixes[i], centres);
            Agreement a;
            for (std::size_t j = 0; j < reference.size(); ++j) AddAgreement(reference[j], tones[j], a);
            agreed += a.agreed;
        }
        if (agreed > bestAgreed) {
            bestAgreed = agreed;
            lag = candidate;
        }
    }
    std::printf("\n## The pitch tracker\n\n(a block is centred %zu frames before the last frame taken in)\n\n"
                "| mix | lead | frames with a reference tone | tracked voiced | agrees within 3 %% | voiced without a "
                "reference tone |\n|---|---|---|---|---|---|\n",
                lag);
    Agreement kinds[4];
    for (std::size_t i = 0; i < mixes.size(); ++i) {
        const MixParts& m = mixes[i];
        std::vector<Tones> tones;
        const std::vector<std::size_t> centres = Centres(tracks[i], lag, m.accompaniment.Frames(), tones);
        const std::vector<Tones> reference = ReferenceTones(m, centres);
        Agreement a;
        for (std::size_t j = 0; j < reference.size(); ++j) AddAgreement(reference[j], tones[j], a);
        Agreement& k = kinds[static_cast<int>(m.kind)];
        k.referenceVoiced += a.referenceVoiced;
        k.trackedVoiced += a.trackedVoiced;
        k.agreed += a.agreed;
        k.referenceSilent += a.referenceSilent;
        k.falseVoiced += a.falseVoiced;
        const auto percent = [](int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; };
        std::printf("| %s | %s | %.0f %% | %.0f %% | %.0f %% | %.0f %% |\n", m.name.c_str(), KindName(m.kind),
                    percent(a.referenceVoiced, a.referenceVoiced + a.referenceSilent),
                    percent(a.trackedVoiced, a.referenceVoiced), percent(a.agreed, a.referenceVoiced),
                    percent(a.falseVoiced, a.referenceSilent));
    }
    std::printf("\n| lead | frames with a reference tone | tracked voiced | agrees within 3 %% | voiced without a "
                "reference tone |\n|---|---|---|---|---|\n");
    for (int kind = 0; kind < 4; ++kind) {
        const Agreement& a = kinds[kind];
        if (a.referenceVoiced + a.referenceSilent == 0) continue;
        const auto percent = [](int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; };
        std::printf("| %s | %d | %.0f %% | %.0f %% | %.0f %% |\n", KindName(static_cast<LeadKind>(kind)),
                    a.referenceVoiced, percent(a.trackedVoiced, a.referenceVoiced), percent(a.agreed, a.referenceVoiced),
                    percent(a.falseVoiced, a.referenceSilent));
    }
    return 0;
}
