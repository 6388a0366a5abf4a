// Choosing what an output is written as: the container from the output's
// extension (or --type), the samples from the input where the container
// really takes them, else what sox and ffmpeg write for that container, and
// the rate the codec needs.
#pragma once

#include <cstdint>
#include <string>

#include "tools/audio_io/audio_reader.h"

namespace kestrovan::tool {

enum class SampleChoice { FromInput, Float, Pcm16 };

// A container as libsndfile numbers it (a major format, with the codec
// where the extension names one, as .opus and .mp3 do), or kContainerM4a,
// which FFmpeg writes.
inline constexpr int kContainerM4a = 0x0FF00000;

// The container for an extension without its dot ("wav", "FLAC", "m4a"),
// or 0 with a reason naming the extensions that can be written.
int ContainerForExtension(const std::string& extension, std::string& error);
// The same for the extension of Path.
int ContainerForPath(const std::string& path, std::string& error);

// Whether the container can hold the sample format Choice asks for; a
// reason when not.
bool ContainerTakes(int container, SampleChoice choice, std::string& error);

struct OutputFormat {
    int sndfile = 0;          // libsndfile's major | subtype; 0 for M4A
    std::uint32_t rate = 0;   // the rate written (the input's unless the codec needs another)
    int bits = 0;             // integer sample width, 0 for float samples and lossy codecs
    bool floating = false;    // float samples, which hold values beyond full scale
    bool lossy = false;       // a lossy codec (Vorbis, Opus, MP3, AAC)

    // "WAV, 16-bit", "M4A, AAC", "M4A, ALAC 24-bit"...
    std::string Describe() const;
};

// Whether Container writes a lossy codec whatever the input (MP3, Ogg,
// Opus) or may (M4A: AAC from lossy input or with a bit rate given).
bool ContainerCanBeLossy(int container);

// The format for Container and an input read as Input at InputRate.
// Lossless input to M4A stays lossless (ALAC) unless LossyWanted (a bit
// rate was asked for); lossy input becomes AAC, as ffmpeg writes it.
OutputFormat ChooseOutputFormat(int container, const InputEncoding& input, std::uint32_t inputRate,
                                SampleChoice choice, bool lossyWanted = false);

// Whether FFmpeg writes Format into a file: the compressed formats (FLAC,
// MP3, Ogg, M4A), where it keeps every tag and the cover picture and every
// write is checked. libsndfile writes the PCM containers.
bool WrittenByFfmpeg(const OutputFormat& format);

// Whether libsndfile opens Format (major | subtype) for writing two channels
// at Rate: a trial in memory, since sf_format_check accepts some
// combinations that opening refuses.
bool SndfileOpens(int format, std::uint32_t rate);

// What FFmpeg writes Format as (on a pipe or FIFO, where libsndfile cannot
// go back to finish a header, and for the formats WrittenByFfmpeg names):
// the muxer and the encoder. False when there is no such pair.
bool StreamCodec(const OutputFormat& format, std::string& muxer, std::string& encoder);

}  // namespace kestrovan::tool
