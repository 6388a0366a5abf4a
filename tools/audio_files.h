// Audio files through libsndfile: reading any file it knows as interleaved
// 32-bit floats, choosing the output format from the output's extension,
// and writing the output so that it appears complete or not at all.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestrovan::tool {

// An input file, open for reading.
class AudioReader {
public:
    // Opens Path; null and a one-line reason when the file is missing,
    // unreadable, empty, not audio, or not a stereo recording.
    static std::unique_ptr<AudioReader> Open(const std::string& path, std::string& error);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    std::uint32_t SampleRate() const { return static_cast<std::uint32_t>(info_.samplerate); }
    std::int64_t Frames() const { return info_.frames; }
    int Format() const { return info_.format; }
    // Reads up to Frames stereo frames as floats (integer samples scaled to
    // full scale 1.0); fewer at the end of the file. -1 on a read error.
    std::int64_t Read(float* interleaved, std::int64_t frames);
    std::string LastError() const;
    // The file's text tags (title, artist...), as libsndfile names them.
    std::vector<std::pair<int, std::string>> Tags() const;

private:
    AudioReader() = default;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

enum class SampleChoice { FromInput, Float, Pcm16 };

// The container for Path's extension (a libsndfile major format), or 0 with
// a reason when the extension names no format that can be written.
int ContainerForPath(const std::string& path, std::string& error);

// Whether the container can hold the sample format Choice asks for; a
// reason when not.
bool ContainerTakes(int container, SampleChoice choice, std::string& error);

// The full output format: Container with the input's sample format where the
// container can hold it, else the nearest one it can (float for float and
// lossy input, the nearest integer width for integer input).
int ChooseOutputFormat(int container, int inputFormat, SampleChoice choice);

// A short description of a format such as "WAV, 16-bit".
std::string DescribeFormat(int format);

// The output file. Samples go to a temporary file in the target's folder;
// Commit renames it onto the target. Until then the target is untouched, and
// a writer destroyed without Commit removes its temporary file.
class AudioWriter {
public:
    // Sets the permission bits that new files get; call once before any
    // thread starts (it reads the process's file creation mask).
    static void RememberCreationMask();

    static std::unique_ptr<AudioWriter> Create(const std::string& target, int format, std::uint32_t sampleRate,
                                               std::string& error);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void SetTags(const std::vector<std::pair<int, std::string>>& tags);
    // Writes Frames stereo frames. Formats that cannot go beyond full scale
    // get samples saturated there (never wrapped around), and counted.
    bool Write(const float* interleaved, std::int64_t frames, std::string& error);
    // Finishes the file and puts it in place of the target; with Replace
    // false an existing target is left alone and the commit fails.
    bool Commit(bool replace, std::string& error);
    std::int64_t ClippedSamples() const { return clipped_; }
    const std::string& TemporaryPath() const { return temporary_; }

private:
    AudioWriter() = default;
    void Discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    SNDFILE* file_ = nullptr;
    int bits_ = 0;        // integer sample width written through our own rounding, or 0
    bool saturate_ = false;  // a format without room above full scale
    std::int64_t clipped_ = 0;
    std::vector<int> integers_;
    std::vector<float> floats_;
};

}  // namespace kestrovan::tool
