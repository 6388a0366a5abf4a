// Writing through FFmpeg's libraries where libsndfile cannot: M4A (AAC),
// and every output that goes to a pipe, a FIFO or a device, where a header
// cannot be finished afterwards. The encoder takes interleaved float stereo
// in any run length and cuts it into the codec's frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/metadata.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace kestrovan::tool {

// The descriptor FFmpeg writes to, and the first error of a write.
struct FdSink {
    int fd = -1;
    int error = 0;
};

class FfmpegEncoder {
public:
    // Writes to the open descriptor Fd (seekable or not) with Muxer and
    // Encoder (FFmpeg's names) at Rate; Bits is the integer width of PCM
    // and FLAC outputs (0 otherwise). Null and a one-line reason on failure.
    static std::unique_ptr<FfmpegEncoder> Open(int fd, bool seekable, const std::string& muxer,
                                               const std::string& encoder, std::uint32_t rate, int bits,
                                               const Metadata& tags, std::string& error);
    ~FfmpegEncoder();
    FfmpegEncoder(const FfmpegEncoder&) = delete;
    FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

    bool Write(const float* interleaved, std::int64_t frames, std::string& error);
    // Encodes what is pending and writes the trailer.
    bool Finish(std::string& error);

private:
    FfmpegEncoder() = default;
    bool EncodeFrame(int samples, std::string& error);  // from pending_, or a flush with 0
    bool Drain(std::string& error);

    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* convert_ = nullptr;
    int frameSize_ = 0;
    bool smallLastFrame_ = true;
    std::int64_t pts_ = 0;
    bool headerWritten_ = false;
    std::vector<float> pending_;  // interleaved, less than one codec frame
    FdSink sink_;
};

}  // namespace kestrovan::tool
