/*
 * Opens an input and hands it out as interleaved stereo floats, through libsndfile where it can
 * and through FFmpeg for everything else. Open leaves either file_ or decoder_ set in the reader
 * it returns, and ReadAll, Losses and Notes choose by decoder_. Read gets whole frames from
 * ReadAll and takes the two wanted channels out of them. ReadAll also adds up delivered_, which
 * Losses compares with the promised length, so Losses has a meaning only once the input has been
 * read to its end.
 */
#include "tools/audio_reader.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/ffmpeg_decoder.h"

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
    // Keeps the position within 0 and size. MemoryRead depends on this: its size - at is unsigned
    // and would wrap to a huge count if at were past the end.
    to = std::clamp<sf_count_t>(to, 0, size);
    c->at = static_cast<std::size_t>(to);
    return to;
}

sf_count_t MemoryRead(void* into, sf_count_t count, void* user) {
    auto* c = static_cast<MemoryCursor*>(user);
    // A negative count reads nothing, and near the end only the rest is given: of 100 bytes, at
    // 90, a request for 20 gets 10 and the next one 0, which libsndfile takes as the end.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max<sf_count_t>(count, 0)), c->size - c->at);
    std::memcpy(into, c->data + c->at, n);
    c->at += n;
    return static_cast<sf_count_t>(n);
}

// Fills the write entry of the callback table; the input is opened with SFM_READ.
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
    // These have no integer width of their own once decoded, so bits is 0 and floating is set
    // along with lossy. Code that looks at both has to ask for lossy first.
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
    // A log that fills the buffer might come without a terminator, and the string functions below
    // need one.
    log.back() = '\0';
    for (const char* line = log.data(); line != nullptr && *line != '\0';) {
        while (*line == ' ') ++line;
        unsigned long long header = 0, present = 0;
        // Matches when both numbers are there. A data line without "should be" tells of no
        // shortening, and the search goes on.
        if ((std::strncmp(line, "data :", 6) == 0 || std::strncmp(line, "SSND :", 6) == 0) &&
            std::sscanf(line + 6, " %llu (should be %llu)", &header, &present) == 2) {
            // A present size of 0 would also divide by zero below, and a header that promises no
            // more than is there leaves nothing to correct.
            if (header == 0 || header >= 0xFFFFFFF0ULL || present == 0 || header <= present) return frames;
            // Scales frames by the ratio of the byte sizes, so the frame width need not be known:
            // with 16-bit stereo and the sizes above, 24989 frames * 3528000 / 99956 gives 882000.
            return std::llround(static_cast<long double>(frames) * header / present);
        }
        line = std::strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return frames;
}

std::string Seconds(std::int64_t frames, std::uint32_t rate, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, rate > 0 ? static_cast<double>(frames) / rate : 0.0);
    return text;
}

}  // namespace

std::unique_ptr<AudioReader> AudioReader::Open(const InputSource& source, const ChannelPair& pick,
                                               std::string& error) {
    // Owned from the start, so that an early return below also closes a file already opened,
    // through the destructor.
    std::unique_ptr<AudioReader> r(new AudioReader());
    r->pick_ = pick;
    std::string sndfileReason;
    SF_INFO info{};
    switch (source.kind) {
    case InputSource::Kind::Path: {
        struct stat st {};
        // Asked before any library tries the path, so that a missing file, a folder or an empty
        // file is named as such and not as an unknown format.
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
        // A failure to open for lack of permission would otherwise come out as a complaint about
        // the format.
        if (access(source.path.c_str(), R_OK) != 0) {
            error = std::string("cannot read it: ") + std::strerror(errno);
            return nullptr;
        }
        // A FIFO or a device could be read only once: FFmpeg reads it.
        if (S_ISREG(st.st_mode)) r->file_ = sf_open(source.path.c_str(), SFM_READ, &info);
        break;
    }
    case InputSource::Kind::Memory: {
        if (source.size == 0) {
            error = "the input is empty";
            return nullptr;
        }
        // The cursor is a member because libsndfile keeps the pointer to it for every later read;
        // a local one would be gone when Open returns.
        r->memory_ = {source.data, source.size, 0};
        SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
        r->file_ = sf_open_virtual(&io, SFM_READ, &info, &r->memory_);
        break;
    }
    case InputSource::Kind::StandardInput:
        // A pipe can be read only once, and a format that libsndfile does
        // not know would be lost after its attempt: FFmpeg reads pipes.
        break;
    }
    if (r->file_ != nullptr) {
        r->channels_ = info.channels;
        r->rate_ = info.samplerate > 0 ? static_cast<std::uint32_t>(info.samplerate) : 0;
        // SF_COUNT_MAX is libsndfile's mark for a length it cannot tell. Both that and a negative
        // count become -1, for unknown.
        r->frames_ = info.frames >= 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
        // With -1 there is no promise, and Losses then has nothing to miss.
        r->promised_ = r->frames_ >= 0 ? PromisedLength(r->file_, r->frames_) : -1;
        r->encoding_ = SndfileEncoding(info.format);
        for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
            const char* text = sf_get_string(r->file_, id);
            const char* name = SndfileStringName(id);
            if (text != nullptr && name != nullptr) r->tags_.Add(name, text);
        }
        // libsndfile shows only its own slots of a FLAC or Ogg file's tags:
        // FFmpeg tells the rest (ReplayGain, custom tags, pictures), so that
        // what cannot be kept can be said.
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (source.kind == InputSource::Kind::Path && (major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG ||
                                                       major == SF_FORMAT_MPEG)) {
            std::string ignored;
            // A second, independent opening of the same file for its tags alone; it is closed
            // again at the end of this block. If it fails, the audio is still readable, so the
            // reason is dropped. Add keeps the first value of a name, so libsndfile's tags stay
            // and the probe fills the gaps.
            if (auto probe = FfmpegDecoder::Open(source, ignored)) {
                for (const auto& [name, value] : probe->Tags().tags) r->tags_.Add(name, value);
                r->tags_.coverArt = probe->Tags().coverArt;
                r->tags_.cover = probe->Tags().cover;
            }
        }
    } else {
        // With a null handle this gives the reason of the last failed open, so it is fetched
        // before anything else can change it.
        sndfileReason = Trimmed(sf_strerror(nullptr));
        std::string reason;
        r->decoder_ = FfmpegDecoder::Open(source, reason);
        if (!r->decoder_) {
            // Standard input was not offered to libsndfile, so FFmpeg's reason is the one that
            // applies there.
            error = "not an audio file that can be read (" +
                    (source.kind == InputSource::Kind::StandardInput ? reason : sndfileReason) + ")";
            return nullptr;
        }
        r->channels_ = r->decoder_->Channels();
        r->rate_ = r->decoder_->SampleRate();
        r->frames_ = r->decoder_->Frames();
        // An estimated length is no promise: comparing against it could report missing audio in a
        // complete file.
        r->promised_ = r->decoder_->LengthIsExact() ? r->frames_ : -1;
        r->encoding_.lossy = !r->decoder_->Lossless();
        r->encoding_.floating = r->decoder_->Floating();
        r->encoding_.bits = r->decoder_->Bits();
        r->tags_ = r->decoder_->Tags();
    }

    const int channels = r->channels_;
    if (pick.Given()) {
        // Channels are numbered from 1, so the higher of the two decides: 1,2 on a mono file fails
        // as 2 > 1.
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
    // Refuses a length known to be 0; an unknown one (-1) passes and shows itself while reading.
    if (r->frames_ == 0) {
        error = "the file holds no audio";
        return nullptr;
    }
    if (r->rate_ == 0) {
        error = "the file has no valid sample rate";
        return nullptr;
    }
    return r;
}

AudioReader::~AudioReader() {
    if (file_ != nullptr) sf_close(file_);
}

// Reads up to Frames frames with all the channels of the input, so the buffer needs channels_ *
// frames floats. A short count means the end or an error part of the way, and a negative one a
// failure.
std::int64_t AudioReader::ReadAll(float* interleaved, std::int64_t frames) {
    if (decoder_) {
        const std::int64_t got = decoder_->Read(interleaved, frames);
        if (got < 0) lastError_ = decoder_->LastError();
        else delivered_ += got;
        return got;
    }
    std::int64_t done = 0;
    while (done < frames) {
        // The offset counts floats while done counts frames, hence the factor channels_.
        const sf_count_t got = sf_readf_float(file_, interleaved + channels_ * done, frames - done);
        if (got <= 0) break;
        done += got;
    }
    // Tells a plain end from a failure. If 300 of 500 frames arrive before an error, 300 is
    // returned and lastError_ holds the reason; -1 is kept for a file that gave nothing at all. A
    // later call that reads nothing more returns 0.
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
    // Plain stereo goes straight into the caller's buffer, without the detour through wide_.
    if (!pick_.Given() && channels_ == 2) return ReadAll(interleaved, frames);
    const auto width = static_cast<std::size_t>(channels_);
    // The buffer grows to the largest request and is kept, so that steady reading does not
    // allocate each time.
    if (wide_.size() < static_cast<std::size_t>(frames) * width) wide_.resize(static_cast<std::size_t>(frames) * width);
    const std::int64_t got = ReadAll(wide_.data(), frames);
    if (got < 0) return got;
    // From channel numbers to indices within a frame: --channels 3,4 of a six-channel file takes
    // frame[2] and frame[3].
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
    std::vector<std::string> losses;
    // The decoder's own reason for stopping is preferred to the comparison of lengths. Otherwise a
    // file with 24989 of 882000 frames at 44100 Hz reports "data ends after 0.57 s of the 20.0 s
    // the header gives".
    if (decoder_ && !decoder_->Stop().empty()) losses.push_back(decoder_->Stop());
    else if (promised_ > delivered_)
        losses.push_back("data ends after " + Seconds(delivered_, rate_, "%.2f") + " s of the " +
                         Seconds(promised_, rate_, "%.1f") + " s the header gives");
    return losses;
}

std::vector<std::string> AudioReader::Notes() const {
    return decoder_ ? decoder_->Notes() : std::vector<std::string>{};
}

}  // namespace kestrovan::tool
