// The kestrovan tool on input that changes, is chained, cut short or
// damaged, made here with Debian's ffmpeg (and one hand-made MPEG stream),
// each given by name and through a pipe: what it says, its exit status and
// how much it writes.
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

    // Half a second of a centred tone with another tone hard left and a
    // third hard right, at Rate; or the centred tone alone, in mono.
    void Tones(const std::string& name, int rate, bool mono = false) {
        const std::string centre = "0.3*sin(2*PI*440*t)";
        const std::string expression =
            mono ? centre
                 : centre + "+0.3*sin(2*PI*1250*t)|" + centre + "+0.3*sin(2*PI*2100*t)";
        Ffmpeg("-f lavfi -i 'aevalsrc=" + expression + ":s=" + std::to_string(rate) + ":d=0.5' " + name);
    }

    // Both files one after the other, as one file.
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
    const char* input;
    Via via;
    std::vector<std::string> options;
    int code;
    double seconds;  // the length written (0: nothing)
    double slack;    // how far it may be from that
    const char* says;  // in what the tool says ("": nothing at all)
};

std::string Describe(const Case& c) {
    std::string text = std::string(c.input) + (c.via == Via::Name ? " by name" : " through a pipe");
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

}  // namespace
