// Synthetic mixes: a sung lead or a lead of chords, mono with a short room,
// over a band of panned instruments, a centred bass and drums. Every pitch
// of the lead is known.
#pragma once

#include <cstddef>
#include <string>

#include "tools/measure/measure_signals.h"

namespace kestrovan::measure {

// Seed makes the band and the lead; Balance is the lead's (dB, left over
// right). Without a lead only the band is made.
enum class SyntheticLead { None, SungLine, Chords };
MixParts MakeSyntheticMix(const std::string& name, std::size_t frames, unsigned seed, double balance,
                          SyntheticLead lead);

}  // namespace kestrovan::measure
