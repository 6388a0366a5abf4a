#include "tools/audio_io/audio_reader.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/audio_io/ffmpeg_decoder.h"

namespace kestrovan::tool {

namespace {

// libsndfile's messages end with a full stop; ours go on after them.
std::string Trimmed(const char* text) {
    std::string out = text != nullptr ? text : "unknown error";
    while (!out.empty() && (out.back() == '.' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryCursor*>(user)->size); }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* c = static_cast<MemoryCursor*>(user);
    const auto size = static_cast<sf_count_t>(c->size);
    sf_count_t to = offset;
    if (whence == SEEK_CUR) to += static_cast<sf_count_t>(c->at);
    if (whence == SEEK_END) to += size;
    to = std::clamp<sf_count_t>(to, 0, size);
    c->at = static_cast<std::size_t>(to);
    return to;
}

sf_count_t MemoryRead(void* into, sf_count_t count, void* user) {
    auto* c = static_cast<MemoryCursor*>(user);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max<sf_count_t>(count, 0)), c->size - c->at);
    std::memcpy(into, c->data + c->at, n);
    c->at += n;
    return static_cast<sf_count_t>(n);
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<sf_count_t>(static_cast<MemoryCursor*>(user)->at); }

InputEncoding SndfileEncoding(int format) {
    InputEncoding e;
    e.sndfileFormat = format;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        e.bits = 8;
        break;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAC_16:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_DWVW_16:
        e.bits = 16;
        break;
    case SF_FORMAT_ALAC_20:
        e.bits = 20;
        break;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_DWVW_24:
        e.bits = 24;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
        e.bits = 32;
        break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        e.floating = true;
        e.bits = 0;
        break;
    default:  // Vorbis, Opus, MPEG, ADPCM, GSM, companding...
        e.lossy = true;
        e.floating = true;
        e.bits = 0;
        break;
    }
    return e;
}

// The length the header of a file promises. libsndfile shortens a data
// chunk that runs past the end of the file to what is there, and notes both
// sizes in its log ("data : 3528000 (should be 99956)"); the promise is the
// header's size. Streamed files mark an unknown size with 0 or all ones.
std::int64_t PromisedLength(SNDFILE* file, std::int64_t frames) {
    std::vector<char> log(16384);
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.back() = '\0';
    for (const char* line = log.data(); line != nullptr && *line != '\0';) {
        while (*line == ' ') ++line;
        unsigned long long header = 0, present = 0;
        if ((std::strncmp(line, "data :", 6) == 0 || std::strncmp(line, "SSND :", 6) == 0) &&
            std::sscanf(line + 6, " %llu (should be %llu)", &header, &present) == 2) {
            if (header == 0 || header >= 0xFFFFFFF0ULL || present == 0 || header <= present) return frames;
            return std::llround(static_cast<long double>(frames) * header / present);
        }
        line = std::strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return frames;
}

// The rates a header may give: beyond them it is damaged or made up.
constexpr double kLowestRate = 1.0;
constexpr double kHighestRate = 1e6;

std::string RateError(double rate) {
    char text[64];
    std::snprintf(text, sizeof text, "a sample rate of %.10g Hz", rate);
    return std::string("its header gives ") + (std::isnan(rate) ? "no sample rate (not a number)" : text) +
           "; a rate from 1 Hz to 1 MHz is needed";
}

// Up to Count bytes from the start of a file or memory input.
std::vector<unsigned char> FirstBytes(const InputSource& source, std::size_t count) {
    std::vector<unsigned char> bytes(count);
    if (source.kind == InputSource::Kind::Memory) {
        bytes.assign(source.data, source.data + std::min(count, source.size));
        return bytes;
    }
    std::ifstream file(source.path, std::ios::binary);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

// The start of a FLAC, Ogg or MPEG stream (an ID3 tag or a frame's sync
// word), which FFmpeg decodes.
bool LooksCompressed(const std::vector<unsigned char>& b) {
    if (b.size() >= 4 && (std::memcmp(b.data(), "fLaC", 4) == 0 || std::memcmp(b.data(), "OggS", 4) == 0)) return true;
    if (b.size() >= 3 && std::memcmp(b.data(), "ID3", 3) == 0) return true;
    return b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

// The sample rate an AIFF file's COMM chunk gives, an 80-bit float, as the
// header has it; NaN where there is none.
double AiffHeaderRate(const InputSource& source) {
    std::vector<unsigned char> b = FirstBytes(source, 1 << 16);
    auto big = [&b](std::size_t at) {
        return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
    };
    for (std::size_t at = 12; at + 26 <= b.size();) {
        const std::uint32_t size = big(at + 4);
        if (std::memcmp(b.data() + at, "COMM", 4) == 0) {
            const unsigned char* x = b.data() + at + 16;
            const int exponent = (x[0] & 0x7F) << 8 | x[1];
            std::uint64_t mantissa = 0;
            for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | x[i];
            if (exponent == 0x7FFF) return mantissa << 1 == 0 ? HUGE_VAL : NAN;
            const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
            return (x[0] & 0x80) != 0 ? -value : value;
        }
        at += 8 + static_cast<std::size_t>(size) + (size & 1u);
    }
    return NAN;
}

InputEncoding FfmpegEncoding(const FfmpegDecoder& decoder) {
    InputEncoding e;
    e.lossy = !decoder.Lossless();
    e.floating = decoder.Floating();
    e.bits = decoder.Bits();
    return e;
}

// The libsndfile format a FLAC, Ogg or MPEG stream that FFmpeg decodes
// would have had, so that the output's format is chosen as when libsndfile
// read it; FFmpeg's own account for anything else.
InputEncoding CompressedEncoding(const FfmpegDecoder& decoder) {
    const std::string& codec = decoder.Codec();
    int format = 0;
    if (codec == "mp3") format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    else if (codec == "mp2") format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_II;
    else if (codec == "mp1") format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_I;
    else if (codec == "vorbis") format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    else if (codec == "opus") format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    else if (codec == "flac" && decoder.Bits() == 8) format = SF_FORMAT_FLAC | SF_FORMAT_PCM_S8;
    else if (codec == "flac" && decoder.Bits() == 16) format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    else if (codec == "flac" && decoder.Bits() == 24) format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    return format != 0 ? SndfileEncoding(format) : FfmpegEncoding(decoder);
}

std::string Seconds(std::int64_t frames, std::uint32_t rate, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, rate > 0 ? static_cast<double>(frames) / rate : 0.0);
    return text;
}

}  // namespace

std::unique_ptr<AudioReader> AudioReader::Open(const InputSource& source, const ChannelPair& pick,
                                               std::string& error) {
    std::unique_ptr<AudioReader> r(new AudioReader());
    r->pick_ = pick;
    switch (source.kind) {
    case InputSource::Kind::Path: {
        struct stat st {};
        if (stat(source.path.c_str(), &st) != 0) {
            error = errno == ENOENT ? "no such file" : std::string("cannot read it: ") + std::strerror(errno);
            return nullptr;
        }
        if (S_ISDIR(st.st_mode)) {
            error = "is a folder, not an audio file";
            return nullptr;
        }
        if (S_ISREG(st.st_mode) && st.st_size == 0) {
            error = "the file is empty";
            return nullptr;
        }
        if (access(source.path.c_str(), R_OK) != 0) {
            error = std::string("cannot read it: ") + std::strerror(errno);
            return nullptr;
        }
        break;
    }
    case InputSource::Kind::Memory:
        if (source.size == 0) {
            error = "the input is empty";
            return nullptr;
        }
        break;
    case InputSource::Kind::StandardInput:
        break;
    }

    // A pipe can be read only once, and a format that libsndfile does not
    // know would be lost after its attempt: FFmpeg reads pipes. So it does a
    // FIFO or a device given by name.
    struct stat st {};
    const bool again = source.kind == InputSource::Kind::Memory ||
                       (source.kind == InputSource::Kind::Path && stat(source.path.c_str(), &st) == 0 &&
                        S_ISREG(st.st_mode));
    const std::vector<unsigned char> head = again ? FirstBytes(source, 4) : std::vector<unsigned char>{};
    std::string sndfileReason;
    std::string ffmpegReason;
    SF_INFO info{};
    auto openSndfile = [&] {
        if (source.kind == InputSource::Kind::Path) {
            r->file_ = sf_open(source.path.c_str(), SFM_READ, &info);
        } else {
            r->memory_ = {source.data, source.size, 0};
            SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
            r->file_ = sf_open_virtual(&io, SFM_READ, &info, &r->memory_);
        }
        if (r->file_ == nullptr) sndfileReason = Trimmed(sf_strerror(nullptr));
    };
    // libsndfile stops at the first damaged frame of a compressed stream,
    // reads only the first link of a chained Ogg file, and its MPEG decoder
    // writes notes of its own to standard error; FFmpeg skips damage and
    // resyncs, as players do, and reads every link. FLAC, Ogg and MPEG
    // streams are decoded by FFmpeg, found by their first bytes, or else by
    // libsndfile's account of the format.
    if (again && LooksCompressed(head)) {
        r->decoder_ = FfmpegDecoder::Open(source, ffmpegReason);
        if (r->decoder_) r->encoding_ = CompressedEncoding(*r->decoder_);
    }
    // An Ogg stream FFmpeg cannot read is not tried again: libsndfile reads
    // no more of them, and leaks the Vorbis state of a damaged one.
    const bool ogg = head.size() >= 4 && std::memcmp(head.data(), "OggS", 4) == 0;
    if (again && !r->decoder_ && !ogg) openSndfile();
    if (r->file_ != nullptr) {
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG) {
            std::string ignored;
            if ((r->decoder_ = FfmpegDecoder::Open(source, ignored)) != nullptr) {
                r->encoding_ = SndfileEncoding(info.format);
                sf_close(r->file_);
                r->file_ = nullptr;
            }
        }
    }
    if (r->file_ != nullptr) {
        r->channels_ = info.channels;
        r->rate_ = info.samplerate > 0 ? static_cast<std::uint32_t>(info.samplerate) : 0;
        r->frames_ = info.frames >= 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
        r->promised_ = r->frames_ >= 0 ? PromisedLength(r->file_, r->frames_) : -1;
        r->encoding_ = SndfileEncoding(info.format);
        for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
            const char* text = sf_get_string(r->file_, id);
            const char* name = SndfileStringName(id);
            if (text != nullptr && name != nullptr) r->tags_.Add(name, text);
        }
        // libsndfile reads a rate of 0 as 1 Hz and holds a huge or NaN one
        // at 2^26 Hz: the header's own value is the one to judge.
        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF) {
            const double rate = AiffHeaderRate(source);
            if (!(rate >= kLowestRate && rate <= kHighestRate)) {
                error = RateError(rate);
                return nullptr;
            }
        }
    } else {
        if (!r->decoder_ && ffmpegReason.empty()) {
            r->decoder_ = FfmpegDecoder::Open(source, ffmpegReason);
            if (r->decoder_) r->encoding_ = FfmpegEncoding(*r->decoder_);
        }
        if (!r->decoder_) {
            // FFmpeg's reason where libsndfile had no say or FFmpeg knew the
            // container; libsndfile's where neither knew the file.
            error = sndfileReason.empty() || !FfmpegDecoder::Unknown(ffmpegReason)
                        ? ffmpegReason
                        : "not an audio file that can be read (" + sndfileReason + ")";
            return nullptr;
        }
        r->channels_ = r->decoder_->Channels();
        r->rate_ = r->decoder_->SampleRate();
        r->frames_ = r->decoder_->Frames();
        r->promised_ = r->decoder_->PromisedFrames();
        r->tags_ = r->decoder_->Tags();
    }
    if (r->rate_ < kLowestRate || r->rate_ > kHighestRate) {
        error = RateError(r->rate_);
        return nullptr;
    }

    const int channels = r->channels_;
    if (pick.Given()) {
        const int highest = std::max(pick.left, pick.right);
        if (highest > channels) {
            error = "--channels " + std::to_string(pick.left) + "," + std::to_string(pick.right) +
                    ": this file has only " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
            return nullptr;
        }
    } else if (channels != 2) {
        error = "the effect needs a stereo recording; this file has " + std::to_string(channels) +
                (channels == 1 ? " channel (mono)" : " channels; pick two with --channels L,R (such as --channels 1,2)");
        return nullptr;
    }
    if (r->frames_ == 0) {
        error = "the file holds no audio";
        return nullptr;
    }
    return r;
}

AudioReader::~AudioReader() {
    if (file_ != nullptr) sf_close(file_);
}

std::int64_t AudioReader::ReadAll(float* interleaved, std::int64_t frames) {
    if (decoder_) {
        const std::int64_t got = decoder_->Read(interleaved, frames);
        if (got < 0) lastError_ = decoder_->LastError();
        else delivered_ += got;
        return got;
    }
    std::int64_t done = 0;
    while (done < frames) {
        const sf_count_t got = sf_readf_float(file_, interleaved + channels_ * done, frames - done);
        if (got <= 0) break;
        done += got;
    }
    if (done < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
        lastError_ = Trimmed(sf_strerror(file_));
        // A file whose data stops early reads as far as it goes: the short
        // count tells the caller, and what was read is kept.
        if (done == 0 && delivered_ == 0) return -1;
    }
    delivered_ += done;
    return done;
}

std::int64_t AudioReader::Read(float* interleaved, std::int64_t frames) {
    if (!pick_.Given() && channels_ == 2) return ReadAll(interleaved, frames);
    const auto width = static_cast<std::size_t>(channels_);
    if (wide_.size() < static_cast<std::size_t>(frames) * width) wide_.resize(static_cast<std::size_t>(frames) * width);
    const std::int64_t got = ReadAll(wide_.data(), frames);
    if (got < 0) return got;
    const std::size_t left = static_cast<std::size_t>(pick_.Given() ? pick_.left - 1 : 0);
    const std::size_t right = static_cast<std::size_t>(pick_.Given() ? pick_.right - 1 : 1);
    for (std::int64_t i = 0; i < got; ++i) {
        const float* frame = wide_.data() + static_cast<std::size_t>(i) * width;
        interleaved[2 * i] = frame[left];
        interleaved[2 * i + 1] = frame[right];
    }
    return got;
}

std::string AudioReader::LastError() const { return lastError_; }

std::vector<std::string> AudioReader::Losses() const {
    if (decoder_ && !decoder_->Stop().empty()) return {decoder_->Stop() + "; written as far as it goes"};
    const FfmpegDecoder::Damage damage = decoder_ ? decoder_->Damaged() : FfmpegDecoder::Damage{};
    const std::int64_t slack = decoder_ ? decoder_->Slack() : 0;
    const bool endMissing = decoder_ && decoder_->EndMissing();
    // An Ogg stream's length is known once its end has been read.
    const std::int64_t promised = decoder_ ? decoder_->PromisedFrames() : promised_;
    // A file cut short usually ends in a broken frame: that stretch is the
    // cut, not damage, where the cut is known.
    const std::int64_t middle = damage.lostFrames - (damage.atEnd ? damage.lastLost : 0);
    const bool cut = endMissing || (promised >= 0 && promised - delivered_ - middle > slack);
    const int stretches = damage.stretches - (damage.atEnd && cut ? 1 : 0);
    std::vector<std::string> losses;
    if (stretches > 0) {
        // Where the stated length measures what damage took, it is the
        // better measure.
        const std::int64_t lost = promised >= 0 && !cut ? std::max<std::int64_t>(promised - delivered_, 0)
                                  : damage.atEnd && cut ? middle
                                                        : damage.lostFrames;
        const std::string amount = lost >= rate_ / 100 ? "about " + Seconds(lost, rate_, "%.2f") + " s lost"
                                                       : "less than 0.01 s lost";
        losses.push_back("damaged data " +
                         (stretches == 1 ? "after " + Seconds(damage.firstAt, rate_, "%.2f") + " s"
                                         : "in " + std::to_string(stretches) + " places from " +
                                               Seconds(damage.firstAt, rate_, "%.2f") + " s on") +
                         " skipped (" + amount + "); the rest was written");
    }
    if (endMissing)
        losses.push_back("data ends after " + Seconds(delivered_, rate_, "%.2f") +
                         " s, before the end its Ogg stream marks; written as far as it goes");
    else if (cut)
        losses.push_back("data ends after " + Seconds(delivered_, rate_, "%.2f") + " s of the " +
                         Seconds(promised, rate_, "%.1f") + " s the header gives; written as far as it goes");
    return losses;
}

std::vector<std::string> AudioReader::Notes() const {
    return decoder_ ? decoder_->Notes() : std::vector<std::string>{};
}

}  // namespace kestrovan::tool
