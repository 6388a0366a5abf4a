/*
 * Reads and writes stereo audio through libsndfile, as interleaved floats. A source is opened and
 * checked by AudioReader; the output's extension, the input's format and the sample choice then
 * settle the format that AudioWriter is created with. The writer fills a hidden temporary file
 * beside the target, and only Commit gives it the real name, so a run that stops earlier leaves an
 * existing target untouched. The order for output is RememberCreationMask, Create, SetTags, Write
 * as often as needed, then Commit once; a writer destroyed before Commit removes its temporary
 * file.
 */
#include "tools/audio_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kestrovan::tool {

namespace {

// Permissions for finished outputs, shared by all writers. RememberCreationMask sets it without
// any locking and Create reads it, so set it before writers are created.
mode_t newFileMode = 0644;

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 in a file name become where char is signed.
std::string Lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// libsndfile's messages end with a full stop; ours go on after them.
std::string Trimmed(const char* text) {
    std::string out = text != nullptr ? text : "unknown error";
    while (!out.empty() && (out.back() == '.' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A bare name such as "out.wav" gives "." and "/out.wav" gives "/", so the result is never empty
// and a name appended after a slash stays in the same folder.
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

// Asks libsndfile whether this build can write the format, probing with 44100 Hz stereo. A yes
// therefore says nothing about other sample rates, which is why Create checks again with the real
// one.
bool Writable(int format) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    return sf_format_check(&info) != 0;
}

// The width of integer samples that we round ourselves, or 0 for formats
// that libsndfile converts from floats.
int IntegerBits(int subtype) {
    // A width above 0 sends AudioWriter::Write down its own rounding path, so a subtype listed
    // here must be one that libsndfile fills from the top bits of an int.
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAC_16:
        return 16;
    case SF_FORMAT_ALAC_20:
        return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_ALAC_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
        return 32;
    default:
        return 0;
    }
}

// Subtypes for which Write passes samples on unclamped, beyond 1.0 included. The MPEG layers are
// left out here though FloatLike has them, so MP3 output is clamped.
bool HoldsBeyondFullScale(int subtype) {
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE || subtype == SF_FORMAT_VORBIS ||
           subtype == SF_FORMAT_OPUS;
}

// Input subtypes with no integer width of their own. ChooseOutputFormat tries float first for
// them, then 24 bits, so that as little precision as possible is lost.
bool FloatLike(int subtype) {
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE || subtype == SF_FORMAT_VORBIS ||
           subtype == SF_FORMAT_OPUS || subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II ||
           subtype == SF_FORMAT_MPEG_LAYER_III;
}

}  // namespace

// ---------------------------------------------------------------- reading

std::unique_ptr<AudioReader> AudioReader::Open(const std::string& path, std::string& error) {
    // These checks come before sf_open to give plainer messages than the library would for a
    // missing file, a folder or an empty file.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT ? "no such file" : std::string("cannot read it: ") + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not an audio file";
        return nullptr;
    }
    // Only regular files are judged by size, since pipes and devices report 0 even when they have
    // data to give.
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        error = "the file is empty";
        return nullptr;
    }
    if (access(path.c_str(), R_OK) != 0) {
        error = std::string("cannot read it: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<AudioReader> reader(new AudioReader());
    reader->file_ = sf_open(path.c_str(), SFM_READ, &reader->info_);
    if (reader->file_ == nullptr) {
        // The null handle asks for the error of the failed open, as there is no handle yet to ask.
        error = "not an audio file that can be read (" + Trimmed(sf_strerror(nullptr)) + ")";
        return nullptr;
    }
    // Read and its callers' buffers count on exactly two samples per frame. From here on, an early
    // return closes the file through the reader's destructor.
    const int channels = reader->info_.channels;
    if (channels != 2) {
        error = "the effect needs a stereo recording; this file has " + std::to_string(channels) +
                (channels == 1 ? " channel (mono)" : " channels");
        return nullptr;
    }
    if (reader->info_.frames <= 0) {
        error = "the file holds no audio";
        return nullptr;
    }
    if (reader->info_.samplerate <= 0) {
        error = "the file has no valid sample rate";
        return nullptr;
    }
    return reader;
}

AudioReader::~AudioReader() {
    if (file_ != nullptr) sf_close(file_);
}

// Needs room for 2 * frames floats. Returns the frames read, fewer than asked only at the end of
// the audio, or -1 when a short read came from an error; LastError then has the reason.
std::int64_t AudioReader::Read(float* interleaved, std::int64_t frames) {
    std::int64_t done = 0;
    while (done < frames) {
        const sf_count_t got = sf_readf_float(file_, interleaved + 2 * done, frames - done);
        if (got <= 0) break;
        done += got;
    }
    if (done < frames && sf_error(file_) != SF_ERR_NO_ERROR) return -1;
    return done;
}

std::string AudioReader::LastError() const { return Trimmed(sf_strerror(file_)); }

std::vector<std::pair<int, std::string>> AudioReader::Tags() const {
    std::vector<std::pair<int, std::string>> tags;
    // Not every id in this range has to be defined; libsndfile returns null for those as for
    // absent tags, and both are skipped. The ids go unchanged to AudioWriter::SetTags.
    for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
        const char* text = sf_get_string(file_, id);
        if (text != nullptr && *text != '\0') tags.emplace_back(id, text);
    }
    return tags;
}

// ---------------------------------------------------------------- formats

int ContainerForPath(const std::string& path, std::string& error) {
    const std::string name = NameOf(path);
    const auto dot = name.rfind('.');
    // A dot in first place marks a hidden file, so ".wav" counts as having no extension, while
    // "a.b.WAV" gives "wav".
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : Lower(name.substr(dot + 1));
    // Common spellings besides the one libsndfile lists for each format.
    if (extension == "aif" || extension == "aifc") return SF_FORMAT_AIFF;
    // No codec is set here, unlike for opus below, so ChooseOutputFormat picks one, for instance
    // Vorbis when the input is 16-bit PCM.
    if (extension == "ogg") return SF_FORMAT_OGG;
    if (extension == "opus") return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    if (extension == "wave") return SF_FORMAT_WAV;
    if (extension == "mp3" && Writable(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III))
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    std::vector<std::string> known;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        // Headerless samples could not be read back without being told their layout.
        if (info.extension == nullptr || std::strcmp(info.extension, "raw") == 0) continue;
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (major == SF_FORMAT_MPEG) continue;  // written as .mp3 above, when the build can
        if (!extension.empty() && extension == info.extension) return major;
        // Several containers can share one extension. The first that libsndfile reports is the one
        // returned above, and the message lists the extension once.
        if (std::find(known.begin(), known.end(), info.extension) == known.end()) known.emplace_back(info.extension);
    }
    known.insert(known.end(), {"aif", "ogg", "opus"});
    if (Writable(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)) known.emplace_back("mp3");
    std::string list;
    for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
    error = (extension.empty() ? "has no extension" : "has the extension ." + extension) +
            ", which names no audio format that can be written; use one of " + list;
    // 0 is no valid container, so callers can take it as failure with error filled in.
    return 0;
}

// Call this before ChooseOutputFormat, which applies an explicit choice without testing it. Only
// the container part is looked at, so 16-bit samples for ".opus" are tested as Ogg with PCM and
// refused.
bool ContainerTakes(int container, SampleChoice choice, std::string& error) {
    if (choice == SampleChoice::FromInput) return true;
    const int subtype = choice == SampleChoice::Float ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16;
    if (Writable((container & SF_FORMAT_TYPEMASK) | subtype)) return true;
    error = std::string("this output format cannot hold ") +
            (choice == SampleChoice::Float ? "32-bit float samples" : "16-bit integer samples");
    return false;
}

int ChooseOutputFormat(int container, int inputFormat, SampleChoice choice) {
    const int major = container & SF_FORMAT_TYPEMASK;
    if (choice == SampleChoice::Float) return major | SF_FORMAT_FLOAT;
    if (choice == SampleChoice::Pcm16) return major | SF_FORMAT_PCM_16;
    const int inputSubtype = inputFormat & SF_FORMAT_SUBMASK;
    if ((container & SF_FORMAT_SUBMASK) != 0) return container;  // the extension names the codec too
    // The input's own subtype comes first, so a 24-bit WAV written to ".flac" stays 24-bit.
    if (Writable(major | inputSubtype)) return major | inputSubtype;
    // Fallbacks from closest to furthest. A float WAV going to ".flac" fails with float and then
    // takes PCM_24; a 16-bit source tries 16 bits before anything wider.
    std::vector<int> order;
    const int bits = IntegerBits(inputSubtype);
    if (FloatLike(inputSubtype)) {
        order = {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16};
    } else if (bits > 16) {
        order = {SF_FORMAT_PCM_24, SF_FORMAT_ALAC_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT};
    } else {
        order = {SF_FORMAT_PCM_16, SF_FORMAT_ALAC_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT};
    }
    order.insert(order.end(), {SF_FORMAT_VORBIS, SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8,
                               SF_FORMAT_ULAW});
    for (int subtype : order)
        if (Writable(major | subtype)) return major | subtype;
    // Reached only when nothing in the order is writable; the check in Create then turns this
    // format down with a message.
    return major | SF_FORMAT_PCM_16;
}

std::string DescribeFormat(int format) {
    SF_FORMAT_INFO major{};
    major.format = format & SF_FORMAT_TYPEMASK;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
    SF_FORMAT_INFO sub{};
    sub.format = format & SF_FORMAT_SUBMASK;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub);
    // A container without a codec gets its name alone, and an unknown container shows as "?".
    std::string text = major.name != nullptr ? major.name : "?";
    if (sub.name != nullptr) text += std::string(", ") + sub.name;
    return text;
}

// ---------------------------------------------------------------- writing

void AudioWriter::RememberCreationMask() {
    // The mask can only be read by setting it, so it is 0 for a moment for the whole process. Call
    // this before other threads may create files. A mask of 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    newFileMode = static_cast<mode_t>(0666 & ~mask);
}

std::unique_ptr<AudioWriter> AudioWriter::Create(const std::string& target, int format, std::uint32_t sampleRate,
                                                 std::string& error) {
    std::unique_ptr<AudioWriter> writer(new AudioWriter());
    writer->target_ = target;
    // A hidden name in the target's own folder, so that the final rename
    // stays on one file system and never copies.
    std::string pattern = FolderOf(target) + "/." + NameOf(target) + ".kestrovan-XXXXXX";
    // mkstemp overwrites the six X's in place, so it needs a writable buffer ending in a null
    // byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    writer->fd_ = mkstemp(name.data());
    if (writer->fd_ < 0) {
        error = std::string("cannot write in its folder: ") + std::strerror(errno);
        return nullptr;
    }
    writer->temporary_ = name.data();
    // mkstemp creates the file for its owner alone (0600); this gives it the permissions an
    // ordinarily created file would have.
    fchmod(writer->fd_, newFileMode);

    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = format;
    if (sf_format_check(&info) == 0) {
        error = "cannot write " + DescribeFormat(format) + " at " + std::to_string(sampleRate) + " Hz";
        writer->Discard();
        return nullptr;
    }
    // SF_FALSE keeps the descriptor ours when libsndfile closes its handle, so that Commit can
    // still fsync it.
    writer->file_ = sf_open_fd(writer->fd_, SFM_WRITE, &info, SF_FALSE);
    if (writer->file_ == nullptr) {
        error = "cannot write " + DescribeFormat(format) + " at " + std::to_string(sampleRate) + " Hz (" +
                Trimmed(sf_strerror(nullptr)) + ")";
        writer->Discard();
        return nullptr;
    }
    const int subtype = format & SF_FORMAT_SUBMASK;
    writer->bits_ = IntegerBits(subtype);
    writer->saturate_ = !HoldsBeyondFullScale(subtype);
    if (writer->saturate_) sf_command(writer->file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return writer;
}

AudioWriter::~AudioWriter() { Discard(); }

// The libsndfile handle goes first because closing it may still write through the descriptor. Each
// member is reset, so a second call, such as the destructor's after a failed Commit, does nothing.
void AudioWriter::Discard() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

// Call before the first Write, since libsndfile refuses tags after audio for containers that
// cannot store them at the end.
void AudioWriter::SetTags(const std::vector<std::pair<int, std::string>>& tags) {
    // Formats without room for a tag refuse it; the audio matters, not the tag.
    for (const auto& [id, text] : tags) sf_set_string(file_, id, text.c_str());
}

// May be called repeatedly, each call appending. clipped_ counts single samples, not frames, so a
// frame too loud on both sides adds 2.
bool AudioWriter::Write(const float* interleaved, std::int64_t frames, std::string& error) {
    const auto samples = static_cast<std::size_t>(2 * frames);
    sf_count_t written = 0;
    if (bits_ > 0) {
        // Our own rounding to the file's width, to nearest with ties to even,
        // so that a sample read from an integer file and written back
        // unchanged comes out as the same integer.
        if (integers_.size() < samples) integers_.resize(samples);
        // For 16 bits, scale is 32768, top 32767 and step 65536. A sample of 0.5 becomes 16384,
        // then 1073741824, which puts the value in the top bits of the int, where libsndfile takes
        // it from.
        const double scale = std::ldexp(1.0, bits_ - 1);
        const double top = scale - 1.0;
        const double step = std::ldexp(1.0, 32 - bits_);
        for (std::size_t i = 0; i < samples; ++i) {
            const double x = static_cast<double>(interleaved[i]);
            // NaN has to be caught here: it would pass both range tests below, and converting it
            // to int is undefined.
            double q = std::isnan(x) ? 0.0 : std::nearbyint(x * scale);
            // The range is lopsided: in 16 bits, 1.0 rounds to 32768 and is clipped to 32767,
            // while -1.0 fits exactly as -32768.
            if (q > top) {
                q = top;
                ++clipped_;
            } else if (q < -scale) {
                q = -scale;
                ++clipped_;
            }
            integers_[i] = static_cast<int>(q * step);
        }
        written = sf_writef_int(file_, integers_.data(), frames);
    } else if (saturate_) {
        if (floats_.size() < samples) floats_.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            float x = interleaved[i];
            if (std::isnan(x)) x = 0.0f;
            // Unlike the integer path, exactly 1.0 is kept and not counted as clipped.
            if (x > 1.0f || x < -1.0f) {
                x = x > 1.0f ? 1.0f : -1.0f;
                ++clipped_;
            }
            floats_[i] = x;
        }
        written = sf_writef_float(file_, floats_.data(), frames);
    } else {
        written = sf_writef_float(file_, interleaved, frames);
    }
    if (written != frames) {
        error = "cannot write the output (" + Trimmed(sf_strerror(file_)) + ")";
        return false;
    }
    return true;
}

bool AudioWriter::Commit(bool replace, std::string& error) {
    // Closing lets libsndfile complete the header and flush, so it must come before the sync and
    // the rename. The handle is gone afterwards even on error, hence the message is looked up by
    // number.
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) {
        error = "cannot finish the output (" + Trimmed(sf_error_number(closed)) + ")";
        Discard();
        return false;
    }
    if (fsync(fd_) != 0 || close(fd_) != 0) {
        fd_ = -1;
        error = std::string("cannot finish the output (") + std::strerror(errno) + ")";
        Discard();
        return false;
    }
    fd_ = -1;
    int result = 0;
    if (replace) {
        // rename swaps the new file in as one step, so others see either the old target or the
        // complete new one.
        result = rename(temporary_.c_str(), target_.c_str());
    } else {
        result = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // A file system without the no-replace rename: a hard link fails
            // just the same when the target exists.
            result = link(temporary_.c_str(), target_.c_str());
            // After the link both names lead to the same file, so only the temporary name is
            // dropped.
            if (result == 0) unlink(temporary_.c_str());
        }
    }
    if (result != 0) {
        error = errno == EEXIST ? "the output appeared meanwhile; use --force to replace it"
                                : std::string("cannot put the output in place (") + std::strerror(errno) + ")";
        Discard();
        return false;
    }
    // The temporary name is no longer ours; clearing it keeps the destructor from unlinking it.
    temporary_.clear();
    return true;
}

}  // namespace kestrovan::tool
