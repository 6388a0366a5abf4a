// Decoding with FFmpeg's libraries what libsndfile cannot read: M4A (AAC,
// ALAC), WMA, the first audio stream of a video file, and any input that
// arrives on a pipe. Packets are decoded one at a time, so memory does not
// grow with the length of the file; other streams of the file (video,
// subtitles, cover art) are skipped by the demuxer, never decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/audio_io/input_source.h"
#include "tools/audio_io/metadata.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace kestrovan::tool {

// The first bytes of a pipe, for its header, and its last ones, for the
// end of its stream: a pipe cannot be read again.
struct PipeBytes {
    std::vector<unsigned char> start;
    std::vector<unsigned char> tail;
};

class FfmpegDecoder {
public:
    // Opens Source and its first audio stream; null and a one-line reason
    // when FFmpeg cannot read it or it holds no audio stream.
    static std::unique_ptr<FfmpegDecoder> Open(const InputSource& source, std::string& error);
    ~FfmpegDecoder();
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    int Channels() const { return channels_; }
    std::uint32_t SampleRate() const { return rate_; }
    // The length the container gives, in frames, or -1 when it gives none.
    std::int64_t Frames() const { return frames_; }
    // The length the container states (a header's size or sample count,
    // FLAC's STREAMINFO, an MP4 or Matroska duration), or -1 where it gives
    // only an estimate; a stream that ends more than Slack() frames short of
    // it was cut. Lossy codecs may state their padding too.
    std::int64_t PromisedFrames() const { return promised_; }
    std::int64_t Slack() const { return slack_; }
    // Lossless coding (PCM, FLAC, ALAC...), with the width of its samples
    // (0 for floating point).
    bool Lossless() const { return lossless_; }
    int Bits() const { return bits_; }
    bool Floating() const { return floating_; }
    // The decoder's short name ("mp3", "flac", "vorbis"...).
    const std::string& Codec() const { return codecName_; }
    // Whether an error of Open says only that FFmpeg does not know the data.
    static bool Unknown(const std::string& error);
    // "AAC (M4A)", "WMA v2 (ASF)"...: for messages.
    const std::string& Description() const { return description_; }
    // The container's and the stream's text tags, and whether it holds a picture.
    const Metadata& Tags() const { return tags_; }

    // Reads up to Frames frames of all Channels() channels, interleaved, as
    // floats with full scale 1.0; fewer only at the end. -1 on an error,
    // with the reason in LastError.
    std::int64_t Read(float* interleaved, std::int64_t frames);
    const std::string& LastError() const { return lastError_; }
    // Why the stream ended before its data did (its channel count changed
    // midway), or empty; what came before was read.
    const std::string& Stop() const { return stop_; }
    // Damaged data found in the stream: where the first stretch began (in
    // frames delivered before it), how many stretches, and about how many
    // frames were lost, once the stream has been read.
    struct Damage {
        std::int64_t firstAt = -1;
        int stretches = 0;
        std::int64_t lostFrames = 0;
        // The stream ended inside the last stretch (a cut-short file ends
        // in a broken frame), which lost about LastLost frames.
        bool atEnd = false;
        std::int64_t lastLost = 0;
    };
    Damage Damaged() const;
    // Whether the stream stopped before the end its container marks (an
    // Ogg stream's last page), once it has been read.
    bool EndMissing() const { return endMissing_; }
    // What was done to follow the stream ("its rate changes from ... at
    // 1.00 s; resampled to ..."), for the user to know.
    const std::vector<std::string>& Notes() const { return notes_; }

private:
    FfmpegDecoder() = default;
    bool Refill();  // decodes until samples are pending or the stream ends
    // Converts the decoded frame, first rebuilding the conversion when the
    // frame's layout, sample format or rate is not the one it was made for.
    bool Convert();
    bool Rebuild();  // for frame_
    bool Drain();    // the samples a rate conversion still holds, into pending_
    // Converts Count samples of In (null: what the conversion holds) onto
    // the end of pending_.
    bool Append(const unsigned char** in, int count);
    // Damage found here: Frames lost with it by the timestamps, Bytes
    // skipped in a raw stream.
    void Lose(std::int64_t frames, std::int64_t bytes);
    void CheckTimestamp();           // a gap before frame_ is data lost
    void CheckEnd();                 // at the end of the stream

    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* convert_ = nullptr;
    // What convert_ takes: every frame is checked against it.
    int convertChannels_ = 0;
    std::uint64_t convertMask_ = 0;  // the channel order's mask, 0 when unspecified
    int convertFormat_ = -1;
    int convertRate_ = 0;
    int stream_ = -1;
    int channels_ = 0;
    std::uint32_t rate_ = 0;
    std::int64_t frames_ = -1;
    std::int64_t promised_ = -1;
    std::int64_t slack_ = 0;
    bool lossless_ = false;
    bool floating_ = false;
    int bits_ = 0;
    std::string description_;
    std::string codecName_;
    Metadata tags_;

    MemoryCursor memory_;
    std::string path_;                  // a file given by name
    PipeBytes pipe_;
    // Raw streams (MP3, ADTS AAC, FLAC...) hold their frames back to back
    // and keep no timestamps: bytes skipped between frames are the measure
    // of damage there; elsewhere a gap in the timestamps is.
    bool raw_ = false;
    std::int64_t nextPosition_ = -1;  // where the next packet should start
    std::int64_t lastSent_ = 0;       // the size of the packet sent last
    std::int64_t goodBytes_ = 0;      // bytes of packets decoded
    std::int64_t lostBytes_ = 0;      // bytes skipped or refused
    std::int64_t stretchBytes_ = 0;   // the same in the last stretch
    std::int64_t stretchFrames_ = 0;  // frames lost in it by the timestamps
    std::int64_t nextPts_ = INT64_MIN;
    std::int64_t firstPts_ = INT64_MIN;
    bool inStretch_ = false;
    Damage damage_;
    bool endMissing_ = false;
    bool draining_ = false;  // the demuxer has ended; the decoder is flushed
    bool ended_ = false;
    std::vector<float> pending_;  // decoded, interleaved, not yet read
    std::size_t pendingAt_ = 0;   // first unread sample in pending_
    std::int64_t made_ = 0;       // frames converted so far, at rate_
    std::string stop_;
    std::vector<std::string> notes_;
    std::string lastError_;
};

// FFmpeg's text for an error code.
std::string FfmpegError(int code);

}  // namespace kestrovan::tool
