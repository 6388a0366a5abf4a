// Writing an output so that it appears complete or not at all. A file's
// samples go to an unnamed file in the target's folder (O_TMPFILE), given
// the target's name when complete, so that not even a killed run leaves
// anything behind; where the file system has no unnamed files, a hidden
// temporary beside the target is renamed onto it. A FIFO or a character
// device is written in place, never renamed over; "-" is standard output.
// Every write is checked: a full disk fails the output with the system's
// own words. libsndfile writes the PCM containers; FFmpeg the compressed
// formats and everything that cannot seek back to finish a header.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/audio_io/ffmpeg_encoder.h"
#include "tools/audio_io/metadata.h"
#include "tools/audio_io/output_format.h"
#include "tools/audio_io/resampler.h"
#include "tools/audio_io/sample_stage.h"

struct sf_private_tag;

namespace kestrovan::tool {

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
        int bitRate = 0;                 // bits per second of a lossy codec; 0 for the default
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
    // with Replace false an existing target is left alone and the commit
    // fails. Stop is looked at last before the file takes the target's
    // name: once it is true, nothing is put in place and Interrupted() says
    // why the commit failed.
    bool Commit(bool replace, const std::atomic<bool>& stop, std::string& error);
    bool Interrupted() const { return interrupted_; }

    // What was done to the samples: counts beyond full scale and the peak.
    const SampleStage& Samples() const { return stage_; }
    // Lines worth telling the user once: a change of rate, tags not kept.
    const std::vector<std::string>& Notes() const { return notes_; }

private:
    explicit AudioWriter(const Settings& settings);
    bool OpenTemporary(std::string& error);
    bool WriteAtOutputRate(float* interleaved, std::int64_t frames, std::string& error);
    bool PutInPlace(bool replace, std::string& error);
    std::string SystemError(const char* what, int code) const;
    void Discard();

    std::string target_;
    std::string temporary_;  // the hidden temporary's name; empty when unnamed or written in place
    bool unnamed_ = false;   // an O_TMPFILE file, named only at the end
    bool interrupted_ = false;
    FdSink sink_;            // the descriptor written to and its first error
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
