#include "tools/audio_io/audio_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace kestrovan::tool {

namespace {

mode_t newFileMode = 0644;

std::string Trimmed(const char* text) {
    std::string out = text != nullptr ? text : "unknown error";
    while (!out.empty() && (out.back() == '.' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A RIFF WAV counts its size in 32 bits. An output that may pass that is
// written as RF64; one whose length is not known before is written as RF64
// that libsndfile turns back into a plain WAV when it stays small.
constexpr std::int64_t kRiffLimit = 0xFFFFFFFFLL - (1LL << 20);

std::string RateReason(const OutputFormat& format) {
    const int subtype = format.sndfile & SF_FORMAT_SUBMASK;
    if (format.sndfile == 0) return "AAC runs at up to 96 kHz";
    if (subtype == SF_FORMAT_OPUS) return "Opus runs only at 8, 12, 16, 24 or 48 kHz";
    if (subtype == SF_FORMAT_MPEG_LAYER_III) return "MP3 runs only at 8 to 48 kHz";
    return "the codec needs it";
}

// libsndfile writes through these, so that the error of a short write
// (a full disk, a quota) is known by its errno, not only as a count.
sf_count_t SinkLength(void* user) {
    const auto* sink = static_cast<FdSink*>(user);
    struct stat st {};
    return fstat(sink->fd, &st) == 0 ? st.st_size - sink->base : 0;
}
sf_count_t SinkSeek(sf_count_t offset, int whence, void* user) {
    const auto* sink = static_cast<FdSink*>(user);
    const off_t at = lseek(sink->fd, whence == SEEK_SET ? offset + sink->base : offset, whence);
    return at < 0 ? -1 : at - sink->base;
}
sf_count_t SinkRead(void* data, sf_count_t count, void* user) {
    auto* sink = static_cast<FdSink*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = read(sink->fd, static_cast<char*>(data) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}
sf_count_t SinkWrite(const void* data, sf_count_t count, void* user) {
    auto* sink = static_cast<FdSink*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n =
            write(sink->fd, static_cast<const char*>(data) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (sink->error == 0) sink->error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}
sf_count_t SinkTell(void* user) {
    const auto* sink = static_cast<FdSink*>(user);
    const off_t at = lseek(sink->fd, 0, SEEK_CUR);
    return at < 0 ? -1 : at - sink->base;
}

// A name for the hidden temporary: ".NAME.kestrovan-" and six letters.
std::string HiddenName(const std::string& target) {
    static thread_local std::mt19937 random{std::random_device{}()};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = FolderOf(target) + "/." + NameOf(target) + ".kestrovan-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

void AudioWriter::RememberCreationMask() {
    const mode_t mask = umask(0);
    umask(mask);
    newFileMode = static_cast<mode_t>(0666 & ~mask);
}

AudioWriter::AudioWriter(const Settings& settings)
    : stage_(settings.format.bits, settings.dither,
             // Outputs without room above full scale hold samples there;
             // float files and the float codecs keep them.
             !settings.format.floating &&
                 (settings.format.bits > 0 || (settings.format.sndfile & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III)) {}

std::string AudioWriter::SystemError(const char* what, int code) const {
    return std::string(what) + " (" + std::strerror(code) + ")";
}

// The file is made where the target will be, so that naming it at the end
// stays on one file system and never copies.
bool AudioWriter::OpenTemporary(std::string& error) {
#ifdef O_TMPFILE
    // Unnamed: nothing to clean up whatever ends the run. It is named at
    // the end through /proc, so it is used only where /proc shows it.
    sink_.fd = open(FolderOf(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, newFileMode);
    if (sink_.fd >= 0) {
        if (access(ProcPath(sink_.fd).c_str(), F_OK) == 0) {
            unnamed_ = true;
            fchmod(sink_.fd, newFileMode);
            return true;
        }
        close(sink_.fd);
        sink_.fd = -1;
    }
#endif
    const std::string pattern = FolderOf(target_) + "/." + NameOf(target_) + ".kestrovan-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    sink_.fd = mkostemp(name.data(), O_CLOEXEC);
    if (sink_.fd < 0) {
        error = SystemError("cannot write in its folder", errno);
        return false;
    }
    temporary_ = name.data();
    fchmod(sink_.fd, newFileMode);
    return true;
}

std::unique_ptr<AudioWriter> AudioWriter::Create(const std::string& target, const Settings& settings,
                                                 std::string& error) {
    std::unique_ptr<AudioWriter> w(new AudioWriter(settings));
    w->target_ = target;
    OutputFormat format = settings.format;

    bool seekable = true;
    struct stat st {};
    if (target == "-") {
        w->sink_.fd = STDOUT_FILENO;
        w->ownsFd_ = false;
        seekable = fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
        const off_t at = seekable ? lseek(STDOUT_FILENO, 0, SEEK_CUR) : -1;
        seekable = at >= 0;
        w->sink_.base = seekable ? at : 0;
    } else if (stat(target.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        // Whoever reads the FIFO (or the device) waits for our bytes there:
        // a file renamed over it would never reach them.
        w->sink_.fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (w->sink_.fd < 0) {
            error = w->SystemError("cannot write to it", errno);
            return nullptr;
        }
        seekable = false;
    } else if (!w->OpenTemporary(error)) {
        return nullptr;
    }

    if (format.rate != settings.inputRate) {
        w->resampler_ = std::make_unique<Resampler>(settings.inputRate, format.rate);
        if (!w->resampler_->Valid()) {
            error = "cannot resample from " + std::to_string(settings.inputRate) + " Hz to " +
                    std::to_string(format.rate) + " Hz (" + w->resampler_->Error() + ")";
            w->Discard();
            return nullptr;
        }
        w->notes_.push_back("resampled from " + std::to_string(settings.inputRate) + " Hz to " +
                            std::to_string(format.rate) + " Hz (" + RateReason(format) + ")");
    }

    const bool bySndfile = seekable && !WrittenByFfmpeg(format);
    std::string muxer, encoder;
    if (!bySndfile && !StreamCodec(format, muxer, encoder)) {
        error = "cannot write " + format.Describe() +
                (seekable ? "" : " to a pipe or device; choose WAV, AIFF, FLAC, Ogg, Opus, MP3 or M4A");
        w->Discard();
        return nullptr;
    }
    // The muxers that hold a cover picture.
    const bool takesCover = !bySndfile && (muxer == "flac" || muxer == "mp3");

    // What of the input's tags the output keeps.
    Metadata tags;
    tags.cover = settings.tags.cover;
    std::vector<std::string> dropped;
    bool replayGain = false;
    for (const auto& [name, value] : settings.tags.tags) {
        if (IsReplayGain(name)) {
            replayGain = true;
            continue;
        }
        if (bySndfile && SndfileStringId(name) == 0) {
            dropped.push_back(name);
            continue;
        }
        tags.Add(name, value);
    }

    if (bySndfile) {
        const int major = format.sndfile & SF_FORMAT_TYPEMASK;
        const int subtype = format.sndfile & SF_FORMAT_SUBMASK;
        if (major == SF_FORMAT_WAV) {
            const std::int64_t bytesPerFrame =
                2 * (format.bits > 0 ? (format.bits + 7) / 8 : subtype == SF_FORMAT_DOUBLE ? 8 : 4);
            if (settings.expectedFrames < 0 || settings.expectedFrames * bytesPerFrame > kRiffLimit)
                format.sndfile = SF_FORMAT_RF64 | subtype;
            else if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE)
                // Float samples in the extensible format chunk, as readers
                // such as sox expect them (RF64 always has it).
                format.sndfile = SF_FORMAT_WAVEX | subtype;
        }
        SF_INFO info{};
        info.samplerate = static_cast<int>(format.rate);
        info.channels = 2;
        info.format = format.sndfile;
        SF_VIRTUAL_IO io{SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
        w->file_ = sf_open_virtual(&io, SFM_WRITE, &info, &w->sink_);
        if (w->file_ == nullptr) {
            error = w->sink_.error != 0
                        ? w->SystemError("cannot write the output", w->sink_.error)
                        : "cannot write " + format.Describe() + " at " + std::to_string(format.rate) + " Hz (" +
                              Trimmed(sf_strerror(nullptr)) + ")";
            w->Discard();
            return nullptr;
        }
        if ((format.sndfile & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && settings.expectedFrames < 0)
            sf_command(w->file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        if (w->stage_.Saturates()) sf_command(w->file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        for (const auto& [name, value] : tags.tags)
            if (sf_set_string(w->file_, SndfileStringId(name), value.c_str()) != 0) dropped.push_back(name);
    } else {
        FfmpegEncoder::Settings codec;
        codec.muxer = muxer;
        codec.encoder = encoder;
        codec.rate = format.rate;
        codec.bits = format.bits;
        codec.bitRate = settings.bitRate;
        codec.cover = takesCover;
        w->encoder_ = FfmpegEncoder::Open(w->sink_, seekable, codec, tags, error);
        if (!w->encoder_) {
            w->Discard();
            return nullptr;
        }
    }
    std::string notKept;
    for (const auto& name : dropped) notKept += (notKept.empty() ? "the tags " : ", ") + name;
    if (!notKept.empty()) notKept += " (the format has no place for them)";
    if (settings.tags.coverArt && !(takesCover && !settings.tags.cover.data.empty()))
        notKept += std::string(notKept.empty() ? "" : "; ") + "the cover art";
    if (replayGain) notKept += std::string(notKept.empty() ? "" : "; ") +
                               "ReplayGain (it gives the input's loudness, not the output's)";
    if (!notKept.empty()) w->notes_.push_back("not kept: " + notKept);
    return w;
}

AudioWriter::~AudioWriter() { Discard(); }

void AudioWriter::Discard() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    encoder_.reset();
    if (sink_.fd >= 0 && ownsFd_) close(sink_.fd);
    sink_.fd = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool AudioWriter::Write(const float* interleaved, std::int64_t frames, std::string& error) {
    if (!resampler_) {
        const auto samples = static_cast<std::size_t>(2 * frames);
        if (floats_.size() < samples) floats_.resize(samples);
        std::copy_n(interleaved, samples, floats_.data());
        return WriteAtOutputRate(floats_.data(), frames, error);
    }
    std::int64_t made = 0;
    resampler_->Process(interleaved, frames, resampled_, made);
    return WriteAtOutputRate(resampled_.data(), made, error);
}

bool AudioWriter::WriteAtOutputRate(float* samples, std::int64_t frames, std::string& error) {
    if (frames <= 0) return true;
    const auto count = static_cast<std::size_t>(2 * frames);
    if (file_ != nullptr) {
        sf_count_t written = 0;
        if (stage_.Bits() > 0) {
            if (integers_.size() < count) integers_.resize(count);
            stage_.ToIntegers(samples, integers_.data(), count);
            written = sf_writef_int(file_, integers_.data(), frames);
        } else {
            stage_.InPlace(samples, count);
            written = sf_writef_float(file_, samples, frames);
        }
        if (written != frames || sink_.error != 0) {
            error = sink_.error != 0 ? SystemError("cannot write the output", sink_.error)
                                     : "cannot write the output (" + Trimmed(sf_strerror(file_)) + ")";
            return false;
        }
        return true;
    }
    stage_.InPlace(samples, count);
    return encoder_->Write(samples, frames, error);
}

bool AudioWriter::Commit(bool replace, const std::atomic<bool>& stop, std::string& error) {
    auto failed = [&](const std::string& why) {
        error = why;
        Discard();
        return false;
    };
    if (resampler_) {
        std::int64_t made = 0;
        resampler_->Process(nullptr, 0, resampled_, made);
        if (!WriteAtOutputRate(resampled_.data(), made, error)) return failed(error);
    }
    if (encoder_ && !encoder_->Finish(error)) return failed(error);
    encoder_.reset();
    if (file_ != nullptr) {
        // Closing writes the header's final sizes: a write that fails here
        // is as fatal as any other.
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (sink_.error != 0) return failed(SystemError("cannot finish the output", sink_.error));
        if (closed != 0) return failed("cannot finish the output (" + Trimmed(sf_error_number(closed)) + ")");
    }
    // What the kernel still holds must reach the disk before the file
    // takes the target's place; a device or a pipe may refuse to sync.
    if (fsync(sink_.fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        return failed(SystemError("cannot finish the output", errno));
    if (temporary_.empty() && !unnamed_) {
        // Written in place: a pipe, a FIFO, a device, standard output.
        const int fd = sink_.fd;
        sink_.fd = -1;
        if (ownsFd_ && close(fd) != 0) return failed(SystemError("cannot finish the output", errno));
        return true;
    }
    if (!temporary_.empty()) {
        const int fd = sink_.fd;
        sink_.fd = -1;
        if (close(fd) != 0) return failed(SystemError("cannot finish the output", errno));
    }
    // The last moment a stop can still leave everything as it was.
    if (stop.load()) {
        interrupted_ = true;
        return failed("interrupted; no output written");
    }
    if (!PutInPlace(replace, error)) return failed(error);
    temporary_.clear();
    if (sink_.fd >= 0) close(sink_.fd);  // the unnamed file, now named
    sink_.fd = -1;
    return true;
}

bool AudioWriter::PutInPlace(bool replace, std::string& error) {
    auto refused = [&](int code) {
        error = code == EEXIST ? "the output appeared meanwhile; use --force to replace it"
                               : SystemError("cannot put the output in place", code);
        return false;
    };
    if (unnamed_) {
        const std::string self = ProcPath(sink_.fd);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST || !replace) return refused(errno);
        // Replacing: a name of its own first, then renamed over the old
        // file, which stays whole until that moment.
        for (int attempt = 0;; ++attempt) {
            temporary_ = HiddenName(target_);
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
            const int code = errno;
            temporary_.clear();
            if (code != EEXIST || attempt == 100) return refused(code);
        }
    }
    int result = 0;
    if (replace) {
        result = rename(temporary_.c_str(), target_.c_str());
    } else {
        result = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // A file system without the no-replace rename: a hard link fails
            // just the same when the target exists.
            result = link(temporary_.c_str(), target_.c_str());
            if (result == 0) unlink(temporary_.c_str());
        }
    }
    if (result != 0) return refused(errno);
    return true;
}

}  // namespace kestrovan::tool
