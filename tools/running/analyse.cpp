/*
 * Measures each file in one pass and prints the findings as text or JSON. Analyse sends every
 * chunk to one estimator as read, then through the effect in place and to a second estimator, and
 * the ratio of their band energies gives the centre shares. The finished Analysis is all that the
 * printing functions see. AnalyseFiles keeps going after a failed file and reports the failure
 * through its result.
 */
#include "tools/running/analyse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "kestrovan/balance.h"
#include "kestrovan/effect_binding.h"
#include "kestrovan/parameters.h"
#include "tools/audio_io/audio_reader.h"
#include "tools/running/channel_balance.h"

namespace kestrovan::tool {

namespace {

struct Analysis {
    std::string path;
    double seconds = 0.0;
    std::uint32_t rate = 0;
    TBalanceEstimate balance;
    // Per band: the share of the input's energy that the effect, at its
    // defaults, keeps in Isolate mode: what it treats as centre. Empty
    // where the band holds no energy.
    std::optional<double> centreShare[kBalanceBandCount];
};

// The band names, for people and for scripts.
std::string BandName(int band) {
    switch (band) {
    case 0: return "below 250 Hz";
    case 1: return "from 250 Hz to 2 kHz";
    case 2: return "from 2 to 8 kHz";
    default: return "above 8 kHz";
    }
}
std::string BandKey(int band) {
    switch (band) {
    case 0: return "below_250_hz";
    case 1: return "250_hz_to_2_khz";
    case 2: return "2_to_8_khz";
    default: return "above_8_khz";
    }
}

// The order of the tests matters: CorrectsAutomatically also returns false for a missing or
// centred voice, but with an empty reason. With those two cases gone, a refusal here has a reason
// to put in the sentence.
std::string Advice(const Analysis& a) {
    if (!a.balance.voiceFound)
        return "no centred voice was found, so the effect may find little to take out";
    if (a.balance.centred) return "the vocal is centred: the effect can take it out as it is";
    std::string reason;
    if (!CorrectsAutomatically(a.balance, reason))
        return "the strongest in-phase part is " + DescribeBalance(a.balance) + ", " + reason +
               ": the balance is best left as it is";
    return "the vocal is " + DescribeBalance(a.balance) + ": use --balance auto";
}

// Reads the file once: the estimator sees the input, and an effect object at
// its defaults in Isolate mode runs beside it, so that its output's band
// energies say what the defaults treat as centre.
bool Analyse(const EffectLibrary& library, const std::string& path, const ChannelPair& pick, Analysis& a,
             std::string& error) {
    const InputSource source = path == "-" ? InputSource::FromStandardInput() : InputSource::FromPath(path);
    // The reader comes first because its sample rate sets up the effect, both estimators and the
    // call length.
    const auto reader = AudioReader::Open(source, pick, error);
    if (!reader) return false;
    a.path = path;
    a.rate = reader->SampleRate();
    TEffectBinding effect;
    if (!effect.Open(TEffectMode::Standard, a.rate, TStreaming::Offline, &library.Api(), error)) return false;
    effect.SetControl(kMode, 1.0f);
    TBalanceEstimator input(a.rate), centre(a.rate);

    // As the tool's processing runs it: calls longer than the effect's
    // collecting block, and enough silence after the end to flush its delay.
    const std::int64_t callFrames = OfflineCallFrames(a.rate);
    std::vector<float> buffer(static_cast<std::size_t>(2 * callFrames));
    std::int64_t frames = 0, flushed = 0;
    bool ended = false;
    // Runs until the input has ended, the silence covers the effect's latency, and the total
    // passes the length the first call must exceed. For example, with calls of 8192 frames, a file
    // of 10000 ends in the second call with 1808 frames read and 6384 of silence. A latency above
    // 6384 then takes a third call, all silence.
    while (!ended || flushed < effect.Latency() || frames + flushed <= effect.FirstCallAbove()) {
        std::int64_t got = 0;
        if (!ended) {
            got = reader->Read(buffer.data(), callFrames);
            if (got < 0) {
                error = "cannot read it (" + reader->LastError() + ")";
                return false;
            }
            // A short read marks the end, so the reader is not asked again. A file whose length is
            // an exact multiple of the call gets one more read, which returns 0.
            if (got < callFrames) ended = true;
            input.Add(buffer.data(), got);
            frames += got;
        }
        // Process works in place, so the buffer still holds the effect's last output. Clearing
        // everything past the new frames keeps that output from being fed back in, and in a
        // flushing call, where got is 0, it clears the whole buffer.
        std::fill(buffer.begin() + 2 * got, buffer.end(), 0.0f);
        flushed += callFrames - got;
        effect.Process(buffer.data(), static_cast<std::int32_t>(callFrames));
        // Takes the full call, padding included, because the delayed output of the last real
        // frames comes out during the silence. The input estimator gets the real frames alone.
        centre.Add(buffer.data(), callFrames);
    }
    effect.Close();
    if (frames == 0) {
        error = "the file holds no audio";
        return false;
    }
    // Counts the frames read, without the flushing silence.
    a.seconds = static_cast<double>(frames) / a.rate;
    a.balance = input.Estimate();
    for (int b = 0; b < kBalanceBandCount; ++b) {
        // The threshold grows with the frame count because the energy is a sum over the file. A
        // band below it keeps an empty share, which also avoids dividing by zero.
        const double total = input.BandEnergy(b);
        // Bands under about -100 dBFS hold nothing worth a figure.
        if (total > 1e-10 * static_cast<double>(frames) * 4096.0)
            a.centreShare[b] = std::min(1.0, centre.BandEnergy(b) / total);
    }
    return true;
}

std::string Duration(double seconds) {
    char text[64];
    if (seconds < 60.0) std::snprintf(text, sizeof text, "%.1f s", seconds);
    else {
        // The cast drops the fraction, leaving whole minutes: 125.5 s gives 2, and the remainder
        // prints as 5.5 s.
        const auto minutes = static_cast<long>(seconds / 60.0);
        std::snprintf(text, sizeof text, "%ld min %.1f s", minutes, seconds - 60.0 * static_cast<double>(minutes));
    }
    return text;
}

std::string Percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", 100.0 * share);
    return text;
}

void PrintPlain(const Analysis& a) {
    std::printf("%s\n", a.path == "-" ? "standard input" : a.path.c_str());
    std::printf("duration %s, %u Hz\n", Duration(a.seconds).c_str(), a.rate);
    if (a.balance.voiceFound && !a.balance.centred) std::printf("lead vocal: %s\n", DescribeBalance(a.balance).c_str());
    else if (a.balance.voiceFound) std::printf("lead vocal: centred\n");
    else std::printf("lead vocal: no centred voice was found\n");
    std::string bands;
    for (int b = 0; b < kBalanceBandCount; ++b) {
        // A band without a share is left out of the line here, while Json writes it as null. If no
        // band has one, the line calls the file silent.
        if (!a.centreShare[b]) continue;
        if (!bands.empty()) bands += ", ";
        bands += Percent(*a.centreShare[b]) + " " + BandName(b);
    }
    std::printf("treated as centre at the defaults: %s\n", bands.empty() ? "nothing, the file is silent" : bands.c_str());
    std::printf("advice: %s\n", Advice(a).c_str());
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string JsonNumber(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Json(const Analysis& a) {
    std::string j = "{\"file\": " + JsonString(a.path) + ", \"seconds\": " + JsonNumber(a.seconds, 3) +
                    ", \"sample_rate\": " + std::to_string(a.rate) +
                    ", \"voice_found\": " + (a.balance.voiceFound ? "true" : "false") +
                    ", \"balance_db\": " + (a.balance.voiceFound ? JsonNumber(a.balance.decibels, 2) : "null") +
                    ", \"centred\": " + (a.balance.centred ? "true" : "false") +
                    ", \"voice_share\": " + JsonNumber(a.balance.share, 3) + ", \"treated_as_centre\": {";
    for (int b = 0; b < kBalanceBandCount; ++b) {
        if (b > 0) j += ", ";
        j += JsonString(BandKey(b)) + ": " + (a.centreShare[b] ? JsonNumber(*a.centreShare[b], 3) : "null");
    }
    return j + "}, \"advice\": " + JsonString(Advice(a)) + "}";
}

}  // namespace

int AnalyseFiles(const EffectLibrary& library, const std::vector<std::string>& paths, const ChannelPair& pick,
                 bool json) {
    int status = 0;
    std::vector<std::string> objects;
    bool first = true;
    for (const std::string& path : paths) {
        Analysis a;
        std::string error;
        if (!Analyse(library, path, pick, a, error)) {
            std::fprintf(stderr, "kestrovan: %s: %s\n", path == "-" ? "standard input" : path.c_str(), error.c_str());
            status = 1;
            continue;
        }
        // JSON objects are held back until every file is done, so the array holds just the
        // successes and its commas fall between them. If all files fail, it prints as [].
        if (json) objects.push_back(Json(a));
        else {
            if (!first) std::printf("\n");
            PrintPlain(a);
        }
        // Reached only after a success, so a failed first file does not put a blank line before
        // the first report.
        first = false;
    }
    if (json) {
        std::printf("[");
        for (std::size_t i = 0; i < objects.size(); ++i) std::printf("%s\n  %s", i ? "," : "", objects[i].c_str());
        std::printf("%s]\n", objects.empty() ? "" : "\n");
    }
    return status;
}

}  // namespace kestrovan::tool
