// --balance auto|DB: the channel scaling around the effect that centres an
// off-centre lead vocal for it and gives the mix its balance back after.
#pragma once

#include <cstdint>
#include <string>

#include "kestrovan/balance.h"

namespace kestrovan::tool {

struct BalanceChoice {
    bool automatic = false;  // measure the file first
    float decibels = 0.0f;   // the voice's balance when not automatic; positive: louder on the left
};

// Reads "auto" (any letter case) or a number of decibels from -20 to 20
// ("1.9", "-2 dB"); false and a reason otherwise.
bool ParseBalance(const std::string& text, BalanceChoice& choice, std::string& error);

// The voice's balance in Path, measured over the whole file; a voice that
// is centred, or none found, gives 0. Describe receives the line that tells
// the user what was found. False and a reason when the file cannot be read.
bool MeasureBalance(const std::string& path, float& decibels, std::string& describe, std::string& error);

// Multiplies the two channels of Frames interleaved frames by Gains
// (Undo false) or divides them by it (Undo true).
void ScaleChannels(float* interleaved, std::int64_t frames, const TBalanceGains& gains, bool undo);

// The channel factors for Choice on Input (measured there when automatic);
// Note receives the line that says what was measured, or stays empty.
bool GainsForChoice(const std::string& input, const BalanceChoice& choice, TBalanceGains& gains, std::string& note,
                    std::string& error);

// "1.9 dB louder on the left", "centred", for a measured balance.
std::string DescribeBalance(const TBalanceEstimate& estimate);

}  // namespace kestrovan::tool
