// One file through one effect object: read, stream through the effect's
// entry points, write, and put the output in place.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "tools/audio_files.h"
#include "tools/effect_host.h"
#include "tools/progress.h"
#include "tools/quality.h"

namespace kestrovan::tool {

struct RunSettings {
    std::vector<std::pair<int, float>> parameters;  // index and value, in the order given
    bool align = true;       // compensate the effect's delay
    SampleChoice samples = SampleChoice::FromInput;
    bool force = false;      // replace an existing output
    Quality quality = Quality::Standard;
};

struct FileJob {
    std::string input;
    std::string output;
    int container = 0;  // from the output's extension
};

// Processes one file; false and a one-line message (naming the file) when
// it fails, in which case no output was written. Stop is polled between
// host calls: when it becomes true the file is abandoned.
bool ProcessFile(const EffectLibrary& library, const FileJob& job, const RunSettings& settings, Progress& progress,
                 const std::atomic<bool>& stop, std::string& message);

}  // namespace kestrovan::tool
