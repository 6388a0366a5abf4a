// The kestrovan tool on input that changes, is chained, cut short or
// damaged, made here with Debian's ffmpeg (and one hand-made MPEG stream),
// each given by name and through a pipe: what it says, its exit status and
// how much it writes.
#include <sys/stat.h>

#include <cstdio>

#include "tools/tool_fixture.h"

namespace {

using namespace tooltest;

constexpr int kRate = 44100;
constexpr double kLeftHz = 1250.0, kRightHz = 2100.0;

enum class Via { Name, Pipe };

class ToolInput : public Tool {
protected:
    // Runs ffmpeg with Arguments in the test folder.
    void Ffmpeg(const std::string& arguments) {
        ASSERT_EQ(Shell("cd " + Quoted(dir_) + " && ffmpeg -nostdin -v error -y " + arguments), 0) << arguments;
    }

    // Seconds of a centred tone with another tone hard left and a
    // third hard right, at Rate; or the centred tone alone, in mono.
    void Tones(const std::string& name, int rate, bool mono = false, double seconds = 0.5) {
        const std::string centre = "0.3*sin(2*PI*440*t)";
        const std::string expression =
            mono ? centre
                 : centre + "+0.3*sin(2*PI*1250*t)|" + centre + "+0.3*sin(2*PI*2100*t)";
        Ffmpeg("-f lavfi -i 'aevalsrc=" + expression + ":s=" + std::to_string(rate) + ":d=" + std::to_string(seconds) + "' " + name);
    }

    // Files one after the other, as one file.
    void Concatenate(const std::string& first, const std::string& second, const std::string& name) {
        ASSERT_EQ(Shell("cd " + Quoted(dir_) + " && cat " + first + " " + second + " > " + name), 0);
    }

    // An MPEG-1 Layer I stream of 48 kHz silence: seven stereo frames, then
    // six mono ones (832 bytes); each frame a header and zero allocations.
    void StereoThenMonoLayerOne(const std::string& name) {
        std::ofstream out(Path(name), std::ios::binary);
        for (int frame = 0; frame < 13; ++frame) {
            const unsigned char header[4] = {0xFF, 0xFF, 0x24, static_cast<unsigned char>(frame < 7 ? 0x00 : 0xC0)};
            out.write(reinterpret_cast<const char*>(header), 4);
            const std::string zeros(60, '\0');
            out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        }
    }

    // Copies Source as Name, cut after Fraction of its bytes.
    void Cut(const std::string& source, const std::string& name, double fraction) {
        fs::copy_file(Path(source), Path(name), fs::copy_options::overwrite_existing);
        fs::resize_file(Path(name), static_cast<std::uintmax_t>(fraction * static_cast<double>(fs::file_size(Path(name)))));
    }

    // Copies Source as Name with a tenth of its bytes, from 60 % on (past
    // the headers of a short Ogg file), overwritten by noise.
    void Damage(const std::string& source, const std::string& name) {
        std::string bytes = ReadText(Path(source));
        std::uint32_t state = 12345;
        for (std::size_t i = bytes.size() * 6 / 10; i < bytes.size() * 7 / 10; ++i) {
            state = state * 1664525u + 1013904223u;
            bytes[i] = static_cast<char>(state >> 24);
        }
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // An AIFF file whose header gives the sample rate as the 80-bit float
    // Rate (big-endian, as in the file).
    void AiffWithRate(const std::string& name, const std::vector<unsigned char>& rate) {
        WriteAudio(Path(name), Make(kRate, 2, 1000, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, [](long, int) { return 0.1; }));
        std::string bytes = ReadText(Path(name));
        const std::size_t comm = bytes.find("COMM");
        ASSERT_NE(comm, std::string::npos);
        std::copy(rate.begin(), rate.end(), bytes.begin() + static_cast<std::ptrdiff_t>(comm + 16));
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // The tool on Input (by name or on standard input) into out.wav.
    Result Process(const std::string& input, Via via, const std::vector<std::string>& options) {
        fs::remove(Path("out.wav"));
        if (via == Via::Name) {
            std::vector<std::string> args = options;
            args.insert(args.end(), {Path(input), Path("out.wav")});
            return Run(args);
        }
        std::string command = "cd " + Quoted(dir_) + " && '" + KESTROVAN_TOOL + "'";
        for (const auto& option : options) command += " '" + option + "'";
        Result r;
        r.code = Shell(command + " - out.wav < " + Quoted(Path(input)) + " 2> err.txt");
        r.err = ReadText(Path("err.txt"));
        return r;
    }
};

struct Case {
    std::string input;
    Via via;
    std::vector<std::string> options;
    int code;
    double seconds;  // the length written (0: nothing)
    double slack;    // how far it may be from that
    const char* says;  // in what the tool says ("": nothing at all)
};

std::string Describe(const Case& c) {
    std::string text = c.input + (c.via == Via::Name ? " by name" : " through a pipe");
    for (const auto& option : c.options) text += " " + option;
    return text;
}

void Check(const Case& c, const Result& r, const fs::path& output) {
    EXPECT_EQ(r.code, c.code) << r.err;
    if (*c.says == '\0')
        EXPECT_EQ(r.err, "");
    else
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kestrovan: standard input: kestrovan"), std::string::npos) << r.err;
    if (c.seconds == 0.0) {
        EXPECT_FALSE(fs::exists(output));
        return;
    }
    const Audio out = ReadAudio(output);
    ASSERT_EQ(out.channels, 2) << "no output";
    EXPECT_NEAR(static_cast<double>(out.frames()) / out.rate, c.seconds, c.slack);
}

// A stream whose channel count changes midway ends there, written as far as
// it goes and reported as cut; one whose rate changes is resampled to its
// first rate and read to its end. Neither crashes, either way in.
TEST_F(ToolInput, AStreamThatChangesMidwayIsFollowedOrEndedClearly) {
    Tones("side.wav", kRate);
    Tones("side48.wav", 48000);
    Tones("mono.wav", kRate, true);
    Ffmpeg("-i side.wav -c:a mp2 -b:a 192k side.mp2");
    Ffmpeg("-i side48.wav -c:a mp2 -b:a 192k side48.mp2");
    Ffmpeg("-i mono.wav -c:a mp2 -b:a 96k mono.mp2");
    Concatenate("side.mp2", "mono.mp2", "stereo-then-mono.mp2");
    Ffmpeg("-i stereo-then-mono.mp2 -c copy stereo-then-mono.mka");
    Concatenate("side.mp2", "side48.mp2", "two-rates.mp2");
    Ffmpeg("-i two-rates.mp2 -c copy two-rates.mka");
    Ffmpeg("-i side.wav -c:a libvorbis side.ogg");
    Ffmpeg("-i side48.wav -c:a libvorbis side48.ogg");
    Ffmpeg("-i mono.wav -c:a libvorbis mono.ogg");
    Concatenate("side.ogg", "mono.ogg", "stereo-then-mono.ogg");
    Concatenate("side.ogg", "side48.ogg", "two-rates.ogg");
    StereoThenMonoLayerOne("stereo-then-mono.mp1");

    const char* channels = "the stream changes from 2 to 1 channel after ";
    const char* cut = "; written as far as it goes (--allow-truncated accepts this)";
    const char* rate = "the stream's rate changes from 44100 Hz to 48000 Hz after ";
    const Case cases[] = {
        {"stereo-then-mono.mka", Via::Name, {}, 1, 0.5, 0.05, channels},
        {"stereo-then-mono.mka", Via::Pipe, {}, 1, 0.5, 0.05, channels},
        {"stereo-then-mono.mka", Via::Name, {"--allow-truncated"}, 0, 0.5, 0.05, "; written as far as it goes\n"},
        {"stereo-then-mono.mka", Via::Name, {}, 1, 0.5, 0.05, cut},
        {"stereo-then-mono.ogg", Via::Pipe, {}, 1, 0.5, 0.01, channels},
        {"stereo-then-mono.mp1", Via::Pipe, {}, 1, 7 * 384 / 48000.0, 0.001, channels},
        {"two-rates.mka", Via::Name, {}, 0, 1.0, 0.05, rate},
        {"two-rates.mka", Via::Pipe, {}, 0, 1.0, 0.05, rate},
        {"two-rates.ogg", Via::Pipe, {}, 0, 1.0, 0.01, rate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c));
        const Result r = Process(c.input, c.via, c.options);
        Check(c, r, Path("out.wav"));
        if (std::string(c.input).find("two-rates") == std::string::npos) continue;
        // The second half, resampled, keeps its side tones at their pitch
        // and level (read at the wrong rate, they would move by 9 %).
        const Audio out = ReadAudio(Path("out.wav"));
        const long from = static_cast<long>(0.65 * out.rate), to = static_cast<long>(0.95 * out.rate);
        ASSERT_GT(out.frames(), to);
        EXPECT_NEAR(Decibels(ToneLevel(out, 0, kLeftHz, from, to) / 0.3), 0.0, 1.5);
        EXPECT_NEAR(Decibels(ToneLevel(out, 1, kRightHz, from, to) / 0.3), 0.0, 1.5);
    }
}

// Input cut short is known wherever its container states a length (a
// header's size, FLAC's STREAMINFO, an MP4 or Matroska duration, the end an
// Ogg stream marks), by name and through a pipe alike: what was read is
// written, and the cut is a failure unless --allow-truncated. Damaged
// frames are skipped and the stream read on, with where and about how much
// was lost. Every link of a chained Ogg file is read. Whole files pass
// without a word.
TEST_F(ToolInput, CutDamagedAndChainedInputIsReadAsFarAsItGoesAndSaidSo) {
    Tones("whole.wav", kRate, false, 1.0);
    Ffmpeg("-i whole.wav -c:a flac whole.flac");
    Ffmpeg("-i whole.wav -c:a libmp3lame -b:a 128k whole.mp3");
    Ffmpeg("-i whole.wav -c:a libvorbis -page_duration 100000 whole.ogg");
    Ffmpeg("-i whole.wav -c:a libopus -page_duration 100000 whole.opus");
    Ffmpeg("-i whole.wav -c:a aac -movflags +faststart whole.m4a");
    Ffmpeg("-i whole.wav -c:a flac whole.mka");
    for (const char* kind : {"flac", "mp3", "ogg", "opus", "m4a", "mka"}) {
        Cut(std::string("whole.") + kind, std::string("cut.") + kind, 0.75);
        Damage(std::string("whole.") + kind, std::string("damaged.") + kind);
    }
    // A WAV whose data stops inside a frame, as a pipe may cut it.
    Cut("whole.wav", "cut.wav", 0.5);
    fs::resize_file(Path("cut.wav"), fs::file_size(Path("cut.wav")) + 3);
    Tones("link.wav", kRate);
    Ffmpeg("-i link.wav -c:a libvorbis link.ogg");
    Ffmpeg("-i link.wav -c:a libopus link.opus");
    Concatenate("link.ogg", "link.ogg", "two-links.ogg");
    Concatenate("two-links.ogg", "link.ogg", "chained.ogg");
    Concatenate("link.opus", "link.opus", "chained.opus");

    const char* cut = "s the header gives; written as far as it goes (--allow-truncated accepts this)";
    const char* oggCut = "s, before the end its Ogg stream marks; written as far as it goes (--allow-truncated";
    const char* damaged = "s lost); the rest was written (--allow-truncated accepts this)";
    std::vector<Case> cases;
    for (const Via via : {Via::Name, Via::Pipe}) {
        for (const char* kind : {"flac", "mp3", "ogg", "opus", "m4a", "mka", "wav"})
            cases.push_back({std::string("whole.") + kind, via, {}, 0, 1.0, 0.03, ""});
        for (const char* kind : {"flac", "mp3", "m4a", "mka", "wav"})
            cases.push_back({std::string("cut.") + kind, via, {}, 1, 0.5, 0.45, cut});
        for (const char* kind : {"ogg", "opus"})
            cases.push_back({std::string("cut.") + kind, via, {}, 1, 0.5, 0.45, oggCut});
        // Noise over a tenth of the bytes takes about a tenth of the sound
        // (Ogg loses the pages around it too).
        for (const char* kind : {"flac", "mp3", "ogg", "opus", "m4a"})
            cases.push_back({std::string("damaged.") + kind, via, {}, 1, 0.8, 0.15, damaged});
        cases.push_back({"chained.ogg", via, {}, 0, 1.5, 0.01, ""});
        cases.push_back({"chained.opus", via, {}, 0, 1.0, 0.01, ""});
    }
    cases.push_back({"cut.flac", Via::Pipe, {"--allow-truncated"}, 0, 0.5, 0.45, "; written as far as it goes\n"});
    cases.push_back({"cut.ogg", Via::Name, {"--allow-truncated"}, 0, 0.5, 0.45, "; written as far as it goes\n"});
    cases.push_back({"damaged.mp3", Via::Name, {"--allow-truncated"}, 0, 0.8, 0.15, "; the rest was written\n"});
    // Where: the damage begins after more than half of the sound.
    cases.push_back({"damaged.flac", Via::Name, {}, 1, 0.8, 0.15, "damaged data after 0.5"});
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c));
        Check(c, Process(c.input, c.via, c.options), Path("out.wav"));
    }
}

// A FIFO given by name is read once: its end is judged from what came
// through, not read again (which would wait for a writer for ever).
TEST_F(ToolInput, AChainedOggStreamFromAFifoIsReadToItsEnd) {
    Tones("link.wav", kRate);
    Ffmpeg("-i link.wav -c:a libvorbis link.ogg");
    Concatenate("link.ogg", "link.ogg", "chained.ogg");
    ASSERT_EQ(mkfifo(Path("fifo.ogg").c_str(), 0600), 0);
    const int code = Shell("cd " + Quoted(dir_) + " && ( cat chained.ogg > fifo.ogg & ) && timeout 60 '" +
                           KESTROVAN_TOOL + "' fifo.ogg out.wav 2> err.txt");
    EXPECT_EQ(code, 0) << ReadText(Path("err.txt"));
    EXPECT_EQ(ReadText(Path("err.txt")), "");
    EXPECT_NEAR(static_cast<double>(ReadAudio(Path("out.wav")).frames()) / kRate, 1.0, 0.01);
}

// A sample rate outside 1 Hz to 1 MHz in a header is damage, not a rate:
// refused with what the header says, and nothing written.
TEST_F(ToolInput, AHeaderRateOutsideOneHertzToOneMegahertzIsRefused) {
    AiffWithRate("zero.aiff", std::vector<unsigned char>(10, 0));
    AiffWithRate("nan.aiff", {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0});
    AiffWithRate("huge.aiff", {0x43, 0xE3, 0x80, 0, 0, 0, 0, 0, 0, 0});  // 2^996, about 6.7e299
    AiffWithRate("fine.aiff", {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});  // 44100
    WriteAudio(Path("fast.wav"), Make(kRate, 2, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, [](long, int) { return 0.1; }));
    std::string wav = ReadText(Path("fast.wav"));
    const unsigned char rate[4] = {0x00, 0x94, 0x35, 0x77};  // 2,000,000,000, little-endian
    std::copy(rate, rate + 4, wav.begin() + 24);
    std::ofstream(Path("fast.wav"), std::ios::binary) << wav;
    const Case cases[] = {
        {"zero.aiff", Via::Name, {}, 1, 0.0, 0.0, "zero.aiff: its header gives a sample rate of 0 Hz; a rate from 1 Hz to 1 MHz is needed"},
        {"nan.aiff", Via::Name, {}, 1, 0.0, 0.0, "its header gives no sample rate (not a number)"},
        {"huge.aiff", Via::Name, {}, 1, 0.0, 0.0, "its header gives a sample rate of 6.69692"},
        {"fast.wav", Via::Name, {}, 1, 0.0, 0.0, "its header gives a sample rate of 2000000000 Hz"},
        {"fine.aiff", Via::Name, {}, 0, 1000.0 / kRate, 0.0, ""},
        {"zero.aiff", Via::Pipe, {}, 1, 0.0, 0.0, "standard input: not an audio file that can be read ("},
        {"fast.wav", Via::Pipe, {}, 1, 0.0, 0.0, "standard input: its header gives a sample rate of 2000000000 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c));
        Check(c, Process(c.input, c.via, c.options), Path("out.wav"));
    }
}

// What cannot be read is said once, not wrapped in itself.
TEST_F(ToolInput, AnUnreadableInputIsSaidOnce) {
    std::ofstream(Path("text.wav")) << "not audio at all\n";
    for (const Via via : {Via::Name, Via::Pipe}) {
        const Result r = Process("text.wav", via, {});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(": not an audio file that can be read ("), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("read (not an audio file"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("No Error"), std::string::npos) << r.err;
    }
    const Result device = Run({"/dev/zero", Path("out.wav")});
    EXPECT_EQ(device.code, 1);
    EXPECT_EQ(device.err.find("No Error"), std::string::npos) << device.err;
    EXPECT_EQ(device.err.find("read (not an audio file"), std::string::npos) << device.err;
}

}  // namespace
