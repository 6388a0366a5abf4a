// Writing an output so that it appears complete or not at all. A file's
// samples go to a temporary file in the target's folder, renamed onto the
// target when complete; a FIFO or a character device is written in place,
// never renamed over; "-" is standard output. libsndfile writes files;
// FFmpeg writes M4A and everything that cannot seek back to finish a header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/metadata.h"
#include "tools/output_format.h"
#include "tools/resampler.h"
#include "tools/sample_stage.h"

struct sf_private_tag;

namespace kestrovan::tool {

class FfmpegEncoder;

class AudioWriter {
public:
    // Sets the permission bits that new files get; call once before any
    // thread starts (it reads the process's file creation mask).
    static void RememberCreationMask();

    struct Settings {
        OutputFormat format;
        std::uint32_t inputRate = 0;     // the rate of the samples given to Write
        std::int64_t expectedFrames = -1;  // at the input rate, or -1 when unknown
        bool dither = false;             // TPDF dither before rounding to the output's width
        Metadata tags;
    };
    // Target "-" is standard output.
    static std::unique_ptr<AudioWriter> Create(const std::string& target, const Settings& settings,
                                               std::string& error);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Writes Frames stereo frames at the input rate.
    bool Write(const float* interleaved, std::int64_t frames, std::string& error);
    // Finishes the output and, for a file, puts it in place of the target;
    // with Replace false an existing target is left alone and the commit fails.
    bool Commit(bool replace, std::string& error);

    // What was done to the samples: counts beyond full scale and the peak.
    const SampleStage& Samples() const { return stage_; }
    // Lines worth telling the user once: a change of rate, tags not kept.
    const std::vector<std::string>& Notes() const { return notes_; }
    const std::string& TemporaryPath() const { return temporary_; }

private:
    explicit AudioWriter(const Settings& settings);
    bool WriteAtOutputRate(float* interleaved, std::int64_t frames, std::string& error);
    void Discard();

    std::string target_;
    std::string temporary_;  // empty when written in place
    int fd_ = -1;
    bool ownsFd_ = true;     // false for standard output
    sf_private_tag* file_ = nullptr;
    std::unique_ptr<FfmpegEncoder> encoder_;
    std::unique_ptr<Resampler> resampler_;
    SampleStage stage_;
    std::vector<int> integers_;
    std::vector<float> floats_;
    std::vector<float> resampled_;
    std::vector<std::string> notes_;
};

}  // namespace kestrovan::tool
