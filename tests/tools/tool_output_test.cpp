// How the kestrovan tool puts its outputs in place: a full disk for every
// output format (a small tmpfs mounted here), a stop signal on either side
// of the moment the output is named (raised there by a preloaded shim), a
// killed run, and what a user of sox or ffmpeg expects of its outputs.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "tools/tool_fixture.h"

namespace {

using namespace tooltest;

constexpr int kRate = 44100;

// Runs Command under the shell; its exit status.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The output formats, each as the extension and the options that choose it.
struct Format {
    const char* extension;
    std::vector<std::string> options;
};
const Format kFormats[] = {
    {"wav", {}}, {"wav", {"--float"}}, {"flac", {}}, {"aiff", {}}, {"caf", {}},  {"au", {}},
    {"w64", {}}, {"mp3", {}},          {"ogg", {}},  {"opus", {}}, {"m4a", {}}, {"m4a", {"--bitrate", "256k"}},
};

std::string Describe(const Format& f) {
    std::string text = std::string(".") + f.extension;
    for (const auto& o : f.options) text += " " + o;
    return text;
}

// ------------------------------------------------------------ a full disk

// A file system of 128 KiB, mounted for the test (CI runs as root); the
// test is skipped where it cannot be mounted.
class FullDisk : public Tool {
protected:
    void SetUp() override {
        Tool::SetUp();
        small_ = Path("small");
        fs::create_directories(small_);
        if (mount("tmpfs", small_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=128k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the full-disk tests need root";
        mounted_ = true;
        // 20 s of two different channels: more than the disk holds in every format.
        WriteAudio(Path("in.wav"), Music(kRate, 20L * kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    }
    void TearDown() override {
        if (mounted_) umount2(small_.c_str(), MNT_DETACH);
        Tool::TearDown();
    }
    fs::path small_;
    bool mounted_ = false;
};

// Every format fails on a full disk with exit 1 and the system's words,
// leaves no temporary behind, and leaves an output that was there before
// as it was, with --force too.
TEST_F(FullDisk, EveryOutputFormatFailsAndLeavesTheOldOutputAsItWas) {
    for (const Format& f : kFormats) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(Describe(f) + (existing ? " over an existing output with --force" : ""));
            const fs::path out = small_ / (std::string("out.") + f.extension);
            if (existing) std::ofstream(out) << "keep me";
            std::vector<std::string> args = f.options;
            if (existing) args.push_back("--force");
            args.insert(args.end(), {Path("in.wav"), out});
            const Result r = Run(args);
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_NE(r.err.find(out.string() + ": cannot "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("(No space left on device)"), std::string::npos) << r.err;
            EXPECT_EQ(Listing(small_), existing ? std::vector<std::string>{out.filename()} : std::vector<std::string>{});
            if (existing) {
                EXPECT_TRUE(ReadText(out) == "keep me") << "the old output was replaced";
            }
            fs::remove(out);
        }
    }
}

// Standard output going to a file on a full disk says so too.
TEST_F(FullDisk, StandardOutputOnAFullDiskSaysSo) {
    for (const char* type : {"wav", "flac", "mp3"}) {
        SCOPED_TRACE(type);
        const fs::path out = small_ / (std::string("std.") + type);
        const int code = Shell(std::string("'") + KESTROVAN_TOOL + "' --type " + type + " " + Quoted(Path("in.wav")) +
                               " - > " + Quoted(out) + " 2> " + Quoted(Path("err.txt")));
        const std::string err = ReadText(Path("err.txt"));
        EXPECT_EQ(code, 1) << err;
        EXPECT_NE(err.find("standard output: cannot write the output (No space left on device)"), std::string::npos)
            << err;
        fs::remove(out);
    }
}

// ------------------------------------------------------------ signals

// Whether Folder's file system can hold unnamed files.
bool HasUnnamedFiles(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

class Signals : public Tool {
protected:
    // Runs the tool with the shim raising SIGTERM at Where; with Unnamed
    // false, as on a file system without unnamed files.
    Result RunWithSignal(const std::string& where, const std::vector<std::string>& args, bool unnamed = true) {
        setenv("LD_PRELOAD", KESTROVAN_SIGNAL_SHIM, 1);
        setenv("KESTROVAN_TEST_SIGNAL", where.c_str(), 1);
        if (!unnamed) setenv("KESTROVAN_TEST_NO_UNNAMED_FILES", "1", 1);
        // The sanitizer runtime must otherwise come first of all libraries.
        const char* asan = getenv("ASAN_OPTIONS");
        const std::string saved = asan != nullptr ? asan : "";
        setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
        const Result r = Run(args);
        unsetenv("LD_PRELOAD");
        unsetenv("KESTROVAN_TEST_SIGNAL");
        unsetenv("KESTROVAN_TEST_NO_UNNAMED_FILES");
        if (asan != nullptr) setenv("ASAN_OPTIONS", saved.c_str(), 1);
        else unsetenv("ASAN_OPTIONS");
        return r;
    }
};

// A stop that arrives after the last write but before the output has its
// name ends the run as interrupted, with nothing put in place; one that
// arrives after it is no interruption: the file is whole and written. The
// same where the output is written to a hidden temporary, on a file system
// without unnamed files.
TEST_F(Signals, AStopCountsUntilTheOutputIsNamedAndNotAfter) {
    WriteAudio(Path("in.wav"), Music(kRate, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const fs::path out = Path("out");
    fs::create_directories(out);
    struct Case {
        const char* extension;
        bool existing;
        bool unnamed;
    };
    for (const Case& c : {Case{"wav", false, true}, Case{"wav", true, true}, Case{"flac", false, true},
                          Case{"flac", true, true}, Case{"wav", false, false}, Case{"flac", true, false}}) {
        const bool existing = c.existing;
        const fs::path target = out / (std::string("song.") + c.extension);
        SCOPED_TRACE(target.filename().string() + (existing ? " over an existing output" : "") +
                     (c.unnamed ? "" : ", through a hidden temporary"));
        std::vector<std::string> args = {Path("in.wav"), target};
        if (existing) args.insert(args.begin(), "--force");

        if (existing) std::ofstream(target) << "keep me";
        const Result before = RunWithSignal("before-naming", args, c.unnamed);
        EXPECT_EQ(before.code, 128 + SIGTERM) << before.err;
        EXPECT_NE(before.err.find("interrupted; no file was left half written"), std::string::npos) << before.err;
        EXPECT_EQ(Listing(out), existing ? std::vector<std::string>{target.filename()} : std::vector<std::string>{});
        if (existing) {
            EXPECT_TRUE(ReadText(target) == "keep me") << "the old output was replaced";
        }

        const Result after = RunWithSignal("after-naming", args, c.unnamed);
        EXPECT_EQ(after.code, 0) << after.err;
        EXPECT_EQ(after.err.find("interrupted"), std::string::npos) << after.err;
        EXPECT_EQ(Listing(out), std::vector<std::string>{target.filename()});
        EXPECT_EQ(ReadAudio(target).frames(), kRate);
        fs::remove(target);
    }
}

// A run killed outright (no handler runs) leaves nothing behind where the
// file system has unnamed files: the output had no name yet.
TEST_F(Signals, AKilledRunLeavesNothing) {
    const fs::path out = Path("out");
    fs::create_directories(out);
    if (!HasUnnamedFiles(out)) GTEST_SKIP() << "the test folder's file system has no unnamed files (O_TMPFILE)";
    // Ten minutes of silence: a small file that takes a while to process.
    WriteAudio(Path("long.flac"), Make(8000, 2, 600L * 8000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                       [](long, int) { return 0.0; }));
    const pid_t pid = Start({Path("long.flac"), out / "long.wav"}, Path(".o"), Path(".e"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (OpenFilesIn(pid, out).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(OpenFilesIn(pid, out).empty()) << "the output was never opened";
    EXPECT_TRUE(Listing(out).empty()) << "the output has a name while it is written";
    kill(pid, SIGKILL);
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
    EXPECT_TRUE(Listing(out).empty());
}

// A batch stopped by a signal says how many of its files were written,
// and takes away the folder it made when none was.
TEST_F(Signals, AStoppedBatchCountsWhatWasWrittenAndLeavesNoEmptyFolder) {
    WriteAudio(Path("in.wav"), Music(kRate, kRate / 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    WriteAudio(Path("b.wav"), Music(kRate, kRate / 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    WriteAudio(Path("c.wav"), Music(kRate, kRate / 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    struct Case {
        const char* where;
        const char* says;
        std::vector<std::string> left;  // in the output folder; none: no folder
    };
    const Case cases[] = {
        {"before-naming", "interrupted; 0 of 3 written; no file was left half written", {}},
        {"after-naming", "interrupted; 1 of 3 written; no file was left half written", {"in.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const fs::path out = Path("made/out");
        const Result r = RunWithSignal(c.where, {"-j", "1", "-o", out, Path("in.wav"), Path("b.wav"), Path("c.wav")});
        EXPECT_EQ(r.code, 128 + SIGTERM) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.left.empty()) {
            EXPECT_FALSE(fs::exists(Path("made"))) << "the folders made for the batch stay";
        } else {
            EXPECT_EQ(Listing(out), c.left);
        }
        fs::remove_all(Path("made"));
    }
}

}  // namespace

namespace {

using namespace tooltest;

// What ffprobe says of File: "key=value" lines of Entries.
std::string Probe(const fs::path& file, const std::string& entries) {
    const fs::path text = file.parent_path() / ".probe.txt";
    Shell("ffprobe -v error -show_entries " + entries + " -of default=nw=1 " + Quoted(file) + " > " + Quoted(text));
    const std::string result = ReadText(text);
    fs::remove(text);
    return result;
}

class RoughEdges : public Tool {
protected:
    void SetUp() override {
        Tool::SetUp();
        WriteAudio(Path("in.wav"), Music(kRate, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    }
};

// Usage that cannot work is refused in one line that says why.
TEST_F(RoughEdges, UsageThatCannotWorkIsRefusedWithItsReason) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--suffix", ""}, "--suffix: give the text to add to each output's name"},
        {{"--suffix="}, "--suffix: give the text to add to each output's name"},
        {{"--bitrate", "1"}, "--bitrate: \"1\" is not a bit rate"},
        {{"--bitrate", "fast"}, "--bitrate: \"fast\" is not a bit rate"},
        {{"--bitrate", "192k", "-o", "x", "--type", "flac"}, "--bitrate is for lossy outputs"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(Path("in.wav"));
        const Result r = Run(args);
        EXPECT_EQ(r.code, 2) << c.says;
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"in.wav"}));
}

// Each output comes out as a user of ffmpeg expects it.
TEST_F(RoughEdges, OutputsAreWhatTheirNamesAndOptionsAsk) {
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i " + Quoted(Path("in.wav")) + " -c:a libmp3lame " +
                    Quoted(Path("lossy.mp3"))),
              0);
    struct Case {
        std::vector<std::string> args;  // the input and the output last
        const char* output;
        const char* entries;            // for ffprobe
        std::vector<std::string> says;  // lines of what ffprobe says
    };
    const Case cases[] = {
        // Lossless to M4A stays lossless; lossy input or a bit rate makes AAC.
        {{Path("in.wav"), "out.m4a"}, "out.m4a", "stream=codec_name,bits_per_raw_sample",
         {"codec_name=alac", "bits_per_raw_sample=16"}},
        {{Path("lossy.mp3"), "aac.m4a"}, "aac.m4a", "stream=codec_name", {"codec_name=aac"}},
        {{"--bitrate", "128k", Path("in.wav"), "128.m4a"}, "128.m4a", "stream=codec_name", {"codec_name=aac"}},
        {{"--pcm16", Path("lossy.mp3"), "pcm16.m4a"}, "pcm16.m4a", "stream=codec_name", {"codec_name=alac"}},
        // --bitrate in kbit/s, with or without its k, or in bit/s.
        {{"--bitrate", "96", Path("in.wav"), "96.mp3"}, "96.mp3", "stream=bit_rate", {"bit_rate=96000"}},
        {{"--bitrate", "64000", Path("in.wav"), "64.opus"}, "64.opus", "stream=codec_name", {"codec_name=opus"}},
        // --type with its dot.
        {{"--type", ".flac", Path("in.wav"), "typed.wav"}, "typed.wav", "stream=codec_name", {"codec_name=flac"}},
        // Float WAV in the extensible format chunk.
        {{"--float", Path("in.wav"), "float.wav"}, "float.wav", "stream=codec_name", {"codec_name=pcm_f32le"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args = c.args;
        args.back() = Path(args.back());
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string probed = Probe(Path(c.output), c.entries);
        for (const auto& line : c.says) EXPECT_NE(("\n" + probed).find("\n" + line + "\n"), std::string::npos) << probed;
    }
    // The float WAV's format chunk is the extensible one (tag 0xFFFE).
    const std::string wav = ReadText(Path("float.wav"));
    const auto fmt = wav.find("fmt ");
    ASSERT_NE(fmt, std::string::npos);
    EXPECT_EQ(wav.substr(fmt + 8, 2), std::string("\xFE\xFF"));
    EXPECT_EQ(ReadAudio(Path("float.wav")).format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
}

// FLAC keeps the recording's code (ISRC) and its cover picture, byte for
// byte; MP3 too, in its own frames.
TEST_F(RoughEdges, FlacAndMp3KeepTheIsrcAndTheCoverPicture) {
    ASSERT_EQ(Shell("cd " + Quoted(dir_) +
                    " && ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=32x24:d=1 -frames:v 1 cover.png"
                    " && ffmpeg -nostdin -v error -y -i in.wav -i cover.png -map 0 -map 1 -c:a flac -c:v copy"
                    " -disposition:v attached_pic -metadata ISRC=USRC17607839 -metadata title=Song tagged.flac"),
              0);
    for (const char* output : {"out.flac", "out.mp3"}) {
        SCOPED_TRACE(output);
        const Result r = Run({Path("tagged.flac"), Path(output)});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("not kept"), std::string::npos) << r.err;
        const std::string tags = Probe(Path(output), "format_tags=isrc,title,TSRC");
        EXPECT_NE(tags.find("USRC17607839"), std::string::npos) << tags;
        EXPECT_NE(tags.find("title=Song"), std::string::npos) << tags;
        ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i " + Quoted(Path(output)) +
                        " -map 0:v -c copy -f image2pipe " + Quoted(Path("picture.png"))),
                  0);
        EXPECT_TRUE(ReadText(Path("picture.png")) == ReadText(Path("cover.png"))) << "the picture changed";
    }
    // A WAV has no place for a picture, and says so.
    const Result wav = Run({Path("tagged.flac"), Path("out.wav")});
    ASSERT_EQ(wav.code, 0) << wav.err;
    EXPECT_NE(wav.err.find("not kept: "), std::string::npos) << wav.err;
    EXPECT_NE(wav.err.find("the cover art"), std::string::npos) << wav.err;
}

// A device or a FIFO without an extension is written as WAV, as "-" is; a
// folder among a batch's inputs is said to be one, and the rest is written.
TEST_F(RoughEdges, StreamsWithoutExtensionGetWavAndFoldersAreNamedSo) {
    const Result null = Run({Path("in.wav"), "/dev/null"});
    EXPECT_EQ(null.code, 0) << null.err;
    EXPECT_EQ(null.err, "");

    const fs::path fifo = Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return ReadText(fifo); });
    const Result r = Run({Path("in.wav"), fifo});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string got = reader.get();
    ASSERT_GT(got.size(), 12u);
    EXPECT_EQ(got.substr(0, 4), "RIFF");
    EXPECT_EQ(got.substr(8, 4), "WAVE");

    fs::create_directories(Path("album"));
    const Result batch = Run({"-o", Path("out"), Path("album"), Path("in.wav")});
    EXPECT_EQ(batch.code, 1) << batch.err;
    EXPECT_NE(batch.err.find(Path("album").string() + ": is a folder"), std::string::npos) << batch.err;
    EXPECT_EQ(Listing(Path("out")), (std::vector<std::string>{"in.wav"}));
}

// Run again on the same files, --suffix leaves the outputs of the first
// run alone instead of making song-karaoke-karaoke.
TEST_F(RoughEdges, ARerunWithTheSameSuffixSkipsItsOwnOutputs) {
    WriteAudio(Path("b.flac"), Music(kRate, kRate / 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    const Result first = Run({"--suffix", "-karaoke", Path("in.wav"), Path("b.flac")});
    ASSERT_EQ(first.code, 0) << first.err;
    const Result again = Run({"-f", "--suffix", "-karaoke", Path("b.flac"), Path("b-karaoke.flac"), Path("in.wav"),
                              Path("in-karaoke.wav")});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.err.find("b-karaoke.flac: skipped; its name already ends in -karaoke"), std::string::npos)
        << again.err;
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"b-karaoke.flac", "b.flac", "in-karaoke.wav", "in.wav"}));
}

// -q leaves only errors and warnings: not what --balance found.
TEST_F(RoughEdges, QuietHidesTheBalanceNotes) {
    const Result plain = Run({"--balance", "auto", Path("in.wav"), Path("a.wav")});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.err.find("in.wav: "), std::string::npos) << "a note without -q: " << plain.err;
    const Result quiet = Run({"-q", "--balance", "auto", Path("in.wav"), Path("b.wav")});
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// --help fits a terminal of 80 columns, and its usage names --list-presets.
TEST_F(RoughEdges, HelpFitsEightyColumns) {
    const Result help = Run({"--help"});
    ASSERT_EQ(help.code, 0);
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(help.out.find("  or:  kestrovan --list | --list-presets |"), std::string::npos) << help.out;
}

}  // namespace
