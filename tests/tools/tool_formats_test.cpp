// The kestrovan tool on the formats people have: inputs made here with
// Debian's ffmpeg (MP3, Ogg, Opus, FLAC, M4A, WMA, a video with a sound
// track), outputs of every kind read back through ffmpeg; pipes, FIFOs,
// truncated and multichannel files, dither, and samples beyond full scale.
#include <pty.h>
#include <sys/stat.h>

#include <cstdio>
#include <future>

#include "tools/tool_fixture.h"

namespace {

using namespace tooltest;

constexpr int kRate = 44100;
constexpr double kCentreHz = 440.0, kLeftHz = 1250.0, kRightHz = 2100.0;

// A centred tone with a tone hard left and another hard right.
Audio Mix(int rate, long frames, int format) {
    return Make(rate, 2, frames, format, [rate](long i, int c) {
        const double t = static_cast<double>(i) / rate;
        return 0.3 * std::sin(2 * kPi * kCentreHz * t) + 0.3 * std::sin(2 * kPi * (c == 0 ? kLeftHz : kRightHz) * t);
    });
}

class ToolFormats : public Tool {
protected:
    // Any file ffmpeg reads, decoded as ffmpeg decodes it (gapless where the
    // file says how), as float samples at its own rate.
    Audio Decode(const fs::path& file) {
        const fs::path wav = Path("decoded.wav");
        fs::remove(wav);
        EXPECT_EQ(Shell("ffmpeg -nostdin -v error -y -i " + Quoted(file) + " -map 0:a:0 -c:a pcm_f32le " +
                        Quoted(wav)),
                  0)
            << file;
        return ReadAudio(wav);
    }

    // Encodes the WAV Source as Name with ffmpeg's encoder for it.
    void Encode(const fs::path& source, const std::string& name, const std::string& options) {
        ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i " + Quoted(source) + " " + options + " " + Quoted(Path(name))),
                  0)
            << name;
    }
};

// Whether the centred tone was taken out and the side tones kept, in dB
// against the input.
void ExpectCentreRemoved(const Audio& in, const Audio& out, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(out.channels, 2);
    const double seconds = std::min(static_cast<double>(in.frames()) / in.rate,
                                    static_cast<double>(out.frames()) / out.rate);
    auto level = [](const Audio& a, int ch, double hz, double length) {
        return ToneLevel(a, ch, hz, static_cast<long>(0.5 * a.rate), static_cast<long>((length - 0.5) * a.rate));
    };
    for (int ch = 0; ch < 2; ++ch) {
        const double side = ch == 0 ? kLeftHz : kRightHz;
        const double centre = Decibels(level(out, ch, kCentreHz, seconds) / level(in, ch, kCentreHz, seconds));
        const double kept = Decibels(level(out, ch, side, seconds) / level(in, ch, side, seconds));
        EXPECT_LT(centre, -15.0) << "channel " << ch;
        EXPECT_NEAR(kept, 0.0, 1.5) << "channel " << ch;
    }
}

// ------------------------------------------------------------ the table

// Every input format into every output format: the output opens, lasts as
// long as the input (at the rate it was written at), and has the centred
// tone removed. Lossless pairs keep the exact length; lossy codecs are
// allowed a few of their frames of padding, as ffmpeg decodes them.
TEST_F(ToolFormats, EveryInputFormatBecomesEveryOutputFormat) {
    constexpr long kFrames = 3 * kRate;
    WriteAudio(Path("mix.wav"), Mix(kRate, kFrames, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    struct Input {
        const char* name;
        const char* options;
        bool lossless;
    };
    const Input inputs[] = {
        {"in.mp3", "-c:a libmp3lame -b:a 256k", false},
        {"in.ogg", "-c:a libvorbis -q:a 8", false},
        {"in.opus", "-c:a libopus -b:a 192k", false},
        {"in.flac", "-c:a flac", true},
        {"in.m4a", "-c:a aac -b:a 256k", false},
        {"alac.m4a", "-c:a alac", true},
        {"in.wma", "-c:a wmav2 -b:a 256k", false},
        {"video.mp4", "-f lavfi -i testsrc=d=3:s=64x48:r=10 -map 1:v -map 0:a -c:v mpeg4 -c:a aac -b:a 256k", false},
    };
    for (const Input& in : inputs) {
        std::string options = in.options;
        if (std::string(in.name) == "video.mp4") {
            // The picture comes second on the command line, the sound first.
            ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i " + Quoted(Path("mix.wav")) + " " + options + " -shortest " +
                            Quoted(Path(in.name))),
                      0);
        } else {
            Encode(Path("mix.wav"), in.name, options);
        }
    }
    struct Output {
        const char* extension;
        int rate;  // the rate the output is written at, 0 for the input's
        bool lossless;
    };
    const Output outputs[] = {
        {"wav", 0, true}, {"flac", 0, true}, {"aiff", 0, true}, {"mp3", 0, false},
        {"ogg", 0, false}, {"opus", 48000, false}, {"m4a", 0, false},
    };
    for (const Input& in : inputs) {
        const Audio source = Decode(Path(in.name));
        for (const Output& out : outputs) {
            const std::string what = std::string(in.name) + " -> ." + out.extension;
            SCOPED_TRACE(what);
            const fs::path output = Path(std::string("out.") + out.extension);
            fs::remove(output);
            const Result r = Run({"-q", Path(in.name), output});
            ASSERT_EQ(r.code, 0) << r.err;
            const int rate = out.rate != 0 ? out.rate : source.rate;
            if (rate != source.rate)
                EXPECT_NE(r.err.find("resampled from " + std::to_string(source.rate) + " Hz to " +
                                     std::to_string(rate) + " Hz"),
                          std::string::npos)
                    << r.err;
            else
                EXPECT_EQ(r.err.find("resampled"), std::string::npos) << r.err;
            const Audio result = Decode(output);
            ASSERT_EQ(result.rate, rate);
            ASSERT_GT(result.frames(), 0);
            const double want = static_cast<double>(source.frames()) * rate / source.rate;
            const double slack = in.lossless && out.lossless ? 0.0 : 0.05 * rate;
            EXPECT_NEAR(static_cast<double>(result.frames()), want, slack);
            ExpectCentreRemoved(source, result, what);
            if (!out.lossless) continue;
            // Decoded lossy audio is written as 16-bit, lossless audio at its own depth.
            SF_INFO info{};
            SNDFILE* f = sf_open(output.c_str(), SFM_READ, &info);
            ASSERT_NE(f, nullptr);
            sf_close(f);
            EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
            EXPECT_EQ(info.samplerate, source.rate);
        }
    }
}

// A codec that does not run at the input's rate gets the nearest rate it
// runs at, from a real resampler, and the tool says so in one line; the
// length follows the rate.
TEST_F(ToolFormats, CodecsGetARateTheyRunAt) {
    struct Case {
        int rate;
        const char* output;
        int written;  // the rate the output is written at
        int decoded;  // the rate ffmpeg decodes it at (Opus always decodes at 48 kHz)
    };
    const Case cases[] = {
        {96000, "out.mp3", 48000, 48000},  {176400, "out.mp3", 44100, 44100}, {192000, "out.m4a", 96000, 96000},
        {22050, "out.opus", 24000, 48000}, {96000, "out.ogg", 96000, 96000},  {8000, "out.m4a", 8000, 8000},
        {192000, "alac.m4a", 192000, 192000},  // lossless input stays lossless, at its own rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz -> " + c.output);
        const long frames = 2L * c.rate;
        WriteAudio(Path("in.wav"), Mix(c.rate, frames, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
        fs::remove(Path(c.output));
        // A bit rate makes an M4A AAC, whose rates are few.
        std::vector<std::string> args = {Path("in.wav"), Path(c.output)};
        if (std::string(c.output) == "out.m4a") args.insert(args.begin(), {"--bitrate", "256k"});
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        if (c.written != c.rate) {
            EXPECT_EQ(LineCount(r.err), 1) << r.err;
            EXPECT_NE(r.err.find("resampled from " + std::to_string(c.rate) + " Hz to " + std::to_string(c.written) +
                                 " Hz"),
                      std::string::npos)
                << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        const Audio out = Decode(Path(c.output));
        EXPECT_EQ(out.rate, c.decoded);
        EXPECT_NEAR(static_cast<double>(out.frames()), 2.0 * c.decoded, 0.05 * c.decoded);
    }
}

// Lossless input keeps its sample format where the container takes it,
// and its depth where it does not.
TEST_F(ToolFormats, LosslessInputKeepsItsDepth) {
    struct Case {
        int input;
        const char* output;
        int expected;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const fs::path in = Path((c.input & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "in.flac" : "in.wav");
        WriteAudio(in, Mix(kRate, 20000, c.input));
        fs::remove(Path(c.output));
        const Result r = Run({in, Path(c.output)});
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio out = ReadAudio(Path(c.output));
        EXPECT_EQ(out.format, c.expected);
        EXPECT_EQ(out.frames(), 20000);
        fs::remove(in);
    }
}

// ------------------------------------------------------------ pipes

// Standard input to standard output, through real pipes, both ways: a WAV
// by default and the format --type names; nothing but audio on standard
// output.
TEST_F(ToolFormats, PipesBothWays) {
    const Audio input = Mix(kRate, 2 * kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteAudio(Path("mix.wav"), input);
    WriteAudio(Path("mix.flac"), Mix(kRate, 2 * kRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    const std::string tool = KESTROVAN_TOOL;
    struct Case {
        std::string command;  // from the test folder
        const char* output;
    };
    const Case cases[] = {
        {"cat mix.wav | '" + tool + "' - out1.wav", "out1.wav"},
        {"cat mix.flac | '" + tool + "' - out2.flac", "out2.flac"},
        {"'" + tool + "' mix.flac - | cat > out3.wav", "out3.wav"},
        {"cat mix.wav | '" + tool + "' --type flac - - | cat > out4.flac", "out4.flac"},
        {"cat mix.flac | '" + tool + "' --type m4a - - | cat > out5.m4a", "out5.m4a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(Shell("cd " + Quoted(dir_) + " && ( " + c.command + " ) 2>err.txt"), 0) << ReadText(Path("err.txt"));
        EXPECT_EQ(ReadText(Path("err.txt")), "");
        const Audio out = Decode(Path(c.output));
        const bool lossy = std::string(c.output).find(".m4a") != std::string::npos;
        EXPECT_NEAR(static_cast<double>(out.frames()), static_cast<double>(input.frames()), lossy ? 2048.0 : 0.0);
        ExpectCentreRemoved(input, out, c.output);
    }
    // An output format that does not exist is refused before anything is read.
    const Result terminal = Run({"--type", "xyz", Path("mix.wav"), "-"});
    EXPECT_EQ(terminal.code, 2);
    EXPECT_NE(terminal.err.find("--type xyz"), std::string::npos) << terminal.err;
}

// A FIFO given as output is written into, also with --force: the reader on
// its other end gets the audio, and the FIFO stays a FIFO.
TEST_F(ToolFormats, FifoOutputIsWrittenInPlace) {
    const Audio input = Mix(kRate, 2 * kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    WriteAudio(Path("mix.wav"), input);
    const fs::path fifo = Path("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return Shell("cat " + Quoted(fifo) + " > " + Quoted(Path("got.wav"))); });
    const Result r = Run({"--force", Path("mix.wav"), fifo});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(reader.get(), 0);
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const Audio out = Decode(Path("got.wav"));
    EXPECT_EQ(out.frames(), input.frames());
    ExpectCentreRemoved(input, out, "fifo");
}

// ------------------------------------------------------------ damaged and unusual input

// A WAV whose header promises 20 s while its data holds 0.57 s: processed as
// far as it goes, reported, and a failure unless --allow-truncated.
TEST_F(ToolFormats, TruncatedInputIsReported) {
    WriteAudio(Path("full.wav"), Mix(kRate, 20 * kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const long kept = std::lround(0.57 * kRate);
    fs::resize_file(Path("full.wav"), 44 + 4 * static_cast<std::uintmax_t>(kept));
    fs::rename(Path("full.wav"), Path("cut.wav"));
    struct Case {
        std::vector<std::string> options;
        int code;
    };
    for (const Case& c : {Case{{}, 1}, Case{{"--allow-truncated"}, 0}}) {
        SCOPED_TRACE(c.options.empty() ? "plain" : c.options[0]);
        fs::remove(Path("out.wav"));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {Path("cut.wav"), Path("out.wav")});
        const Result r = Run(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find("cut.wav: data ends after 0.57 s of the 20.0 s the header gives"), std::string::npos)
            << r.err;
        EXPECT_EQ(ReadAudio(Path("out.wav")).frames(), kept);
    }
    // The same through a pipe, where FFmpeg reads it.
    fs::remove(Path("out.wav"));
    EXPECT_EQ(Shell("cd " + Quoted(dir_) + " && '" + KESTROVAN_TOOL + "' - out.wav < cut.wav 2>err.txt"), 1);
    EXPECT_NE(ReadText(Path("err.txt")).find("data ends after 0.57 s of the 20.0 s the header gives"),
              std::string::npos)
        << ReadText(Path("err.txt"));
}

// A 5.1 file is refused with a message that names --channels; with it, the
// two channels asked for become left and right.
TEST_F(ToolFormats, ChannelsPicksTwoOfAMultichannelFile) {
    const Audio six = Make(48000, 6, 30000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, [](long i, int c) {
        return 0.1 * (c + 1) * std::sin(2 * kPi * (200.0 + 100 * c) * static_cast<double>(i) / 48000);
    });
    WriteAudio(Path("six.wav"), six);
    const Result refused = Run({Path("six.wav"), Path("out.wav")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("this file has 6 channels; pick two with --channels L,R"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(Path("out.wav")));

    const Result r = Run({"--channels", "5,2", "--centre", "off", "--lifter", "off", Path("six.wav"), Path("out.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Audio out = ReadAudio(Path("out.wav"));
    ASSERT_EQ(out.frames(), six.frames());
    for (long i = 0; i < out.frames(); ++i) {
        ASSERT_NEAR(out.at(i, 0), six.at(i, 4), 1e-5) << "frame " << i;
        ASSERT_NEAR(out.at(i, 1), six.at(i, 1), 1e-5) << "frame " << i;
    }
    for (const char* bad : {"7,1", "0,1", "1", "a,b"}) {
        const Result wrong = Run({"--channels", bad, Path("six.wav"), Path("x.wav")});
        EXPECT_EQ(wrong.code, std::string(bad) == "7,1" ? 1 : 2) << bad << ": " << wrong.err;
        EXPECT_NE(wrong.err.find("--channels"), std::string::npos) << wrong.err;
    }
}

// ------------------------------------------------------------ samples

// The harmonic distortion of a tone: the power of harmonics 2 to 9 against
// the fundamental's, in dB.
double HarmonicDistortion(const Audio& a, double hz) {
    const long from = a.rate / 2, to = a.frames() - a.rate / 2;
    double harmonics = 0.0;
    for (int k = 2; k <= 9; ++k) {
        const double level = ToneLevel(a, 0, k * hz, from, to);
        harmonics += level * level;
    }
    const double fundamental = ToneLevel(a, 0, hz, from, to);
    return 10.0 * std::log10(harmonics / (fundamental * fundamental));
}

// A -95 dBFS tone from a float file written as 16-bit: with TPDF dither its
// harmonics sink into a flat noise floor; plain rounding turns the tone
// into a staircase full of harmonics.
TEST_F(ToolFormats, DitherRemovesTheDistortionOfRoundingTo16Bits) {
    constexpr double kHz = 997.0;
    const double amplitude = std::pow(10.0, -95.0 / 20);
    WriteAudio(Path("quiet.wav"), Make(kRate, 2, 4 * kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, [&](long i, int) {
                   return amplitude * std::sin(2 * kPi * kHz * static_cast<double>(i) / kRate);
               }));
    double distortion[2] = {};
    for (const bool dither : {true, false}) {
        const fs::path out = Path(dither ? "dithered.wav" : "rounded.wav");
        std::vector<std::string> args = {"--pcm16", "--centre", "off", "--lifter", "off", Path("quiet.wav"), out};
        if (!dither) args.insert(args.begin(), "--no-dither");
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio a = ReadAudio(out);
        ASSERT_EQ(a.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        distortion[dither ? 0 : 1] = HarmonicDistortion(a, kHz);
    }
    EXPECT_LT(distortion[0], distortion[1] - 10.0) << "dithered " << distortion[0] << " dB, rounded "
                                                   << distortion[1] << " dB";
}

// Float outputs keep samples beyond full scale, and say how many and how
// far; integer outputs hold them at full scale and say the same.
TEST_F(ToolFormats, SamplesBeyondFullScaleAreReportedWithTheirPeak) {
    WriteAudio(Path("loud.wav"), Make(kRate, 2, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, [](long i, int c) {
                   return 0.8 * std::sin(2 * kPi * (c == 0 ? 300.0 : 410.0) * static_cast<double>(i) / kRate);
               }));
    struct Case {
        const char* output;
        const char* says;
        bool keepsBeyond;
    };
    const Case cases[] = {
        {"out.wav", "; the file keeps them, but players will clip them", true},
        {"out.ogg", "; the file keeps them, but players will clip them", true},
        {"out16.wav", " and were held there", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args = {"--centre", "off", "--gain", "20", Path("loud.wav"), Path(c.output)};
        if (std::string(c.output) == "out16.wav") args.insert(args.begin(), "--pcm16");
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // 0.8 with 20 dB of gain: a peak of 8 (+18.1 dBFS).
        const std::regex said("samples went beyond full scale \\(peak \\+1[78]\\.[0-9] dBFS\\)");
        EXPECT_TRUE(std::regex_search(r.err, said)) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        const Audio out = Decode(Path(c.output));
        float peak = 0.0f;
        for (float x : out.samples) peak = std::max(peak, std::fabs(x));
        if (c.keepsBeyond)
            EXPECT_GT(peak, 4.0f);
        else
            EXPECT_LE(peak, 1.0f);
    }
}

// Tags the output can hold are kept; what it cannot hold is said.
TEST_F(ToolFormats, TagsAreKeptOrSaidToBeDropped) {
    WriteAudio(Path("mix.wav"), Mix(kRate, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    Encode(Path("mix.wav"), "tagged.flac",
           "-c:a flac -metadata title=Song -metadata artist=Band -metadata composer=Writer "
           "-metadata REPLAYGAIN_TRACK_GAIN=-3.2dB");
    const Result wav = Run({Path("tagged.flac"), Path("out.wav")});
    ASSERT_EQ(wav.code, 0) << wav.err;
    EXPECT_NE(wav.err.find("not kept: the tags composer"), std::string::npos) << wav.err;
    EXPECT_NE(wav.err.find("ReplayGain"), std::string::npos) << wav.err;
    SF_INFO info{};
    SNDFILE* f = sf_open(Path("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(sf_get_string(f, SF_STR_TITLE), "Song");
    EXPECT_STREQ(sf_get_string(f, SF_STR_ARTIST), "Band");
    sf_close(f);

    const Result m4a = Run({Path("tagged.flac"), Path("out.m4a")});
    ASSERT_EQ(m4a.code, 0) << m4a.err;
    ASSERT_EQ(Shell("ffprobe -v error -show_entries format_tags -of default=nw=1 " + Quoted(Path("out.m4a")) +
                    " > " + Quoted(Path("tags.txt"))),
              0);
    const std::string tags = ReadText(Path("tags.txt"));
    EXPECT_NE(tags.find("title=Song"), std::string::npos) << tags;
    EXPECT_NE(tags.find("artist=Band"), std::string::npos) << tags;
}

// ------------------------------------------------------------ large files

// An output WAV beyond 4 GiB (here about 4.06 GiB of silence, 64-bit float
// samples, from a sparse input file) is written as RF64, and reads back
// with its full length and its last frames in place.
TEST_F(ToolFormats, WavBeyondFourGibIsWrittenAsRf64) {
#ifdef KESTROVAN_SANITIZED
    GTEST_SKIP() << "a quarter of a billion frames take too long through the sanitizer build";
#endif
    constexpr std::int64_t kFrames = (4LL << 30) / 16 + (4LL << 20);
    // An AU file of double samples whose header leaves the length to the
    // file's size; the data is a hole that reads as zeros.
    const unsigned char header[24] = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0, 0, 0, 7, 0, 0, 0x1F, 0x40, 0, 0, 0, 2};
    {
        std::ofstream au(Path("silence.au"), std::ios::binary);
        au.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    fs::resize_file(Path("silence.au"), sizeof header + 16 * static_cast<std::uintmax_t>(kFrames));
    const Result r = Run({"--centre", "off", "--lifter", "off", Path("silence.au"), Path("big.wav")});
    fs::remove(Path("silence.au"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GT(fs::file_size(Path("big.wav")), 0x100000000ULL);
    SF_INFO info{};
    SNDFILE* f = sf_open(Path("big.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_DOUBLE);
    EXPECT_EQ(info.frames, kFrames);
    double last[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(sf_seek(f, kFrames - 4, SEEK_SET), kFrames - 4);
    EXPECT_EQ(sf_readf_double(f, last, 4), 4);
    for (double x : last) EXPECT_EQ(x, 0.0);
    sf_close(f);
    fs::remove(Path("big.wav"));
}

// ------------------------------------------------------------ the terminal

// On an 80-column terminal the progress line of a file with a long name,
// in letters of several bytes and of double width, is cut by its width on
// screen: every redraw fits, and keeps its bar, its share and its speed.
TEST_F(ToolFormats, ProgressLineFitsTheTerminal) {
    const std::string name = "Ünïcödé – 東京の夜 – a very long recording name that goes on and on.flac";
    WriteAudio(Path(name), Make(8000, 2, 3000 * 8000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, [](long, int) { return 0.0; }));
    int terminal = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string tool = KESTROVAN_TOOL;
        std::string in = Path(name), out = Path("out.flac");
        char* argv[] = {tool.data(), in.data(), out.data(), nullptr};
        execv(tool.c_str(), argv);
        _exit(127);
    }
    std::string screen;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(terminal, chunk, sizeof chunk);
        if (n <= 0) break;
        screen.append(chunk, static_cast<std::size_t>(n));
    }
    close(terminal);
    EXPECT_EQ(Wait(pid), 0) << screen;
    // Each redraw starts with a carriage return and a clear to the end of line.
    int redraws = 0;
    for (std::size_t at = screen.find("\r\033[K"); at != std::string::npos; at = screen.find("\r\033[K", at + 1)) {
        const std::size_t end = screen.find('\r', at + 4);
        // A line that ends in a new line (the terminal's "\r\n") is a file's
        // closing summary, not a redraw.
        if (end != std::string::npos && end + 1 < screen.size() && screen[end + 1] == '\n') continue;
        const std::string line = screen.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
        if (line.empty()) continue;
        ++redraws;
        // Columns: each code point one, the CJK ideographs two.
        std::size_t columns = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            if ((byte & 0xC0) == 0x80) continue;
            columns += byte >= 0xE3 && byte <= 0xE9 ? 2 : 1;
        }
        EXPECT_LE(columns, 79u) << line;
        EXPECT_NE(line.find("%"), std::string::npos) << line;
        EXPECT_NE(line.find("x realtime"), std::string::npos) << line;
        EXPECT_NE(line.find("]"), std::string::npos) << line;
    }
    EXPECT_GT(redraws, 0) << screen;
}

// ------------------------------------------------------------ batches

// A batch beside its inputs with --suffix, and its closing line.
TEST_F(ToolFormats, BatchBesideItsInputsEndsWithACount) {
    fs::create_directories(Path("a"));
    fs::create_directories(Path("b"));
    WriteAudio(Path("a/one.wav"), Mix(kRate, 10000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    WriteAudio(Path("b/two.flac"), Mix(kRate, 10000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    std::ofstream(Path("b/bad.wav")) << "not audio\n";
    const Result r = Run({"--progress", "--suffix", "-karaoke", Path("a/one.wav"), Path("b/two.flac"), Path("b/bad.wav")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ReadAudio(Path("a/one-karaoke.wav")).frames(), 10000);
    EXPECT_EQ(ReadAudio(Path("b/two-karaoke.flac")).frames(), 10000);
    EXPECT_FALSE(fs::exists(Path("b/bad-karaoke.wav")));
    EXPECT_NE(r.err.find("\n2 of 3 written, 1 failed\n"), std::string::npos) << r.err;

    // -o . in the inputs' own folder is refused without a suffix, and
    // written beside them with one.
    const std::string here = Path("a/one.wav");
    const Result same = Run({"-o", Path("a"), here});
    EXPECT_EQ(same.code, 2);
    EXPECT_NE(same.err.find("--suffix"), std::string::npos) << same.err;
    const Result beside = Run({"-o", Path("a"), "--suffix", ".vocal", "--mode", "isolate", here});
    EXPECT_EQ(beside.code, 0) << beside.err;
    EXPECT_TRUE(fs::exists(Path("a/one.vocal.wav")));

    // A video in a batch becomes an audio file of the type asked for.
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i " + Quoted(Path("a/one.wav")) +
                    " -f lavfi -i testsrc=d=1:s=64x48:r=10 -map 1:v -map 0:a -c:v mpeg4 -c:a aac -shortest " +
                    Quoted(Path("b/clip.mp4"))),
              0);
    const Result refusedVideo = Run({"--suffix", "-karaoke", Path("b/clip.mp4")});
    EXPECT_EQ(refusedVideo.code, 2);
    EXPECT_NE(refusedVideo.err.find("--type EXT"), std::string::npos) << refusedVideo.err;
    const Result video = Run({"--suffix", "-karaoke", "--type", "flac", Path("b/clip.mp4")});
    EXPECT_EQ(video.code, 0) << video.err;
    EXPECT_GT(ReadAudio(Path("b/clip-karaoke.flac")).frames(), 0);

    for (const char* word : {"--list", "--version", "--help"}) {
        const Result extra = Run({word, "extra"});
        EXPECT_EQ(extra.code, 2) << word;
        EXPECT_NE(extra.err.find("\"extra\""), std::string::npos) << extra.err;
    }
}

}  // namespace
