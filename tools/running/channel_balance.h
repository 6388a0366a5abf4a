// --balance auto|DB: the channel scaling around the effect that centres an
// off-centre lead vocal for it and gives the mix its balance back after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrovan/balance.h"
#include "tools/audio_io/audio_reader.h"
#include "tools/audio_io/input_source.h"

namespace kestrovan::tool {

struct BalanceChoice {
    bool automatic = false;  // measure the file first
    float decibels = 0.0f;   // the voice's balance when not automatic; positive: louder on the left
};

// Reads "auto" (any letter case) or a number of decibels from -20 to 20
// ("1.9", "-2 dB"); false and a reason otherwise.
bool ParseBalance(const std::string& text, BalanceChoice& choice, std::string& error);

// The input as the processing loop reads it, and the channel factors of a
// --balance choice. An automatic choice measures the whole input: a file is
// read once more from its start; standard input or a pipe, which can be read
// only once, is measured over its first 30 seconds, which are kept and
// handed to the loop before the rest.
class BalancedInput {
public:
    static constexpr double kStandardInputSeconds = 30.0;

    // Note receives the line that says what was measured, or stays empty.
    // False and a reason when the input cannot be read.
    bool Prepare(const InputSource& source, const ChannelPair& pick, const BalanceChoice& choice,
                 AudioReader& reader, std::string& note, std::string& error);
    // Reads as AudioReader::Read does, the kept frames first.
    std::int64_t Read(AudioReader& reader, float* interleaved, std::int64_t frames);
    const TBalanceGains& Gains() const { return gains_; }

private:
    TBalanceGains gains_;
    std::vector<float> kept_;  // interleaved frames read ahead from standard input
    std::size_t keptAt_ = 0;   // frames of kept_ already handed out
};

// The safeguards of an automatic balance. A lead vocal sits near the centre
// and stands out of the mix, so a balance found further out than
// kAutomaticBalanceLimit dB (a panned instrument, most likely) or carried by
// less than kLeadShare of the voice band's energy is not corrected: false,
// and Reason says why. True for a voice found off centre within both.
inline constexpr float kAutomaticBalanceLimit = 4.0f;
inline constexpr float kLeadShare = 0.1f;
bool CorrectsAutomatically(const TBalanceEstimate& estimate, std::string& reason);

// "1.9 dB louder on the left", "centred", for a measured balance.
std::string DescribeBalance(const TBalanceEstimate& estimate);

}  // namespace kestrovan::tool
