/*
 * Encodes interleaved stereo floats with an FFmpeg codec and muxes the packets to a file
 * descriptor, which may be a pipe. Open builds the whole chain and writes the header and any cover
 * picture. Write then gathers samples in pending_ until one codec frame is full, EncodeFrame
 * converts and sends that frame, and Drain moves the finished packets to the muxer, whose bytes
 * leave through WriteOut. Finish must come once, after the last Write: it sends the remainder,
 * flushes the encoder and writes the trailer. A failed system write is remembered in sink_.error,
 * so that messages can give the system's reason.
 */
#include "tools/audio_io/ffmpeg_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/audio_io/ffmpeg_decoder.h"

namespace kestrovan::tool {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr int kChunk = 4096;  // frames per codec frame when the codec takes any size

// Loops because write may accept only part of the data, as pipes often do, and restarts after a
// signal. The errno is kept in the sink because FFmpeg may report the failure later or in other
// words.
int WriteOut(void* opaque, uint8_t* data, int size) {
    auto* sink = static_cast<FdSink*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = write(sink->fd, data + done, static_cast<std::size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            sink->error = errno;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    return size;
}

// The muxer counts from 0 while the output starts at sink->base in the descriptor. With base 100,
// a SEEK_SET to 20 becomes lseek to 120 and returns 20. A size query gets -1, meaning unknown.
int64_t SeekOut(void* opaque, int64_t offset, int whence) {
    auto* sink = static_cast<FdSink*>(opaque);
    if (whence == AVSEEK_SIZE) return -1;
    whence &= ~AVSEEK_FORCE;
    const off_t at = lseek(sink->fd, whence == SEEK_SET ? offset + sink->base : offset, whence);
    return at < 0 ? AVERROR(errno) : at - sink->base;
}

// The encoder's sample format nearest to what we give it: integers of the
// file's width for PCM and FLAC, floats for the lossy codecs.
AVSampleFormat PickSampleFormat(const AVCodec* codec, int bits) {
    const AVSampleFormat* formats = codec->sample_fmts;
    if (formats == nullptr) return AV_SAMPLE_FMT_FLT;
    const AVSampleFormat wanted[] = {bits > 16 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16,
                                     bits > 16 ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLT,
                                     AV_SAMPLE_FMT_FLTP};
    // Our order of preference is the outer loop, so it wins over the codec's own order. At 24 bits
    // a codec listing S16 and S32 gets S32; with bits 0 the integer formats are passed over and
    // only floats match.
    for (AVSampleFormat w : wanted)
        for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == w && (bits > 0 || w == AV_SAMPLE_FMT_FLT || w == AV_SAMPLE_FMT_FLTP)) return w;
    return formats[0];
}

}  // namespace

// 0 means that Open sets no bit rate for this encoder, and then settings.bitRate is ignored too.
int FfmpegEncoder::DefaultBitRate(const std::string& encoder) {
    if (encoder == "libopus") return 160000;
    if (encoder == "aac" || encoder == "libmp3lame" || encoder == "libvorbis") return 256000;
    return 0;
}

std::unique_ptr<FfmpegEncoder> FfmpegEncoder::Open(const FdSink& sink, bool seekable, const Settings& settings,
                                                   const Metadata& tags, std::string& error) {
    const std::string& muxer = settings.muxer;
    const std::string& encoder = settings.encoder;
    const std::uint32_t rate = settings.rate;
    const int bits = settings.bits;
    // The level is global to the process, so it also quiets FFmpeg for other users such as the
    // decoder.
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<FfmpegEncoder> e(new FfmpegEncoder());
    // The I/O callbacks get the address of this copy, so errors are recorded here and not in the
    // caller's sink.
    e->sink_ = sink;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (codec == nullptr) {
        error = "this build of FFmpeg has no " + encoder + " encoder";
        return nullptr;
    }
    int result = avformat_alloc_output_context2(&e->format_, nullptr, muxer.c_str(), nullptr);
    if (result < 0 || e->format_ == nullptr) {
        error = "this build of FFmpeg cannot write " + muxer;
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    e->io_ = avio_alloc_context(buffer, kIoBufferSize, 1, &e->sink_, nullptr, WriteOut,
                                seekable ? SeekOut : nullptr);
    if (e->io_ == nullptr) {
        // No context exists yet to own the buffer, so it is freed here; later the destructor frees
        // it through io_.
        av_free(buffer);
        error = "out of memory";
        return nullptr;
    }
    e->io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    e->format_->pb = e->io_;
    // Marks pb as ours, so that FFmpeg leaves closing it to the destructor.
    e->format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    e->codec_ = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(e->format_, nullptr);
    if (e->codec_ == nullptr || stream == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    e->codec_->sample_rate = static_cast<int>(rate);
    // The output is stereo throughout: the factor 2 in Write, EncodeFrame's callers and the
    // reserve below depends on it.
    av_channel_layout_default(&e->codec_->ch_layout, 2);
    e->codec_->sample_fmt = PickSampleFormat(codec, bits);
    if (bits > 0) e->codec_->bits_per_raw_sample = bits;
    // One tick is one sample frame, which lets EncodeFrame use a running sample count as the
    // timestamp.
    e->codec_->time_base = AVRational{1, static_cast<int>(rate)};
    if (encoder == "libvorbis" && settings.bitRate == 0) {
        // Vorbis by quality, which every rate takes (a bit rate is refused
        // at some): quality 6, about 190 kbit/s for a stereo song.
        e->codec_->flags |= AV_CODEC_FLAG_QSCALE;
        e->codec_->global_quality = 6 * FF_QP2LAMBDA;
    } else if (DefaultBitRate(encoder) > 0) {
        e->codec_->bit_rate = settings.bitRate > 0 ? settings.bitRate : DefaultBitRate(encoder);
    }
    // Must be set before avcodec_open2: the encoder then puts its headers in extradata, where such
    // containers look for them, instead of in the packets.
    if ((e->format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) e->codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(e->codec_, codec, nullptr);
    if (result < 0) {
        error = "cannot start the " + encoder + " encoder at " + std::to_string(rate) + " Hz" +
                (settings.bitRate > 0 ? " and " + std::to_string(settings.bitRate / 1000) + " kbit/s" : "") + " (" +
                FfmpegError(result) + ")";
        return nullptr;
    }
    // Copied only after the codec is open, since opening it fills in the extradata and frame size
    // that the muxer needs.
    avcodec_parameters_from_context(stream->codecpar, e->codec_);
    stream->time_base = e->codec_->time_base;
    // The cover picture: a stream of one attached picture, after the audio.
    AVStream* picture = nullptr;
    if (settings.cover && !tags.cover.data.empty()) {
        // Created second so that the audio keeps stream index 0, which Drain relies on.
        picture = avformat_new_stream(e->format_, nullptr);
        if (picture == nullptr) {
            error = "out of memory";
            return nullptr;
        }
        picture->disposition |= AV_DISPOSITION_ATTACHED_PIC;
        picture->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        picture->codecpar->codec_id = static_cast<AVCodecID>(tags.cover.codec);
        // Muxers may refuse a video stream without dimensions, so an unknown size is given as 1.
        picture->codecpar->width = tags.cover.width > 0 ? tags.cover.width : 1;
        picture->codecpar->height = tags.cover.height > 0 ? tags.cover.height : 1;
        av_dict_set(&picture->metadata, "comment", "Cover (front)", 0);
    }
    for (const auto& [name, value] : tags.tags) {
        // ID3 has a frame of its own for the recording code.
        const std::string key = muxer == "mp3" && name == "isrc" ? "TSRC" : name;
        // Without flags a repeated key replaces the earlier value, and keys are compared without
        // regard to case.
        av_dict_set(&e->format_->metadata, key.c_str(), value.c_str(), 0);
    }

    e->smallLastFrame_ = (codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0 ||
                         e->codec_->frame_size <= 0;
    // The codec's frame size is known only once it is open. Codecs that take any size, such as
    // PCM, get kChunk frames at a time.
    e->frameSize_ = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 || e->codec_->frame_size <= 0
                        ? kChunk
                        : e->codec_->frame_size;
    // Only the sample format changes. With equal rates on both sides nothing is held back, so
    // EncodeFrame gets exactly as many samples out as it puts in.
    result = swr_alloc_set_opts2(&e->convert_, &e->codec_->ch_layout, e->codec_->sample_fmt,
                                 e->codec_->sample_rate, &e->codec_->ch_layout, AV_SAMPLE_FMT_FLT,
                                 e->codec_->sample_rate, 0, nullptr);
    if (result < 0 || swr_init(e->convert_) < 0) {
        error = "cannot convert samples for the encoder";
        return nullptr;
    }
    e->packet_ = av_packet_alloc();
    e->frame_ = av_frame_alloc();
    if (e->packet_ == nullptr || e->frame_ == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    AVDictionary* options = nullptr;
    // An M4A on a pipe cannot have its index written at the end.
    if (!seekable && (muxer == "ipod" || muxer == "mp4")) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
    result = avformat_write_header(e->format_, &options);
    av_dict_free(&options);
    if (result < 0) {
        error = "cannot write the " + muxer + " header (" + FfmpegError(result) + ")";
        return nullptr;
    }
    e->headerWritten_ = true;
    if (picture != nullptr) {
        AVPacket* packet = av_packet_alloc();
        // The picture packet can go out only after the header. av_write_frame does not take it
        // over, so it is freed here on success and failure alike.
        if (packet == nullptr || av_new_packet(packet, static_cast<int>(tags.cover.data.size())) < 0) {
            av_packet_free(&packet);
            error = "out of memory";
            return nullptr;
        }
        std::memcpy(packet->data, tags.cover.data.data(), tags.cover.data.size());
        packet->stream_index = picture->index;
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->pts = packet->dts = 0;
        result = av_write_frame(e->format_, packet);
        av_packet_free(&packet);
        if (result < 0) {
            error = "cannot write the cover picture (" + FfmpegError(result) + ")";
            return nullptr;
        }
    }
    // One codec frame is the most pending_ ever holds, so it need not grow later.
    e->pending_.reserve(static_cast<std::size_t>(2 * e->frameSize_));
    return e;
}

// Also runs on a half-built object when Open fails. The buffer is freed through io_->buffer
// because FFmpeg may have replaced the one allocated in Open. It writes no trailer and leaves the
// descriptor open.
FfmpegEncoder::~FfmpegEncoder() {
    swr_free(&convert_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_ != nullptr) avformat_free_context(format_);
    if (io_ != nullptr) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

// One frame sent may yield no packet or several. EAGAIN (more input needed) and EOF (flush
// complete) both end the loop as success.
bool FfmpegEncoder::Drain(std::string& error) {
    for (;;) {
        const int got = avcodec_receive_packet(codec_, packet_);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) {
            error = "cannot encode the output (" + FfmpegError(got) + ")";
            return false;
        }
        // The muxer may have chosen another time base while writing the header. At 44100 Hz,
        // timestamp 1024 becomes 23 in a stream counted in milliseconds.
        av_packet_rescale_ts(packet_, codec_->time_base, format_->streams[0]->time_base);
        packet_->stream_index = 0;
        const int written = av_interleaved_write_frame(format_, packet_);
        av_packet_unref(packet_);
        if (written < 0) {
            error = "cannot write the output (" +
                    (sink_.error != 0 ? std::string(std::strerror(sink_.error)) : FfmpegError(written)) + ")";
            return false;
        }
    }
}

// Encodes the first samples frames of pending_, which the caller then clears. A count of 0 sends
// the null frame that flushes the encoder, after which it accepts no more input.
bool FfmpegEncoder::EncodeFrame(int samples, std::string& error) {
    int sent = 0;
    if (samples == 0) {
        sent = avcodec_send_frame(codec_, nullptr);
    } else {
        // The encoder may still hold a reference to the previous buffer, so each frame gets a new
        // one instead of overwriting it.
        av_frame_unref(frame_);
        frame_->nb_samples = samples;
        frame_->format = codec_->sample_fmt;
        frame_->sample_rate = codec_->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        if (av_frame_get_buffer(frame_, 0) < 0) {
            error = "out of memory";
            return false;
        }
        const auto* in = reinterpret_cast<const uint8_t*>(pending_.data());
        if (swr_convert(convert_, frame_->data, samples, &in, samples) < 0) {
            error = "cannot convert samples for the encoder";
            return false;
        }
        frame_->pts = pts_;
        pts_ += samples;
        sent = avcodec_send_frame(codec_, frame_);
    }
    if (sent < 0) {
        error = "cannot encode the output (" + FfmpegError(sent) + ")";
        return false;
    }
    // Emptying the encoder after each send keeps the next send from being refused with EAGAIN.
    return Drain(error);
}

// With a frame size of 1024, a call with 1500 frames encodes 1024 and leaves 476 (952 floats) in
// pending_ for the next call or Finish.
bool FfmpegEncoder::Write(const float* interleaved, std::int64_t frames, std::string& error) {
    const auto frameSamples = static_cast<std::size_t>(2 * frameSize_);
    for (std::int64_t i = 0; i < frames;) {
        // Never 0, because a full pending_ is cleared at once, and even, because samples are added
        // in pairs; so the loop advances by whole frames.
        const std::size_t room = frameSamples - pending_.size();
        const std::size_t take = std::min(room, static_cast<std::size_t>(2 * (frames - i)));
        pending_.insert(pending_.end(), interleaved + 2 * i, interleaved + 2 * i + take);
        i += static_cast<std::int64_t>(take / 2);
        if (pending_.size() == frameSamples) {
            if (!EncodeFrame(frameSize_, error)) return false;
            pending_.clear();
        }
    }
    if (sink_.error != 0) {
        error = std::string("cannot write the output (") + std::strerror(sink_.error) + ")";
        return false;
    }
    return true;
}

bool FfmpegEncoder::Finish(std::string& error) {
    // The check for empty matters: EncodeFrame with 0 samples would flush here, and the flush
    // below would then fail.
    if (!pending_.empty()) {
        // A codec without a short last frame gets the last one filled
        // with silence.
        if (!smallLastFrame_) pending_.resize(static_cast<std::size_t>(2 * frameSize_), 0.0f);
        if (!EncodeFrame(static_cast<int>(pending_.size() / 2), error)) return false;
    }
    pending_.clear();
    if (!EncodeFrame(0, error)) return false;
    const int result = av_write_trailer(format_);
    // Pushes out what FFmpeg still buffers, so sink_.error has to be checked after it to catch a
    // failure in the last bytes.
    avio_flush(io_);
    if (result < 0 || sink_.error != 0) {
        error = std::string("cannot finish the output (") +
                (sink_.error != 0 ? std::strerror(sink_.error) : FfmpegError(result).c_str()) + ")";
        return false;
    }
    return true;
}

}  // namespace kestrovan::tool
