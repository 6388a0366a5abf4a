// Reading an input as interleaved 32-bit float stereo. libsndfile reads
// what it knows (WAV, AIFF, FLAC, Ogg, MP3...); what it cannot read, and
// everything arriving on standard input, goes through FFmpeg's libraries
// (M4A, AAC, ALAC, WMA, the first audio stream of a video). Both stream:
// memory does not grow with the length of the input.
//
// AudioReader::Open is the one entry for every input, from a path, from
// memory or from standard input; fuzzing and tests of the readers go
// through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/audio_io/input_source.h"
#include "tools/audio_io/metadata.h"

struct sf_private_tag;

namespace kestrovan::tool {

class FfmpegDecoder;

// The two channels of a multichannel input that become left and right,
// counted from 1; 0 means the input must be stereo.
struct ChannelPair {
    int left = 0;
    int right = 0;
    bool Given() const { return left > 0; }
};

// What the input's samples are, for choosing the output's.
struct InputEncoding {
    bool lossy = false;     // decoded from a lossy codec (MP3, AAC, Vorbis...)
    bool floating = false;  // floating-point samples (or lossy)
    int bits = 16;          // integer width when neither
    int sndfileFormat = 0;  // the libsndfile format when libsndfile reads it, else 0
};

class AudioReader {
public:
    // Opens Source; null and a one-line reason when it is missing,
    // unreadable, empty, not audio, or (without Pick) not stereo.
    static std::unique_ptr<AudioReader> Open(const InputSource& source, const ChannelPair& pick, std::string& error);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    std::uint32_t SampleRate() const { return rate_; }
    // The length in frames as far as it is known before reading, or -1.
    std::int64_t Frames() const { return frames_; }
    // The length the file's header promises, or -1 when it promises none;
    // data that ends before it means a truncated file.
    std::int64_t PromisedFrames() const { return promised_; }
    const InputEncoding& Encoding() const { return encoding_; }
    // The input's text tags, whichever library read them.
    const Metadata& Tags() const { return tags_; }

    // Reads up to Frames stereo frames as floats (integer samples scaled to
    // full scale 1.0); fewer at the end of the input. -1 on a read error.
    std::int64_t Read(float* interleaved, std::int64_t frames);
    std::string LastError() const;

    // Once the input has been read to its end: what of it could not be
    // read, one clause per loss ("data ends after 0.57 s of the 20.0 s the
    // header gives"); empty when nothing was lost. What was read before and
    // after a loss was delivered.
    std::vector<std::string> Losses() const;
    // What was done to follow the input (a change of rate resampled).
    std::vector<std::string> Notes() const;

private:
    AudioReader() = default;
    std::int64_t ReadAll(float* interleaved, std::int64_t frames);  // all channels

    sf_private_tag* file_ = nullptr;
    std::unique_ptr<FfmpegDecoder> decoder_;
    MemoryCursor memory_;  // for libsndfile's virtual I/O on a memory input
    int channels_ = 2;
    ChannelPair pick_;
    std::uint32_t rate_ = 0;
    std::int64_t frames_ = -1;
    std::int64_t promised_ = -1;
    std::int64_t delivered_ = 0;  // frames read so far
    InputEncoding encoding_;
    Metadata tags_;
    std::vector<float> wide_;  // all channels, when two are picked
    std::string lastError_;
};

}  // namespace kestrovan::tool
