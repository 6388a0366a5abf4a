// kestrovan --analyse FILE...: what the effect will meet in each file, in
// plain lines that a screen reader reads well, or as JSON for scripts.
#pragma once

#include <string>
#include <vector>

#include "tools/audio_io/audio_reader.h"
#include "tools/running/effect_host.h"

namespace kestrovan::tool {

// Analyses every file in turn ("-": standard input), each through Pick when
// it is multichannel, and prints the results on standard output;
// reasons for files that cannot be read go to standard error. Returns the
// exit status: 0 when every file was analysed, 1 otherwise.
int AnalyseFiles(const EffectLibrary& library, const std::vector<std::string>& paths, const ChannelPair& pick,
                 bool json);

}  // namespace kestrovan::tool
