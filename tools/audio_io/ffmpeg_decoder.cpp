#include "tools/audio_io/ffmpeg_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kestrovan::tool {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

// An Ogg page is at most 65307 bytes: the last one fits in this much.
constexpr std::size_t kTailSize = 65536 + 1024;

int ReadStandardInput(void* opaque, uint8_t* buffer, int size) {
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, static_cast<std::size_t>(size));
        auto* bytes = static_cast<PipeBytes*>(opaque);
        // Enough for the header after an ID3 tag with a cover picture.
        constexpr ssize_t kStartSize = 1 << 18;
        const auto kept = static_cast<ssize_t>(bytes->start.size());
        if (got > 0 && kept < kStartSize)
            bytes->start.insert(bytes->start.end(), buffer, buffer + std::min<ssize_t>(got, kStartSize - kept));
        if (got > 0) {
            auto& tail = bytes->tail;
            tail.insert(tail.end(), buffer, buffer + got);
            if (tail.size() > 2 * kTailSize) tail.erase(tail.begin(), tail.end() - kTailSize);
            return static_cast<int>(got);
        }
        if (got == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int ReadMemory(void* opaque, uint8_t* buffer, int size) {
    auto* c = static_cast<MemoryCursor*>(opaque);
    const std::size_t n = std::min(static_cast<std::size_t>(size), c->size - c->at);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buffer, c->data + c->at, n);
    c->at += n;
    return static_cast<int>(n);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
    auto* c = static_cast<MemoryCursor*>(opaque);
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(c->size);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<int64_t>(c->at);
        break;
    case SEEK_END:
        base = static_cast<int64_t>(c->size);
        break;
    default:
        return AVERROR(EINVAL);
    }
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(c->size)) return AVERROR(EINVAL);
    c->at = static_cast<std::size_t>(to);
    return to;
}

std::uint32_t Little(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// The frames a RIFF WAV header promises, from the first bytes of a pipe
// (FFmpeg does not say it when it cannot seek), or -1. Streamed WAVs mark
// an unknown size with 0 or all ones.
std::int64_t PromisedWavFrames(const std::vector<unsigned char>& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return -1;
    std::uint32_t align = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = Little(b, at + 4, 4);
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && at + 22 <= b.size()) align = Little(b, at + 20, 2);
        if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (align == 0 || size == 0 || size == 0xFFFFFFFFu) return -1;
            return size / align;
        }
        at += 8 + static_cast<std::size_t>(size) + (size & 1u);
    }
    return -1;
}

// The CRC of an Ogg page, its own field taken as zero.
std::uint32_t OggCrc(const unsigned char* page, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint32_t>(i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Whether the last bytes of an Ogg stream end it as it marks its end: its
// last whole page (found by its checksum) carries the end-of-stream flag,
// and what follows it does not begin another page; Granule is that page's
// position (the samples up to its end), or -1. True when no whole page is
// found there, as nothing can be judged.
bool OggEndsWhole(const unsigned char* b, std::size_t size, std::int64_t& granule) {
    granule = -1;
    for (std::size_t at = size; at-- > 0;) {
        if (at + 27 > size || std::memcmp(b + at, "OggS", 4) != 0 || b[at + 4] != 0) continue;
        const std::size_t segments = b[at + 26];
        if (at + 27 + segments > size) continue;
        std::size_t length = 27 + segments;
        for (std::size_t k = 0; k < segments; ++k) length += b[at + 27 + k];
        const std::uint32_t stored = b[at + 22] | b[at + 23] << 8 | b[at + 24] << 16 |
                                     static_cast<std::uint32_t>(b[at + 25]) << 24;
        if (at + length > size || OggCrc(b + at, length) != stored) continue;
        const std::size_t after = at + length;
        std::uint64_t position = 0;
        for (int k = 7; k >= 0; --k) position = position << 8 | b[at + 6 + static_cast<std::size_t>(k)];
        if (position < (1ULL << 62)) granule = static_cast<std::int64_t>(position);
        const bool pageFollows = size - after >= 4 && std::memcmp(b + after, "OggS", 4) == 0;
        return (b[at + 5] & 0x04) != 0 && !pageFollows;
    }
    return true;
}

std::string Seconds(std::int64_t frames, std::uint32_t rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rate > 0 ? static_cast<double>(frames) / rate : 0.0);
    return text;
}

// The frames the Xing or Info header of an MP3 stream promises (its frame
// count, padding and priming included), from the first bytes of a pipe
// (FFmpeg reads it only where it can seek), or -1.
std::int64_t PromisedMp3Frames(const std::vector<unsigned char>& b) {
    std::size_t at = 0;
    // An ID3v2 tag first: its size is in 7-bit bytes, a footer after it.
    if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0)
        at = 10 + (static_cast<std::size_t>(b[6] & 0x7F) << 21 | (b[7] & 0x7F) << 14 | (b[8] & 0x7F) << 7 |
                   (b[9] & 0x7F)) +
             ((b[5] & 0x10) != 0 ? 10 : 0);
    if (at + 4 > b.size() || b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) return -1;
    const int version = (b[at + 1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (b[at + 1] >> 1) & 3;    // 1: Layer III
    if (layer != 1 || version == 1) return -1;
    const bool mono = (b[at + 3] >> 6) == 3;
    const std::size_t side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const std::size_t tag = at + 4 + side;
    if (tag + 12 > b.size()) return -1;
    if (std::memcmp(b.data() + tag, "Xing", 4) != 0 && std::memcmp(b.data() + tag, "Info", 4) != 0) return -1;
    auto big = [&b](std::size_t i) {
        return static_cast<std::uint32_t>(b[i]) << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3];
    };
    if ((big(tag + 4) & 1u) == 0) return -1;
    const std::uint32_t frames = big(tag + 8);
    return frames == 0 ? -1 : static_cast<std::int64_t>(frames) * (version == 3 ? 1152 : 576);
}

std::string Lower(std::string text) {
    for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

void CollectTags(const AVDictionary* dictionary, Metadata& tags) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        const std::string key = Lower(entry->key);
        // The muxer's own signature is not a tag of the recording, nor is the
        // length Matroska notes for each stream.
        if (key == "encoder" || key == "major_brand" || key == "minor_version" || key == "compatible_brands" ||
            key == "handler_name" || key == "vendor_id" || key == "creation_time" || key == "language" ||
            key == "duration")
            continue;
        if (entry->value != nullptr) tags.Add(key, entry->value);
    }
}

}  // namespace

std::string FfmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {
const char kUnknown[] = "not an audio file that can be read (";
}

bool FfmpegDecoder::Unknown(const std::string& error) { return error.rfind(kUnknown, 0) == 0; }

std::unique_ptr<FfmpegDecoder> FfmpegDecoder::Open(const InputSource& source, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<FfmpegDecoder> d(new FfmpegDecoder());
    d->format_ = avformat_alloc_context();
    if (d->format_ == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    const char* url = nullptr;
    if (source.kind == InputSource::Kind::Path) {
        url = source.path.c_str();
    } else {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (source.kind == InputSource::Kind::Memory) {
            d->memory_ = {source.data, source.size, 0};
            d->io_ = avio_alloc_context(buffer, kIoBufferSize, 0, &d->memory_, ReadMemory, nullptr, SeekMemory);
        } else {
            // A pipe: read once, never sought.
            d->io_ = avio_alloc_context(buffer, kIoBufferSize, 0, &d->pipe_, ReadStandardInput, nullptr, nullptr);
            if (d->io_ != nullptr) d->io_->seekable = 0;
        }
        if (d->io_ == nullptr) {
            av_free(buffer);
            error = "out of memory";
            return nullptr;
        }
        d->format_->pb = d->io_;
        d->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    int result = avformat_open_input(&d->format_, url, nullptr, nullptr);
    if (result < 0) {
        // avformat_open_input frees the context on failure.
        d->format_ = nullptr;
        error = kUnknown + FfmpegError(result) + ")";
        return nullptr;
    }
    result = avformat_find_stream_info(d->format_, nullptr);
    if (result < 0) {
        error = kUnknown + FfmpegError(result) + ")";
        return nullptr;
    }
    for (unsigned i = 0; i < d->format_->nb_streams; ++i) {
        AVStream* s = d->format_->streams[i];
        if ((s->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
            d->tags_.coverArt = true;
            CoverPicture& cover = d->tags_.cover;
            if (cover.data.empty() && s->attached_pic.size > 0) {
                cover.data.assign(reinterpret_cast<const char*>(s->attached_pic.data),
                                  static_cast<std::size_t>(s->attached_pic.size));
                cover.codec = static_cast<int>(s->codecpar->codec_id);
                cover.width = s->codecpar->width;
                cover.height = s->codecpar->height;
            }
        }
        if (d->stream_ < 0 && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            d->stream_ = static_cast<int>(i);
        else
            s->discard = AVDISCARD_ALL;
    }
    if (d->stream_ < 0) {
        error = "holds no audio stream";
        return nullptr;
    }
    AVStream* stream = d->format_->streams[d->stream_];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        error = std::string("its audio is coded as ") + avcodec_get_name(stream->codecpar->codec_id) +
                ", which cannot be decoded here";
        return nullptr;
    }
    d->codec_ = avcodec_alloc_context3(codec);
    if (d->codec_ == nullptr || avcodec_parameters_to_context(d->codec_, stream->codecpar) < 0) {
        error = "out of memory";
        return nullptr;
    }
    // Frames whose checksum fails are damage to skip, not audio.
    d->codec_->err_recognition |= AV_EF_CRCCHECK;
    result = avcodec_open2(d->codec_, codec, nullptr);
    if (result < 0) {
        error = std::string("cannot decode its ") + codec->name + " audio (" + FfmpegError(result) + ")";
        return nullptr;
    }
    d->channels_ = d->codec_->ch_layout.nb_channels;
    d->rate_ = d->codec_->sample_rate > 0 ? static_cast<std::uint32_t>(d->codec_->sample_rate) : 0;
    if (d->channels_ <= 0 || d->rate_ == 0) {
        error = "its audio stream has no valid channel count or sample rate";
        return nullptr;
    }
    // The conversion to interleaved floats is made for the first decoded
    // frame, and made again whenever a frame differs from it.
    d->packet_ = av_packet_alloc();
    d->frame_ = av_frame_alloc();
    if (d->packet_ == nullptr || d->frame_ == nullptr) {
        error = "out of memory";
        return nullptr;
    }

    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    d->lossless_ = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0 &&
                   (descriptor->props & AV_CODEC_PROP_LOSSY) == 0;
    const AVSampleFormat packed = av_get_packed_sample_fmt(d->codec_->sample_fmt);
    d->floating_ = packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL || !d->lossless_;
    d->bits_ = d->floating_ ? 0
               : stream->codecpar->bits_per_raw_sample > 0 ? stream->codecpar->bits_per_raw_sample
                                                            : 8 * av_get_bytes_per_sample(d->codec_->sample_fmt);
    const bool pcm = stream->codecpar->codec_id >= AV_CODEC_ID_PCM_S16LE &&
                     stream->codecpar->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        d->frames_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, static_cast<int>(d->rate_)});
    } else if (d->format_->duration != AV_NOPTS_VALUE && d->format_->duration > 0) {
        d->frames_ = av_rescale_q(d->format_->duration, AVRational{1, AV_TIME_BASE},
                                  AVRational{1, static_cast<int>(d->rate_)});
    }
    // A length the container states, not one guessed from the bit rate.
    if (d->frames_ > 0 && d->format_->duration_estimation_method == AVFMT_DURATION_FROM_STREAM)
        d->promised_ = d->frames_;
    if (d->frames_ < 0 && pcm && std::strcmp(d->format_->iformat->name, "wav") == 0) {
        d->frames_ = PromisedWavFrames(d->pipe_.start);
        d->promised_ = d->frames_;
    }
    if (d->frames_ < 0 && std::strcmp(d->format_->iformat->name, "mp3") == 0) {
        d->frames_ = PromisedMp3Frames(d->pipe_.start);
        d->promised_ = d->frames_;
    }
    // PCM lengths are exact; Matroska keeps durations in milliseconds; a
    // lossy codec's stated length may count the padding of its last frames.
    const int frameSize = d->codec_->frame_size > 0 ? d->codec_->frame_size : 2048;
    d->slack_ = pcm ? 0 : d->lossless_ ? d->rate_ / 1000 : 3LL * frameSize + d->rate_ / 1000;
    static const char* const kRawFormats[] = {"mp3", "aac", "ac3", "eac3", "flac", "dts", "truehd", "mlp", "loas"};
    for (const char* name : kRawFormats) d->raw_ = d->raw_ || std::strcmp(d->format_->iformat->name, name) == 0;
    // A file's end can be read again at its end; a FIFO's or a device's not.
    struct stat st {};
    if (source.kind == InputSource::Kind::Path && stat(source.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        d->path_ = source.path;
    d->pipe_.start.clear();
    d->pipe_.start.shrink_to_fit();
    d->codecName_ = codec->name;
    d->description_ = std::string(descriptor != nullptr ? descriptor->long_name : codec->name) + " in " +
                      d->format_->iformat->name;
    CollectTags(d->format_->metadata, d->tags_);
    CollectTags(stream->metadata, d->tags_);
    return d;
}

FfmpegDecoder::~FfmpegDecoder() {
    swr_free(&convert_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    if (io_ != nullptr) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

// Every frame is converted to interleaved floats with the same channels in
// the same order (taken by position: a change of layout only, never a
// remix) at the rate the stream began with. A stream may change its sample
// format or rate midway (chained Ogg files, a broadcast capture): the
// conversion is made again for the new frames, and a new rate is
// resampled to the first. A new channel count cannot be followed (the
// effect needs the same two channels throughout): the stream ends there.
bool FfmpegDecoder::Convert() {
    if (frame_->format != convertFormat_ || frame_->sample_rate != convertRate_ ||
        frame_->ch_layout.nb_channels != convertChannels_) {
        if (!Rebuild() || !stop_.empty()) {
            av_frame_unref(frame_);
            return stop_.empty() ? false : Drain();
        }
    }
    const bool ok = Append(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
    av_frame_unref(frame_);
    return ok;
}

bool FfmpegDecoder::Append(const uint8_t** in, int count) {
    const int room = swr_get_out_samples(convert_, count);
    if (room <= 0) {
        if (room == 0) return true;
        lastError_ = "cannot convert its samples (" + FfmpegError(room) + ")";
        return false;
    }
    const std::size_t at = pending_.size();
    const auto width = static_cast<std::size_t>(channels_);
    pending_.resize(at + static_cast<std::size_t>(room) * width);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + at);
    const int made = swr_convert(convert_, &out, room, in, count);
    if (made < 0) {
        lastError_ = "cannot convert its samples (" + FfmpegError(made) + ")";
        return false;
    }
    pending_.resize(at + static_cast<std::size_t>(made) * width);
    made_ += made;
    return true;
}

bool FfmpegDecoder::Rebuild() {
    const int channels = frame_->ch_layout.nb_channels;
    const int rate = frame_->sample_rate;
    const auto format = static_cast<AVSampleFormat>(frame_->format);
    if (channels != channels_) {
        stop_ = "the stream changes from " + std::to_string(channels_) + " to " + std::to_string(channels) +
                (channels == 1 ? " channel" : " channels") + " after " + Seconds(made_, rate_) +
                " s, which the effect cannot follow";
        return true;
    }
    if (rate <= 0 || av_get_bytes_per_sample(format) <= 0) {
        lastError_ = "a frame after " + Seconds(made_, rate_) + " s has no valid sample rate or sample format";
        return false;
    }
    if (!Drain()) return false;
    swr_free(&convert_);
    const bool resample = static_cast<std::uint32_t>(rate) != rate_;
    for (const bool soxr : {true, false}) {
        if (soxr && !resample) continue;
        int result = swr_alloc_set_opts2(&convert_, &frame_->ch_layout, AV_SAMPLE_FMT_FLT, static_cast<int>(rate_),
                                         &frame_->ch_layout, format, rate, 0, nullptr);
        // libsoxr at its high quality, as the outputs are resampled; the
        // library's own resampler where it was built without it.
        if (result >= 0 && soxr) {
            av_opt_set_int(convert_, "resampler", SWR_ENGINE_SOXR, 0);
            av_opt_set_int(convert_, "precision", 20, 0);
        }
        if (result >= 0) result = swr_init(convert_);
        if (result >= 0) break;
        swr_free(&convert_);
    }
    if (convert_ == nullptr) {
        lastError_ = "cannot convert its samples";
        return false;
    }
    if (convertRate_ != 0 && rate != convertRate_ && notes_.size() < 3)
        notes_.push_back("the stream's rate changes from " + std::to_string(convertRate_) + " Hz to " +
                         std::to_string(rate) + " Hz after " + Seconds(made_, rate_) + " s; resampled to " +
                         std::to_string(rate_) + " Hz");
    convertChannels_ = channels;
    convertFormat_ = format;
    convertRate_ = rate;
    return true;
}

bool FfmpegDecoder::Drain() {
    if (convert_ == nullptr || static_cast<std::uint32_t>(convertRate_) == rate_) return true;
    return Append(nullptr, 0);
}

void FfmpegDecoder::Lose(std::int64_t frames, std::int64_t bytes) {
    if (!inStretch_) {
        ++damage_.stretches;
        if (damage_.firstAt < 0) damage_.firstAt = made_;
        inStretch_ = true;
        stretchFrames_ = 0;
        stretchBytes_ = 0;
    }
    damage_.lostFrames += frames;
    stretchFrames_ += frames;
    lostBytes_ += bytes;
    stretchBytes_ += bytes;
}

void FfmpegDecoder::CheckTimestamp() {
    const std::int64_t pts = frame_->best_effort_timestamp;
    if (firstPts_ == INT64_MIN && pts != AV_NOPTS_VALUE) firstPts_ = pts;
    if (raw_ || pts == AV_NOPTS_VALUE || frame_->sample_rate <= 0) return;
    const AVRational base = format_->streams[stream_]->time_base;
    const AVRational output{1, static_cast<int>(rate_)};
    // Container timestamps are rounded (Matroska's to milliseconds), and
    // priming or padding that a decoder drops moves them by less than a
    // frame: a lost frame leaves a gap of its length, anything less than
    // half of it (or of 2 ms) is none.
    if (nextPts_ != INT64_MIN) {
        const std::int64_t gap = av_rescale_q(pts - nextPts_, base, output);
        const auto frame = av_rescale_q(frame_->nb_samples, AVRational{1, frame_->sample_rate}, output);
        if (gap > std::max<std::int64_t>(rate_ / 500, frame / 2)) Lose(gap, 0);
    }
    // The packet's duration, where it is known: the decoder may drop the
    // first samples of a stream (its priming) from the frame.
    nextPts_ = pts + (frame_->pkt_duration > 0 ? frame_->pkt_duration
                                               : av_rescale_q(frame_->nb_samples, AVRational{1, frame_->sample_rate},
                                                              base));
}

void FfmpegDecoder::CheckEnd() {
    if (std::strcmp(format_->iformat->name, "ogg") != 0) return;
    std::vector<unsigned char> tail;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    if (!path_.empty()) {
        std::ifstream file(path_, std::ios::binary | std::ios::ate);
        const std::streamoff length = file ? static_cast<std::streamoff>(file.tellg()) : 0;
        const std::streamoff from = std::max<std::streamoff>(0, length - static_cast<std::streamoff>(kTailSize));
        tail.resize(static_cast<std::size_t>(length - from));
        file.seekg(from);
        if (!file.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()))) return;
        bytes = tail.data();
        size = tail.size();
    } else if (memory_.data != nullptr) {
        size = std::min(memory_.size, kTailSize);
        bytes = memory_.data + memory_.size - size;
    } else {
        bytes = pipe_.tail.data();
        size = pipe_.tail.size();
    }
    std::int64_t granule = -1;
    endMissing_ = !OggEndsWhole(bytes, size, granule);
    // The last page's position counts the samples of its link from the
    // link's start: at least that many were due (every link when there is
    // one). The demuxer's own length may stop at damage before the end.
    // Counted from the first frame's timestamp, as a capture may begin
    // anywhere in a stream.
    const AVStream* stream = format_->streams[stream_];
    if (granule >= 0 && firstPts_ != INT64_MIN) {
        const std::int64_t due =
            av_rescale_q(granule - firstPts_, stream->time_base, AVRational{1, static_cast<int>(rate_)});
        promised_ = std::max(promised_, due);
    }
}

FfmpegDecoder::Damage FfmpegDecoder::Damaged() const {
    Damage d = damage_;
    // Bytes skipped in a raw stream, at the rate the rest of it came in.
    auto frames = [this](std::int64_t bytes) {
        return goodBytes_ > 0 ? static_cast<std::int64_t>(static_cast<double>(bytes) * static_cast<double>(made_) /
                                                          static_cast<double>(goodBytes_))
                              : 0;
    };
    d.lostFrames += frames(lostBytes_);
    d.atEnd = inStretch_ && ended_;
    d.lastLost = stretchFrames_ + frames(stretchBytes_);
    return d;
}

bool FfmpegDecoder::Refill() {
    pending_.clear();
    pendingAt_ = 0;
    while (!ended_) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            CheckTimestamp();
            // A frame the decoder patched up is damage, though nothing is lost.
            if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) Lose(0, 0);
            else inStretch_ = false;
            if (!Convert()) return false;
            if (!stop_.empty()) {
                ended_ = true;
                break;
            }
            if (!pending_.empty()) return true;
            continue;
        }
        if (received == AVERROR_EOF || (received == AVERROR(EAGAIN) && draining_)) {
            ended_ = true;
            CheckEnd();
            return Drain();
        }
        if (received == AVERROR(ENOMEM)) {
            lastError_ = "cannot decode it (" + FfmpegError(received) + ")";
            return false;
        }
        if (received != AVERROR(EAGAIN)) {
            // A damaged frame: skipped, as players do; the rest plays. With
            // timestamps, the gap it leaves tells what was lost (a packet a
            // decoder refuses at the start of a chained link loses nothing).
            if (raw_) Lose(0, lastSent_);
            continue;
        }
        // The decoder wants more: the next packet of our stream.
        const int read = av_read_frame(format_, packet_);
        if (read < 0) {
            // The end, or a read error that ends the data: the decoder gives
            // out what it still holds.
            if (read != AVERROR_EOF && format_->pb != nullptr && format_->pb->error < 0) {
                lastError_ = "cannot read it (" + FfmpegError(read) + ")";
                return false;
            }
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            if (raw_ && packet_->pos >= 0) {
                if (nextPosition_ >= 0 && packet_->pos > nextPosition_) Lose(0, packet_->pos - nextPosition_);
                nextPosition_ = packet_->pos + packet_->size;
            }
            lastSent_ = packet_->size;
            const int sent = avcodec_send_packet(codec_, packet_);
            if (sent == AVERROR(ENOMEM)) {
                av_packet_unref(packet_);
                lastError_ = "cannot decode it (" + FfmpegError(sent) + ")";
                return false;
            }
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                // A damaged packet is skipped, as players do; the rest plays.
                if (raw_) Lose(0, packet_->size);
            } else if (sent == 0) {
                goodBytes_ += packet_->size;
            }
        }
        av_packet_unref(packet_);
    }
    return true;
}

std::int64_t FfmpegDecoder::Read(float* interleaved, std::int64_t frames) {
    std::int64_t done = 0;
    const auto width = static_cast<std::size_t>(channels_);
    while (done < frames) {
        if (pendingAt_ >= pending_.size()) {
            if (ended_) break;
            if (!Refill()) return -1;
            if (pending_.empty()) break;
        }
        const auto available = static_cast<std::int64_t>((pending_.size() - pendingAt_) / width);
        const std::int64_t n = std::min(available, frames - done);
        std::copy_n(pending_.data() + pendingAt_, static_cast<std::size_t>(n) * width,
                    interleaved + static_cast<std::size_t>(done) * width);
        pendingAt_ += static_cast<std::size_t>(n) * width;
        done += n;
    }
    return done;
}

}  // namespace kestrovan::tool
