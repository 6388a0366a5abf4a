// The lead's reference pitch, to measure a pitch tracker against: the known
// pitch of a synthetic lead, or one found in the clean lead stem.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/measure/measure_signals.h"

namespace kestrovan::measure {

// The lead's tones at each of the frames Centres. A synthetic lead gives
// its known tones. For a recorded one the clean mono stem is searched for
// its period (the cumulative mean normalised difference of a 2048-frame
// stretch around the frame, 70 to 1000 Hz, periodic where it dips below
// 0.3) in stretches no more than 40 dB below the stem's loudest: one tone,
// the common period of what sounds (for a chord, its root or below).
std::vector<Tones> ReferenceTones(const MixParts& m, const std::vector<std::size_t>& centres);

// How a tracker's output agrees with the reference, over the frames where
// the reference has a tone.
struct Agreement {
    int referenceVoiced = 0;   // frames with a reference tone
    int trackedVoiced = 0;     // of those, frames the tracker called voiced
    int agreed = 0;            // of those, frames where a tracked pitch is within 3 % of a reference tone
    int referenceSilent = 0;   // frames without a reference tone
    int falseVoiced = 0;       // of those, frames the tracker called voiced
};
void AddAgreement(const Tones& reference, const Tones& tracked, Agreement& a);

}  // namespace kestrovan::measure
