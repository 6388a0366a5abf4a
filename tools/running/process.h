// One file through one effect object: read, stream through the effect (the
// chosen mode's binding), write, and put the output in place.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "kestrovan/effect_binding.h"
#include "tools/audio_io/audio_reader.h"
#include "tools/running/channel_balance.h"
#include "tools/running/effect_host.h"
#include "tools/audio_io/output_format.h"
#include "tools/running/progress.h"

namespace kestrovan::tool {

struct RunSettings {
    std::vector<std::pair<int, float>> parameters;  // index and value, in the order given
    bool align = true;       // compensate the effect's delay
    SampleChoice samples = SampleChoice::FromInput;
    bool force = false;      // replace an existing output
    bool dither = true;      // TPDF dither when rounding to fewer bits than the input has
    bool allowTruncated = false;  // a file whose data ends early is not a failure
    int bitRate = 0;         // bits per second of lossy outputs; 0 for the default (and ALAC in M4A)
    ChannelPair channels;    // the two channels of a multichannel input
    TEffectMode mode = TEffectMode::Standard;  // --quality
    BalanceChoice balance;   // channel scaling around the effect
};

struct FileJob {
    std::string input;   // "-" for standard input
    std::string output;  // "-" for standard output
    int container = 0;   // from the output's extension or --type
};

enum class Outcome {
    Written,
    Truncated,  // written as far as the input's data went
    Failed,     // nothing written
    Interrupted,  // stopped by a signal before the output took its name; nothing written
};

// Processes one file. Every message (naming the file) goes through
// Progress; Failed means no output was written. Stop is polled between host
// calls and last before the output takes its name: when it becomes true
// the file is abandoned (Interrupted); once the output has its name, the
// file counts as written.
Outcome ProcessFile(const EffectLibrary& library, const FileJob& job, const RunSettings& settings,
                    Progress& progress, const std::atomic<bool>& stop);

}  // namespace kestrovan::tool
