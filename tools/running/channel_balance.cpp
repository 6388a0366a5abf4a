/*
 * Turns a balance choice into channel gains, measuring the input first when the choice is
 * automatic. Prepare runs the estimator over a second reader for a regular file, or over the start
 * of the given reader when the input can be read only once. CorrectsAutomatically then decides
 * whether the measured balance is used or replaced by 0 dB. After Prepare, the input must be taken
 * through BalancedInput::Read, since the frames used up by measuring are in kept_ and the reader
 * is already past them.
 */
#include "tools/running/channel_balance.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>


namespace kestrovan::tool {

bool ParseBalance(const std::string& text, BalanceChoice& choice, std::string& error) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "auto") {
        choice = BalanceChoice{true, 0.0f};
        return true;
    }
    // Spaces are trimmed both before and after the unit is removed: "-2 dB " becomes "-2 db", then
    // "-2 ", then "-2".
    std::string number = lower;
    while (!number.empty() && number.back() == ' ') number.pop_back();
    // The size test leaves a bare "db" whole, so strtod stops at its first letter and the text is
    // refused.
    if (number.size() > 2 && number.compare(number.size() - 2, 2, "db") == 0) number.resize(number.size() - 2);
    while (!number.empty() && number.back() == ' ') number.pop_back();
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // The empty test is needed because strtod leaves end on the terminator for an empty string
    // too. The range is written as a negated "inside" test so that "nan", which strtod accepts,
    // fails as well.
    if (number.empty() || *end != '\0' || !(value >= -20.0 && value <= 20.0)) {
        error = "\"" + text + "\" is neither auto nor a balance from -20 to 20 dB";
        return false;
    }
    choice = BalanceChoice{false, static_cast<float>(value)};
    return true;
}

std::string DescribeBalance(const TBalanceEstimate& estimate) {
    if (!estimate.voiceFound) return "no centred voice was found";
    if (estimate.centred) return "centred";
    char text[64];
    // The sign goes into the side and the number prints without it: -1.9 reads "1.9 dB louder on
    // the right".
    std::snprintf(text, sizeof text, "%.1f dB louder on the %s", std::fabs(estimate.decibels),
                  estimate.decibels > 0.0f ? "left" : "right");
    return text;
}

bool CorrectsAutomatically(const TBalanceEstimate& estimate, std::string& reason) {
    reason.clear();
    // Returns with an empty reason, as there is nothing to correct; the refusals below fill it in.
    if (!estimate.voiceFound || estimate.centred) return false;
    char text[128];
    // Both limits are themselves accepted: 4.0 dB passes and 4.5 does not, and a share of exactly
    // kLeadShare passes while 0.06 is refused as "only 6%".
    if (std::fabs(estimate.decibels) > kAutomaticBalanceLimit) {
        std::snprintf(text, sizeof text, "more than %.0f dB off centre, more like a panned instrument than a lead",
                      static_cast<double>(kAutomaticBalanceLimit));
        reason = text;
        return false;
    }
    if (estimate.share < kLeadShare) {
        std::snprintf(text, sizeof text, "but it carries only %.0f%% of the voice band, too little for a lead",
                      100.0 * static_cast<double>(estimate.share));
        reason = text;
        return false;
    }
    return true;
}

namespace {

// What the tool says about a measured balance, and the balance it corrects.
float Correction(const TBalanceEstimate& estimate, const std::string& measured, std::string& note) {
    std::string reason;
    const bool corrects = CorrectsAutomatically(estimate, reason);
    if (!estimate.voiceFound) note = "no centred voice was found" + measured + "; the balance is left as it is";
    else if (estimate.centred) note = "the vocal is centred" + measured + "; the balance is left as it is";
    else if (!corrects)
        note = "the strongest in-phase part is " + DescribeBalance(estimate) + measured + ", " + reason +
               "; the balance is left as it is";
    else note = "the vocal is " + DescribeBalance(estimate) + measured + "; it is centred for the effect";
    // A refused balance becomes 0 dB, so the note and the gains come from the same decision.
    return corrects ? estimate.decibels : 0.0f;
}

// Feeds Reader to Estimator up to Limit frames (all when negative); into
// Kept too when it is given. False on a read error.
bool Measure(AudioReader& reader, TBalanceEstimator& estimator, std::int64_t limit, std::vector<float>* kept,
             std::string& error) {
    constexpr std::int64_t kChunk = 65536;
    std::vector<float> buffer(2 * kChunk);
    std::int64_t total = 0;
    while (limit < 0 || total < limit) {
        // The last chunk is cut to the limit so that no frame beyond it is taken from the reader.
        // At 44100 Hz, 30 seconds are 1323000 frames: 20 full chunks and one of 12280.
        const std::int64_t wanted = limit < 0 ? kChunk : std::min(kChunk, limit - total);
        const std::int64_t got = reader.Read(buffer.data(), wanted);
        if (got < 0) {
            error = "cannot read it (" + reader.LastError() + ")";
            return false;
        }
        if (got == 0) break;
        estimator.Add(buffer.data(), got);
        // Kept before any scaling, two samples to a frame, so that Read can hand out the input as
        // it came.
        if (kept != nullptr) kept->insert(kept->end(), buffer.begin(), buffer.begin() + 2 * got);
        total += got;
    }
    return true;
}

}  // namespace

bool BalancedInput::Prepare(const InputSource& source, const ChannelPair& pick, const BalanceChoice& choice,
                            AudioReader& reader, std::string& note, std::string& error) {
    note.clear();
    float decibels = choice.decibels;
    if (choice.automatic) {
        TBalanceEstimator estimator(reader.SampleRate());
        // A pipe, standard input or a FIFO given by name, can be read only once.
        struct stat st {};
        // If stat fails, the source counts as readable again, and the Open below gives the reason
        // if it cannot be opened.
        const bool once = source.kind == InputSource::Kind::StandardInput ||
                          (source.kind == InputSource::Kind::Path && stat(source.path.c_str(), &st) == 0 &&
                           !S_ISREG(st.st_mode));
        if (once) {
            const auto limit = static_cast<std::int64_t>(kStandardInputSeconds * reader.SampleRate());
            if (!Measure(reader, estimator, limit, &kept_, error)) return false;
            // Fewer frames than the limit means that the input ended while being measured, so the
            // note leaves out "in the first 30 s". At 48000 Hz, a 20-second pipe keeps 960000 of
            // 1440000 frames.
            const bool whole = static_cast<std::int64_t>(kept_.size() / 2) < limit;
            decibels = Correction(estimator.Estimate(), whole ? "" : " in the first 30 s", note);
        } else {
            // Measuring through a second reader leaves the caller's at its own position, so kept_
            // stays empty and Read goes straight to the reader.
            const auto again = AudioReader::Open(source, pick, error);
            if (!again || !Measure(*again, estimator, -1, nullptr, error)) return false;
            decibels = Correction(estimator.Estimate(), "", note);
        }
    }
    gains_ = CentringGains(decibels);
    return true;
}

std::int64_t BalancedInput::Read(AudioReader& reader, float* interleaved, std::int64_t frames) {
    // A short read means the end of the input to the caller, so the kept
    // frames and the reader's fill one request together.
    const auto keptFrames = static_cast<std::int64_t>(kept_.size() / 2);
    // keptAt_ counts frames and kept_ counts samples, hence the factors of two. With 1000 frames
    // kept and requests of 800, the first call copies 800, and the second copies 200 and asks the
    // reader for 600.
    const std::int64_t fromKept = std::min(frames, keptFrames - static_cast<std::int64_t>(keptAt_));
    if (fromKept > 0) {
        const auto at = static_cast<std::ptrdiff_t>(2 * keptAt_);
        std::copy(kept_.begin() + at, kept_.begin() + at + 2 * fromKept, interleaved);
        keptAt_ += static_cast<std::size_t>(fromKept);
        // Once the last kept frame is out, the memory is released and both counts return to zero,
        // so later calls find nothing kept.
        if (static_cast<std::int64_t>(keptAt_) == keptFrames) {
            kept_.clear();
            kept_.shrink_to_fit();
            keptAt_ = 0;
        }
    }
    if (fromKept == frames) return frames;
    const std::int64_t rest = reader.Read(interleaved + 2 * std::max<std::int64_t>(fromKept, 0),
                                          frames - std::max<std::int64_t>(fromKept, 0));
    // A read error takes the place of the count, even if kept frames were copied in this call.
    if (rest < 0) return rest;
    return std::max<std::int64_t>(fromKept, 0) + rest;
}

}  // namespace kestrovan::tool
