// Writing through FFmpeg's libraries where libsndfile cannot: M4A (AAC),
// and every output that goes to a pipe, a FIFO or a device, where a header
// cannot be finished afterwards. The encoder takes interleaved float stereo
// in any run length and cuts it into the codec's frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/audio_io/metadata.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace kestrovan::tool {

// The descriptor an output is written to, where it starts (standard
// output may be a file opened for appending), and the first error of a
// write (errno), so that a full disk is said as such.
struct FdSink {
    int fd = -1;
    std::int64_t base = 0;
    int error = 0;
};

class FfmpegEncoder {
public:
    struct Settings {
        std::string muxer;    // FFmpeg's names
        std::string encoder;
        std::uint32_t rate = 0;
        int bits = 0;         // the integer width of PCM, FLAC and ALAC outputs, else 0
        int bitRate = 0;      // bits per second of a lossy codec; 0 for ours
        bool cover = false;   // put the tags' cover picture in (the muxer must hold pictures)
    };
    // Writes to the open descriptor Sink.fd (seekable or not). Null and a
    // one-line reason on failure.
    static std::unique_ptr<FfmpegEncoder> Open(const FdSink& sink, bool seekable, const Settings& settings,
                                               const Metadata& tags, std::string& error);

    // The bit rate of a lossy codec when none is asked for (Vorbis is
    // written by quality then); 0 for a lossless one.
    static int DefaultBitRate(const std::string& encoder);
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
