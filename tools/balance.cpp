/*
 * Turns a balance choice into the two channel gains used around the effect. GainsForChoice takes
 * the decibels given by ParseBalance, or has MeasureBalance feed the whole file to an estimator,
 * and passes the figure to CentringGains. ScaleChannels then applies those gains before the effect
 * and, with the same gains, takes them back afterwards.
 */
#include "tools/balance.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/audio_files.h"

namespace kestrovan::tool {

bool ParseBalance(const std::string& text, BalanceChoice& choice, std::string& error) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "auto") {
        choice = BalanceChoice{true, 0.0f};
        return true;
    }
    // "-2 dB" becomes "-2 db", then "-2 " without its unit, then "-2"; spaces are trimmed twice
    // because they may stand on either side of the unit.
    std::string number = lower;
    while (!number.empty() && number.back() == ' ') number.pop_back();
    if (number.size() > 2 && number.compare(number.size() - 2, 2, "db") == 0) number.resize(number.size() - 2);
    while (!number.empty() && number.back() == ' ') number.pop_back();
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // An empty text needs its own test because strtod stops at its terminator, as after a full
    // match. The negated range test also refuses NaN, for which both comparisons are false.
    if (number.empty() || *end != '\0' || !(value >= -20.0 && value <= 20.0)) {
        error = "\"" + text + "\" is neither auto nor a balance from -20 to 20 dB";
        return false;
    }
    choice = BalanceChoice{false, static_cast<float>(value)};
    return true;
}

std::string DescribeBalance(const TBalanceEstimate& estimate) {
    // decibels is read only when a voice was found off centre; its sign becomes the side, so the
    // number is printed without it.
    if (!estimate.voiceFound) return "no centred voice was found";
    if (estimate.centred) return "centred";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f dB louder on the %s", std::fabs(estimate.decibels),
                  estimate.decibels > 0.0f ? "left" : "right");
    return text;
}

bool MeasureBalance(const std::string& path, float& decibels, std::string& describe, std::string& error) {
    const auto reader = AudioReader::Open(path, error);
    if (!reader) return false;
    TBalanceEstimator estimator(reader->SampleRate());
    // Room for 65536 frames of two samples each; the count given to Read is in frames.
    std::vector<float> buffer(2 * 65536);
    for (;;) {
        const std::int64_t got = reader->Read(buffer.data(), 65536);
        if (got < 0) {
            error = "cannot read it (" + reader->LastError() + ")";
            return false;
        }
        if (got == 0) break;
        estimator.Add(buffer.data(), got);
    }
    const TBalanceEstimate estimate = estimator.Estimate();
    decibels = estimate.voiceFound && !estimate.centred ? estimate.decibels : 0.0f;
    if (!estimate.voiceFound) describe = "no centred voice was found; the balance is left as it is";
    else if (estimate.centred) describe = "the vocal is centred; the balance is left as it is";
    else describe = "the vocal is " + DescribeBalance(estimate) + "; it is centred for the effect";
    return true;
}

void ScaleChannels(float* interleaved, std::int64_t frames, const TBalanceGains& gains, bool undo) {
    // Unity gains leave the samples bit for bit as they were, in both directions.
    if (gains.left == 1.0f && gains.right == 1.0f) return;
    // Undone by division, not by the reciprocal, so that a sample the
    // effect passes unchanged comes back within a rounding of itself.
    for (std::int64_t i = 0; i < frames; ++i) {
        if (undo) {
            interleaved[2 * i] /= gains.left;
            interleaved[2 * i + 1] /= gains.right;
        } else {
            interleaved[2 * i] *= gains.left;
            interleaved[2 * i + 1] *= gains.right;
        }
    }
}

bool GainsForChoice(const std::string& input, const BalanceChoice& choice, TBalanceGains& gains, std::string& note,
                    std::string& error) {
    note.clear();
    float decibels = choice.decibels;
    // A measurement replaces decibels and fills note; a given balance needs no reading of the file
    // and leaves note empty.
    if (choice.automatic && !MeasureBalance(input, decibels, note, error)) return false;
    gains = CentringGains(decibels);
    return true;
}

}  // namespace kestrovan::tool
