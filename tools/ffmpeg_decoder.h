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

#include "tools/input_source.h"
#include "tools/metadata.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace kestrovan::tool {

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
    // Whether that length is exact (uncompressed samples with a sized
    // header), so that a shorter stream means a truncated file.
    bool LengthIsExact() const { return exactLength_; }
    // Lossless coding (PCM, FLAC, ALAC...), with the width of its samples
    // (0 for floating point).
    bool Lossless() const { return lossless_; }
    int Bits() const { return bits_; }
    bool Floating() const { return floating_; }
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
    bool exactLength_ = false;
    bool lossless_ = false;
    bool floating_ = false;
    int bits_ = 0;
    std::string description_;
    Metadata tags_;

    MemoryCursor memory_;
    std::vector<unsigned char> start_;  // the first bytes of a pipe, for its header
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
