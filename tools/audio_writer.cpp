/*
 * Carries interleaved stereo floats to an output and makes it visible under its final name only at
 * the end. Create chooses a descriptor, then a resampler if the rates differ, then one of two
 * writers: libsndfile or FfmpegEncoder. Write sends samples through the resampler, stage_ and that
 * writer in turn. Commit drains the same chain, closes it and renames the temporary file, so it
 * must be the last call. Discard releases whatever is still open and also runs from the
 * destructor, so a writer dropped before Commit leaves no temporary file behind.
 */
#include "tools/audio_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/ffmpeg_encoder.h"

namespace kestrovan::tool {

namespace {

// mkostemp creates files with mode 0600, so Create applies this mode afterwards; 0644 holds until
// RememberCreationMask replaces it.
mode_t newFileMode = 0644;

// Strips trailing full stops, newlines and spaces so that the text can stand inside parentheses; a
// null pointer gives "unknown error".
std::string Trimmed(const char* text) {
    std::string out = text != nullptr ? text : "unknown error";
    while (!out.empty() && (out.back() == '.' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The result can be joined to a name with a slash: "a/b.wav" gives "a" and "b.wav" gives ".". The
// root needs its own case, since the part before the slash in "/b.wav" is empty.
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

}  // namespace

// The mask can be read only by setting it, so it is zero for a moment and then restored; a file
// made by another thread in between would get too wide a mode. With mask 022 the result is 0666 &
// ~022 = 0644.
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

std::unique_ptr<AudioWriter> AudioWriter::Create(const std::string& target, const Settings& settings,
                                                 std::string& error) {
    std::unique_ptr<AudioWriter> w(new AudioWriter(settings));
    w->target_ = target;
    OutputFormat format = settings.format;

    bool seekable = true;
    struct stat st {};
    if (target == "-") {
        w->fd_ = STDOUT_FILENO;
        w->ownsFd_ = false;
        // A redirection such as "> out.wav" is a regular file whose header can be completed at the
        // end; a pipe fails lseek, and a device fails the S_ISREG test.
        seekable = lseek(STDOUT_FILENO, 0, SEEK_CUR) >= 0 && fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
    } else if (stat(target.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        // Whoever reads the FIFO (or the device) waits for our bytes there:
        // a file renamed over it would never reach them.
        w->fd_ = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (w->fd_ < 0) {
            error = std::string("cannot write to it: ") + std::strerror(errno);
            return nullptr;
        }
        seekable = false;
    } else {
        // A hidden name in the target's own folder, so that the final
        // rename stays on one file system and never copies.
        std::string pattern = FolderOf(target) + "/." + NameOf(target) + ".kestrovan-XXXXXX";
        // mkostemp replaces the six X characters in place, so it needs a writable, null-terminated
        // copy; afterwards that buffer holds the real name.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        w->fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (w->fd_ < 0) {
            error = std::string("cannot write in its folder: ") + std::strerror(errno);
            return nullptr;
        }
        w->temporary_ = name.data();
        fchmod(w->fd_, newFileMode);
    }

    if (format.rate != settings.inputRate) {
        w->resampler_ = std::make_unique<Resampler>(settings.inputRate, format.rate);
        // By now the temporary file may exist, so this and the later failures call Discard before
        // returning null.
        if (!w->resampler_->Valid()) {
            error = "cannot resample from " + std::to_string(settings.inputRate) + " Hz to " +
                    std::to_string(format.rate) + " Hz (" + w->resampler_->Error() + ")";
            w->Discard();
            return nullptr;
        }
        w->notes_.push_back("resampled from " + std::to_string(settings.inputRate) + " Hz to " +
                            std::to_string(format.rate) + " Hz (" + RateReason(format) + ")");
    }

    // What of the input's tags the output keeps.
    Metadata tags;
    std::vector<std::string> dropped;
    bool replayGain = false;
    for (const auto& [name, value] : settings.tags.tags) {
        // ReplayGain is tested first so that it goes to neither tags nor dropped; it gets its own
        // wording in the note.
        if (IsReplayGain(name)) {
            replayGain = true;
            continue;
        }
        // The same condition picks the libsndfile branch below, so tags are filtered by
        // libsndfile's string ids only when it does the writing; the FFmpeg branch receives the
        // others unfiltered.
        if (format.sndfile != 0 && seekable && SndfileStringId(name) == 0) {
            dropped.push_back(name);
            continue;
        }
        tags.Add(name, value);
    }

    const int major = format.sndfile & SF_FORMAT_TYPEMASK;
    if (format.sndfile != 0 && seekable) {
        if (major == SF_FORMAT_WAV) {
            const int subtype = format.sndfile & SF_FORMAT_SUBMASK;
            // Bytes for two channels, with the bits rounded up to whole bytes: 24 bits give 2 * 3
            // = 6, and 16 bits give 4, which reaches the limit after about 1.07 billion frames, or
            // 6.7 hours at 44.1 kHz.
            const std::int64_t bytesPerFrame =
                2 * (format.bits > 0 ? (format.bits + 7) / 8 : subtype == SF_FORMAT_DOUBLE ? 8 : 4);
            if (settings.expectedFrames < 0 || settings.expectedFrames * bytesPerFrame > kRiffLimit)
                format.sndfile = SF_FORMAT_RF64 | (format.sndfile & SF_FORMAT_SUBMASK);
        }
        SF_INFO info{};
        info.samplerate = static_cast<int>(format.rate);
        info.channels = 2;
        info.format = format.sndfile;
        // SF_FALSE leaves the descriptor open after sf_close, because Commit still has to fsync
        // and close it itself.
        w->file_ = sf_open_fd(w->fd_, SFM_WRITE, &info, SF_FALSE);
        if (w->file_ == nullptr) {
            error = "cannot write " + format.Describe() + " at " + std::to_string(format.rate) + " Hz (" +
                    Trimmed(sf_strerror(nullptr)) + ")";
            w->Discard();
            return nullptr;
        }
        if ((format.sndfile & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && settings.expectedFrames < 0)
            sf_command(w->file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        // Makes libsndfile clip values beyond full scale when it converts floats to integers,
        // where they could otherwise wrap round.
        if (w->stage_.Saturates()) sf_command(w->file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        for (const auto& [name, value] : tags.tags)
            if (sf_set_string(w->file_, SndfileStringId(name), value.c_str()) != 0) dropped.push_back(name);
    } else {
        std::string muxer, encoder;
        // Reached when libsndfile has no format for the output or the descriptor cannot seek;
        // error names the pipe only in the second case.
        if (!StreamCodec(format, muxer, encoder)) {
            error = "cannot write " + format.Describe() +
                    (seekable ? "" : " to a pipe or device; choose WAV, AIFF, FLAC, Ogg, Opus, MP3 or M4A");
            w->Discard();
            return nullptr;
        }
        w->encoder_ = FfmpegEncoder::Open(w->fd_, seekable, muxer, encoder, format.rate, format.bits, tags, error);
        if (!w->encoder_) {
            w->Discard();
            return nullptr;
        }
    }
    // The parts are joined with "; " only when something precedes them, so a lost cover alone
    // reads "not kept: the cover art".
    std::string notKept;
    for (const auto& name : dropped) notKept += (notKept.empty() ? "the tags " : ", ") + name;
    if (!notKept.empty()) notKept += " (the format has no place for them)";
    if (settings.tags.coverArt) notKept += std::string(notKept.empty() ? "" : "; ") + "the cover art";
    if (replayGain) notKept += std::string(notKept.empty() ? "" : "; ") +
                               "ReplayGain (it gives the input's loudness, not the output's)";
    if (!notKept.empty()) w->notes_.push_back("not kept: " + notKept);
    return w;
}

AudioWriter::~AudioWriter() { Discard(); }

// The order matters: closing libsndfile or the encoder may still use the descriptor, so fd_ is
// closed after them and the file unlinked last. Every member is reset, which makes a second call
// harmless, and standard output is left open.
void AudioWriter::Discard() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    encoder_.reset();
    if (fd_ >= 0 && ownsFd_) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool AudioWriter::Write(const float* interleaved, std::int64_t frames, std::string& error) {
    if (!resampler_) {
        // The samples are copied because stage_ changes them in place and the caller's buffer is
        // const.
        const auto samples = static_cast<std::size_t>(2 * frames);
        if (floats_.size() < samples) floats_.resize(samples);
        std::copy_n(interleaved, samples, floats_.data());
        return WriteAtOutputRate(floats_.data(), frames, error);
    }
    std::int64_t made = 0;
    resampler_->Process(interleaved, frames, resampled_, made);
    // The resampler may hold frames back, so made can differ from frames and can be 0, which
    // WriteAtOutputRate accepts as success.
    return WriteAtOutputRate(resampled_.data(), made, error);
}

// Both paths of Write and the final drain in Commit meet here, so stage_ sees each sample once, at
// the output's rate. The integer buffer only grows, and count, not its size, says how much of it
// is valid.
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
        if (written != frames) {
            error = "cannot write the output (" + Trimmed(sf_strerror(file_)) + ")";
            return false;
        }
        return true;
    }
    stage_.InPlace(samples, count);
    return encoder_->Write(samples, frames, error);
}

bool AudioWriter::Commit(bool replace, std::string& error) {
    if (resampler_) {
        std::int64_t made = 0;
        // A null input of 0 frames asks the resampler for the frames it still holds; without this
        // the end of the recording would be missing.
        resampler_->Process(nullptr, 0, resampled_, made);
        if (!WriteAtOutputRate(resampled_.data(), made, error)) {
            Discard();
            return false;
        }
    }
    if (encoder_ && !encoder_->Finish(error)) {
        Discard();
        return false;
    }
    encoder_.reset();
    if (file_ != nullptr) {
        // Closing can itself fail, for example while completing the header on a full disk, so its
        // result is checked. file_ is cleared first to keep Discard from closing it twice.
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0) {
            error = "cannot finish the output (" + Trimmed(sf_error_number(closed)) + ")";
            Discard();
            return false;
        }
    }
    if (temporary_.empty()) {
        // Written in place: a pipe, a FIFO, a device.
        if (ownsFd_ && close(fd_) != 0) {
            fd_ = -1;
            error = std::string("cannot finish the output (") + std::strerror(errno) + ")";
            return false;
        }
        fd_ = -1;
        return true;
    }
    // The data is forced to disk before the rename, so that a crash cannot leave the final name on
    // a file whose contents never arrived.
    if (fsync(fd_) != 0 || close(fd_) != 0) {
        fd_ = -1;
        error = std::string("cannot finish the output (") + std::strerror(errno) + ")";
        Discard();
        return false;
    }
    fd_ = -1;
    int result = 0;
    if (replace) {
        result = rename(temporary_.c_str(), target_.c_str());
    } else {
        // The existence test and the rename are one step in the kernel; a separate check before a
        // plain rename could overwrite a target created in between.
        result = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // A file system without the no-replace rename: a hard link fails
            // just the same when the target exists.
            result = link(temporary_.c_str(), target_.c_str());
            if (result == 0) unlink(temporary_.c_str());
        }
    }
    if (result != 0) {
        error = errno == EEXIST ? "the output appeared meanwhile; use --force to replace it"
                                : std::string("cannot put the output in place (") + std::strerror(errno) + ")";
        Discard();
        return false;
    }
    // With the path cleared, the destructor's Discard has nothing left to unlink.
    temporary_.clear();
    return true;
}

}  // namespace kestrovan::tool
