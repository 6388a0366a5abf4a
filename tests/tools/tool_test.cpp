// The kestrovan tool as users run it: the built program on audio files made
// here with libsndfile, with the real effect library behind it.
#include "tools/tool_fixture.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <regex>

#include "editor/edit_form.h"
#include "kestrovan/parameters.h"

namespace {

using namespace tooltest;
// ------------------------------------------------------------ the qualities

// The tool's qualities: the options that turn all of a quality's methods
// off, the delay of its output up to 50 kHz (twice that up to 100 kHz, four
// times above), and how far its Remove takes a centred tone down.
struct Quality {
    const char* name;
    std::vector<std::string> methodsOff;
    long delay;
    double removedDb;
};
const Quality kQualities[] = {
    {"standard", {"--centre", "off", "--lifter", "off"}, 1280, -20.0},
    {"high", {"--centre", "off"}, 16704, -30.0},
};

// ------------------------------------------------------------ alignment

// With the methods off the effect only delays: aligned, the output is the
// input; with --no-align it is the input delayed by the quality's latency.
// Tolerances: the rounding of a forward and inverse transform of up to 16384
// points in single precision (a few 1e-6 of full scale), or one step of a
// 16-bit file.
TEST_F(Tool, MethodsOffGiveTheInputBackInEveryQuality) {
    struct Case {
        int rate;
        long frames;
        int format;
        double tolerance;
    };
    const Case cases[] = {
        {44100, 100000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1e-5},
        {96000, 150000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1e-5},
        {192000, 120000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1e-5},
        {48000, 3000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32768},  // shorter than one block
    };
    for (const Case& c : cases) {
        WriteAudio(Path("in.wav"), Music(c.rate, c.frames, c.format));
        const Audio input = ReadAudio(Path("in.wav"));  // as the file holds it
        for (const Quality& q : kQualities) {
            const long delay = q.delay * (c.rate > 100000 ? 4 : (c.rate > 50000 ? 2 : 1));
            for (const bool align : {true, false}) {
                SCOPED_TRACE(std::string(q.name) + ", " + std::to_string(c.rate) + " Hz, " + std::to_string(c.frames) +
                             " frames, " + (align ? "aligned" : "--no-align"));
                const fs::path output = Path("out.wav");
                fs::remove(output);
                std::vector<std::string> args = {"--quality", q.name};
                args.insert(args.end(), q.methodsOff.begin(), q.methodsOff.end());
                if (!align) args.push_back("--no-align");
                args.push_back(Path("in.wav"));
                args.push_back(output);
                const Result r = Run(args);
                ASSERT_EQ(r.code, 0) << r.err;
                const Audio out = ReadAudio(output);
                ASSERT_EQ(out.rate, input.rate);
                ASSERT_EQ(out.channels, 2);
                // Float samples come in the extensible format chunk.
                const bool floating = (input.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
                ASSERT_EQ(out.format, floating ? (SF_FORMAT_WAVEX | SF_FORMAT_FLOAT) : input.format);
                ASSERT_EQ(out.frames(), input.frames());
                const long shift = align ? 0 : delay;
                for (long i = 0; i < out.frames(); ++i)
                    for (int ch = 0; ch < 2; ++ch) {
                        const double expected = i >= shift ? input.at(i - shift, ch) : 0.0;
                        ASSERT_NEAR(out.at(i, ch), expected, c.tolerance) << "frame " << i << " channel " << ch;
                    }
            }
        }
    }
}

// ------------------------------------------------------------ the methods

// A centred tone with a tone hard left and another hard right: removing
// takes out the centre and keeps the sides; isolating does the opposite.
TEST_F(Tool, RemoveTakesOutTheCentreAndIsolateKeepsOnlyItInEveryQuality) {
    constexpr int kRate = 44100;
    constexpr double kCentreHz = 440.0, kLeftHz = 1250.0, kRightHz = 2100.0;
    const Audio input = Make(kRate, 2, 3 * kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, [](long i, int c) {
        const double t = static_cast<double>(i) / kRate;
        return 0.3 * std::sin(2 * kPi * kCentreHz * t) + 0.3 * std::sin(2 * kPi * (c == 0 ? kLeftHz : kRightHz) * t);
    });
    WriteAudio(Path("mix.wav"), input);
    const long from = kRate / 2, to = 5 * kRate / 2;  // away from the edges

    struct Case {
        const char* mode;
        bool centreKept;  // else taken down by the quality's figure
        double sideDb;    // change of the side tones: at most this (negative) or about 0
    };
    for (const Quality& q : kQualities) {
        for (const Case& c : {Case{"remove", false, 0.0}, Case{"isolate", true, -30.0}}) {
            SCOPED_TRACE(std::string(q.name) + ", " + c.mode);
            const fs::path output = Path(std::string(q.name) + "-" + c.mode + ".wav");
            const Result r = Run({"--quality", q.name, "--mode", c.mode, Path("mix.wav"), output});
            ASSERT_EQ(r.code, 0) << r.err;
            const Audio out = ReadAudio(output);
            ASSERT_EQ(out.frames(), input.frames());
            for (int ch = 0; ch < 2; ++ch) {
                const double side = ch == 0 ? kLeftHz : kRightHz;
                const double centreChange = Decibels(ToneLevel(out, ch, kCentreHz, from, to) /
                                                     ToneLevel(input, ch, kCentreHz, from, to));
                const double sideChange =
                    Decibels(ToneLevel(out, ch, side, from, to) / ToneLevel(input, ch, side, from, to));
                if (c.centreKept) {
                    EXPECT_NEAR(centreChange, 0.0, 1.0) << "channel " << ch;
                } else {
                    EXPECT_LT(centreChange, q.removedDb) << "channel " << ch;
                }
                if (c.sideDb < 0) {
                    EXPECT_LT(sideChange, c.sideDb) << "channel " << ch;
                } else {
                    EXPECT_NEAR(sideChange, 0.0, 1.0) << "channel " << ch;
                }
            }
        }
    }
}

// ------------------------------------------------------------ parameters

struct WordCase {
    const char* option;
    const char* text;
    double expected;  // the value stored in the effect
};

// The stored value of Option's parameter in --print-parameters' output.
double Printed(const std::string& out, const std::string& option) {
    std::smatch m;
    const std::regex line("(^|\n)--" + option + ": [^=\n]* = ([-+0-9.e]+),");
    if (!std::regex_search(out, m, line)) return NAN;
    return std::stod(m[2]);
}

// Entries stand for their list value i / (n - 1), as the editor stores them;
// numbers go through the effect's formula for the parameter.
TEST_F(Tool, ParameterWordsAndNumbersStoreTheirValues) {
    const double log2_32 = std::log2(3.2);
    const WordCase cases[] = {
        {"gain", nullptr, 0.5},  // untouched: the effect's default
        {"mode", "isolate", 1.0},
        {"mode", "Remove", 0.0},
        {"gain", "+6 db", 0.65},
        {"gain", "6", 0.65},
        {"gain", "-3.5 dB", 0.4125},
        {"centre", "off", 0.0},
        {"center", "on", 1.0},
        {"lifter", "on", 1.0},
        {"bass-cutoff", "160 Hz", 3.0 / 8},         // the editor's entry 3
        {"bass-cutoff", "160", log2_32 / 4},        // 50 * 2^(4x) = 160
        {"treble-cutoff", "off", 1.0},
        {"treble-cutoff", "3.2 KHz", 1.0 / 8},      // the editor's entry 1
        {"treble-cutoff", "8k", 0.5},               // 2000 * 2^(4x) = 8000
        {"centre-width", "20%", 0.4},
        {"centre-width", "0.25", 0.25},
        {"centre-profile", "10: zero bottom, wide top", 1.0},
        {"phase-profile", "uniformly wide", 0.5},
        {"phase-window", "Pi/8", 0.25},             // the editor's entry 2
        {"phase-window", "0.125", 0.625},           // Pi / 2^(8(1 - x)) = Pi/8
        {"track-low", "C3", 1.0 / 3},
        {"track-low", "A3", 21.0 / 36},
        {"track-low", "130.8", 1.0 / 3},
        {"track-range", "2 Oct", 1.0 / 3},
        {"track-range", "2.5", 0.5},
        {"node-width", "max", 1.0},
        {"long-nodes", "suppress", 0.5},
        {"track-node", "8: Invert / +20db", 1.0},
        {"short-node", "3", 3.0 / 8},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + (c.text ? c.text : "(default)"));
        std::vector<std::string> args = {"--print-parameters"};
        if (c.text != nullptr) args.insert(args.end(), {std::string("--") + c.option, c.text});
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string shown = std::string(c.option) == "center" ? "centre" : c.option;
        EXPECT_NEAR(Printed(r.out, shown), c.expected, 1e-6) << r.out;
    }
}

// A value that is neither an entry nor a number in range is refused, in one
// line that names the range and the entries.
TEST_F(Tool, RefusedParameterValuesNameTheRange) {
    struct Refusal {
        const char* option;
        const char* text;
        const char* names;
    };
    const Refusal cases[] = {
        {"gain", "21", "-20 to +20"},
        {"gain", "loud", "+6 db"},
        {"bass-cutoff", "900", "50 to 800"},
        {"treble-cutoff", "1k", "2000 to 32000"},
        {"track-low", "C6", "C2 to C5"},
        {"track-range", "5 Oct", "1 to 4"},
        {"phase-window", "2", "Pi/256"},
        {"mode", "loud", "remove or isolate"},
        {"centre", "maybe", "on or off"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.text);
        const Result r = Run({std::string("--") + c.option, c.text, Path("in.wav"), Path("out.wav")});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    }
}

TEST_F(Tool, ListHelpAndVersion) {
    const Result list = Run({"--list"});
    ASSERT_EQ(list.code, 0);
    for (const char* option : {"mode", "gain", "centre", "bass-cutoff", "treble-cutoff", "centre-width",
                               "centre-profile", "phase-window", "phase-profile", "lifter", "track-low",
                               "track-range", "node-width", "long-nodes", "track-node", "short-node"})
        EXPECT_NE(("\n" + list.out).find(std::string("\n--") + option + ": "), std::string::npos) << option;

    const Result help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: kestrovan"), std::string::npos);

    const Result version = Run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_NE(version.out.find("kestrovan "), std::string::npos);
    EXPECT_NE(version.out.find("Kestrovan, a vocal remover / isolator plug-in"), std::string::npos) << version.out;
}

// The --print-parameters line of Option: "NAME = VALUE, DESCRIPTION, shown
// as ENTRY", or "" when there is none.
std::string PrintedLine(const std::string& out, const std::string& option) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("--" + option + ": ", 0) == 0) return line;
    return "";
}

std::string ShownAs(const std::string& line) {
    const auto at = line.rfind(", shown as ");
    return at == std::string::npos ? "(none)" : line.substr(at + 11);
}

// The note names a line gives in parentheses: "184.98 Hz (F#3)".
std::string NoteIn(const std::string& line) {
    std::smatch m;
    return std::regex_search(line, m, std::regex(R"(Hz \(([^)]*)\))")) ? m[1].str() : "(none)";
}

std::string FloatText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The tool names every entry of every parameter as the editor shows it,
// and spells the tracked pitches as the editor's range label does: the
// values of entry k of every list at once (the last entry for shorter
// lists) go in through --value, exactly as the editor stores them.
TEST_F(Tool, EveryEntryReadsTheSameInTheToolAndInTheEditor) {
    using namespace kestrovan;
    auto count = [](const TParameterInfo& p) { return p.kind == ParameterKind::Switch ? 2 : p.entries.count; };
    int longest = 0;
    for (const TParameterInfo& p : kParameters) longest = std::max(longest, count(p));
    TKestrovanEditForm form;
    for (int k = 0; k < longest; ++k) {
        std::vector<std::string> args = {"--print-parameters"};
        for (const TParameterInfo& p : kParameters) {
            const float value = EntryToValue(std::min(k, count(p) - 1), count(p));
            args.insert(args.end(), {"--value", std::string(p.symbol) + "=" + FloatText(value)});
            form.SetParameterValue(p.index, value);
        }
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        for (const TParameterInfo& p : kParameters) {
            const std::string line = PrintedLine(r.out, p.option);
            EXPECT_EQ(ShownAs(line), form.ShownText(p.index)) << line;
        }
        const std::string label = form.labLCDRange->Caption();
        const std::string low = label.substr(0, label.find(' '));
        const std::string high = label.substr(label.find(" to ") + 4, label.find(" (") - label.find(" to ") - 4);
        EXPECT_EQ(NoteIn(PrintedLine(r.out, "track-low")), low) << label;
        EXPECT_EQ(NoteIn(PrintedLine(r.out, "track-range")), high) << label;
    }
}

// The tool names a pitch with the editor's note names, also between the
// entries: 67.32 Hz is C2 (A = 440 Hz counts), not C#2.
TEST_F(Tool, PitchesBetweenTheEntriesAreNamedAsTheEditorNamesThem) {
    const Result r = Run({"--print-parameters", "--track-low", "67.32"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(NoteIn(PrintedLine(r.out, "track-low")), kestrovan::NoteName(67.32f));
    EXPECT_EQ(NoteIn(PrintedLine(r.out, "track-low")), "C2");
}

// The centre options also take the spelling "center"; --value takes a
// parameter by its option, identifier or caption in any letter case.
TEST_F(Tool, ParameterNamesInTheirSpellingsAndCases) {
    struct Case {
        std::vector<std::string> args;
        const char* option;
        const char* value;  // as --print-parameters prints it
    };
    const Case cases[] = {
        {{"--center-width", "30%"}, "centre-width", "0.6"},
        {{"--center-profile", "3"}, "centre-profile", "0.3"},
        {{"--center=off"}, "centre", "0"},
        {{"--value", "Gain=0.7"}, "gain", "0.7"},
        {{"--value", "GAIN=0.7"}, "gain", "0.7"},
        {{"--value", "bass_cutoff=1"}, "bass-cutoff", "1"},
        {{"--value", "Centre Width=0.1"}, "centre-width", "0.1"},
        {{"--value", "center-profile=0.9"}, "centre-profile", "0.9"},
        {{"--value", "Enable Cepstral Lifter Method=1"}, "lifter", "1"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--print-parameters"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << c.args.front() << ": " << r.err;
        const std::string line = PrintedLine(r.out, c.option);
        EXPECT_NE(line.find(std::string(" = ") + c.value + ", "), std::string::npos) << line;
    }
    const Result unknown = Run({"--value", "loudness=0.5", "--print-parameters"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("loudness"), std::string::npos) << unknown.err;
}

// Stored values print as the shortest text that reads back to the same
// float: 0.2, not 0.200000003.
TEST_F(Tool, PrintedValuesAreTheShortestTextThatReadsBack) {
    const Result r = Run({"--print-parameters", "--track-low", "67.32"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(PrintedLine(r.out, "centre-width").find("Centre Width = 0.2, "), std::string::npos) << r.out;
    EXPECT_NE(PrintedLine(r.out, "long-nodes").find("Long Nodes = 0.3, "), std::string::npos) << r.out;
    std::smatch m;
    const std::string low = PrintedLine(r.out, "track-low");
    ASSERT_TRUE(std::regex_search(low, m, std::regex(" = ([^,]*),")));
    const float printed = std::strtof(m[1].str().c_str(), nullptr);
    const float stored = static_cast<float>(std::log2(67.32L / 65.4L) / 3.0L);
    EXPECT_EQ(printed, stored) << low;
    std::string digits = m[1].str();
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    digits.erase(0, digits.find_first_not_of('0'));
    char shorter[64];
    std::snprintf(shorter, sizeof shorter, "%.*g", static_cast<int>(digits.size()) - 1, static_cast<double>(stored));
    EXPECT_NE(std::strtof(shorter, nullptr), stored) << "one digit fewer would not read back: " << shorter;
}

// --print-parameters NAME... shows only those parameters, in the order
// given; a name that is no parameter is wrong usage.
TEST_F(Tool, PrintParametersShowsTheNamedOnesAndRefusesUnknownNames) {
    const Result two = Run({"--print-parameters", "gain", "Track Low"});
    ASSERT_EQ(two.code, 0) << two.err;
    EXPECT_EQ(LineCount(two.out), 2) << two.out;
    EXPECT_EQ(two.out.rfind("--gain: ", 0), 0u) << two.out;
    EXPECT_NE(PrintedLine(two.out, "track-low"), "");

    const Result unknown = Run({"--print-parameters", "foo"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(LineCount(unknown.err), 1) << unknown.err;
    EXPECT_NE(unknown.err.find("\"foo\""), std::string::npos) << unknown.err;
}

// The Phase Window is described as the effect applies it: the window in
// radians is compared with a phase difference counted in units of Pi, so
// the difference accepted is Pi times the window (in degrees, 180 times it).
TEST_F(Tool, ThePhaseWindowIsDescribedByThePhaseDifferenceItAccepts) {
    struct Case {
        const char* entry;
        const char* says;
    };
    const Case cases[] = {
        {nullptr, "up to 0.3419 Pi (61.5 degrees)"},  // the default, 5Pi/16: Pi / 2^3.2 radians
        {"Pi/4", "up to 0.1963 Pi (35.3 degrees)"},   // Pi/16 radians
        {"0", "(2.21 degrees)"},                      // Pi/256 radians
        {"7Pi/16", "accepts every phase difference"},  // Pi/2 radians: more than Pi, all differences pass
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--print-parameters", "phase-window"};
        if (c.entry != nullptr) args.insert(args.end(), {"--phase-window", c.entry});
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    const Result list = Run({"--list"});
    EXPECT_NE(PrintedLine(list.out, "phase-window").find("61.5 degrees"), std::string::npos);
    EXPECT_EQ(list.out.find("times Pi (Pi/"), std::string::npos) << "the old description is gone";
}

// What --print-parameters says of the Phase Window is what the effect
// does: with the Phase Profile flat (weight 1 at every frequency), two
// equal-level tones are taken out as centre up to the phase difference it
// names and left alone beyond it. Margin: 8 degrees either side.
TEST_F(Tool, ThePhaseWindowTakesOutWhatItsDescriptionSays) {
    const Result print = Run({"--print-parameters", "phase-window", "--phase-profile", "5"});
    ASSERT_EQ(print.code, 0) << print.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(print.out, m, std::regex(R"(\(([0-9.]+) degrees\))"))) << print.out;
    const double degrees = std::stod(m[1]);
    const int rate = 44100;
    const double hz = 93.0 * rate / 4096;  // on a bin of the transform
    for (const double offset : {-8.0, 8.0}) {
        SCOPED_TRACE(degrees + offset);
        const double shift = (degrees + offset) * kPi / 180.0;
        WriteAudio(Path("in.wav"), Make(rate, 2, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, [&](long i, int c) {
                       return 0.5 * std::sin(2 * kPi * hz * static_cast<double>(i) / rate + (c == 1 ? shift : 0.0));
                   }));
        const Result r = Run({"-f", "--phase-profile", "5", Path("in.wav"), Path("out.wav")});
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio out = ReadAudio(Path("out.wav"));
        ASSERT_EQ(out.frames(), rate);
        const double kept = ToneLevel(out, 0, hz, 8192, rate - 8192) / 0.5;
        if (offset < 0) EXPECT_LT(kept, 0.1) << "inside the window: centre, taken out";
        else EXPECT_GT(kept, 0.9) << "outside the window: not centre, kept";
    }
}

// ------------------------------------------------------------ bad input

// Each refusal is one line naming the file and the reason, and leaves the
// output folder as it was.
TEST_F(Tool, BadInputIsRefusedAndWritesNothing) {
    const fs::path out = Path("out");
    fs::create_directories(out);
    WriteAudio(Path("mono.wav"),
               Make(44100, 1, 10000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, [](long, int) { return 0.1; }));
    WriteAudio(Path("three.wav"),
               Make(44100, 3, 10000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, [](long, int) { return 0.1; }));
    WriteAudio(Path("good.wav"), Music(44100, 10000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream(Path("empty.wav")).close();
    std::ofstream(Path("text.wav")) << "not audio at all\n";
    std::ofstream(out / "taken.wav") << "keep me";

    struct Case {
        std::string input, output;
        int code;
        std::string says;
    };
    const std::string good = Path("good.wav");
    const Case cases[] = {
        {Path("mono.wav"), out / "mono.wav", 1, "needs a stereo recording; this file has 1 channel"},
        {Path("three.wav"), out / "three.wav", 1, "needs a stereo recording; this file has 3 channels"},
        {Path("missing.wav"), out / "missing.wav", 1, "missing.wav: no such file"},
        {Path("empty.wav"), out / "empty.wav", 1, "empty.wav: the file is empty"},
        {Path("text.wav"), out / "text.wav", 1, "text.wav: not an audio file"},
        {good, out / "taken.wav", 1, "taken.wav: already exists; use --force"},
        {good, good, 2, "is the input file"},
        {good, Path("out/../good.wav"), 2, "is the input file"},
        {good, out / "good.xyz", 2, "names no audio format"},
    };
    const auto before = Listing(out);
    const std::string goodBytes = ReadText(good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        const Result r = Run({c.input, c.output});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("kestrovan: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(Listing(out), before);
    }
    EXPECT_EQ(ReadText(out / "taken.wav"), "keep me");
    EXPECT_EQ(ReadText(good), goodBytes);

    EXPECT_EQ(Run({}).code, 2);
    EXPECT_EQ(Run({good}).code, 2);
    EXPECT_EQ(Run({"--no-such-option", good, out / "x.wav"}).code, 2);

    const Result forced = Run({"--force", good, out / "taken.wav"});
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_EQ(ReadAudio(out / "taken.wav").frames(), 10000);
}

// An endless stream into a FIFO: a WAV header of unknown length, then
// silence for as long as the FIFO has a reader. The stream is open for
// writing once the reader has opened it, or never (Opened says which).
class EndlessWav {
public:
    explicit EndlessWav(const fs::path& fifo) : fifo_(fifo) {
        feeder_ = std::thread([this] { Feed(); });
    }
    ~EndlessWav() {
        stop_.store(true);
        feeder_.join();
    }
    bool Opened() const { return opened_.load(); }

private:
    void Feed() {
        // A write to a FIFO whose reader is gone fails instead of raising
        // SIGPIPE on this thread.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        int fd = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (fd < 0 && !stop_.load() && std::chrono::steady_clock::now() < deadline) {
            fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);  // fails until there is a reader
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0) return;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        opened_.store(true);
        // RIFF and data sizes of 0xFFFFFFFF: a stream of unknown length, 16-bit
        // stereo at 8000 Hz.
        const unsigned char header[44] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E',
                                          'f', 'm', 't', ' ', 16,   0,    0,    0,    1,   0,   2,   0,
                                          0x40, 0x1F, 0, 0, 0x00, 0x7D, 0, 0, 4, 0, 16, 0,
                                          'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF};
        bool open = write(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
        const std::vector<char> silence(4 * 8000, 0);  // a second
        while (open && !stop_.load()) open = write(fd, silence.data(), silence.size()) > 0;
        close(fd);
    }

    fs::path fifo_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread feeder_;
};

// An interrupted run leaves neither the output nor its temporary file. The
// input never ends, so the run is still going whenever the signal comes.
TEST_F(Tool, InterruptedRunLeavesNothing) {
    const fs::path fifo = Path("endless.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EndlessWav input(fifo);
    const fs::path out = Path("out");
    fs::create_directories(out);
    const pid_t pid = Start({fifo, out / "endless.flac"}, Path(".o"), Path(".e"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The output is written to an unnamed file where the file system has
    // them, to a hidden temporary where not.
    while (OpenFilesIn(pid, out).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(input.Opened());
    if (OpenFilesIn(pid, out).empty()) {
        kill(pid, SIGKILL);  // so that the feeder's writes end
        Wait(pid);
        FAIL() << "the output was never opened: " << ReadText(Path(".e"));
    }
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 128 + SIGINT) << ReadText(Path(".e"));
    EXPECT_TRUE(Listing(out).empty());
}

// Integer output saturates at full scale instead of wrapping, and says so.
TEST_F(Tool, LoudIntegerOutputSaturatesAndIsReported) {
    const Audio input = Make(44100, 2, 20000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, [](long i, int c) {
        return 0.8 * std::sin(2 * kPi * (c == 0 ? 300.0 : 410.0) * static_cast<double>(i) / 44100);
    });
    WriteAudio(Path("in.wav"), input);
    const Result r = Run({"--centre", "off", "--gain", "+20 db", Path("in.wav"), Path("loud.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("beyond full scale"), std::string::npos) << r.err;
    const Audio out = ReadAudio(Path("loud.wav"));
    ASSERT_EQ(out.frames(), input.frames());
    for (long i = 0; i < out.frames(); ++i)
        for (int ch = 0; ch < 2; ++ch) {
            const float x = input.at(i, ch);
            if (std::fabs(x) > 0.2f) {
                ASSERT_EQ(out.at(i, ch), x > 0 ? 32767.0f / 32768 : -1.0f) << "frame " << i;
            }
        }
}

// ------------------------------------------------------------ batch

// Many files at once, in parallel: each result under its input's name; a
// bad file is reported and the others are still written.
TEST_F(Tool, BatchWritesEachFileIntoTheFolder) {
    WriteAudio(Path("a.wav"), Music(44100, 30000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    WriteAudio(Path("b.flac"), Music(96000, 50000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    WriteAudio(Path("c.wav"), Make(44100, 1, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, [](long, int) { return 0.0; }));
    const Result r = Run({"-j", "2", "-o", Path("out"), Path("a.wav"), Path("b.flac"), Path("c.wav")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("c.wav: the effect needs a stereo recording"), std::string::npos) << r.err;
    EXPECT_EQ(Listing(Path("out")), (std::vector<std::string>{"a.wav", "b.flac"}));
    const Audio a = ReadAudio(Path("out/a.wav"));
    const Audio b = ReadAudio(Path("out/b.flac"));
    EXPECT_EQ(a.frames(), 30000);
    EXPECT_EQ(a.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(b.frames(), 50000);
    EXPECT_EQ(b.rate, 96000);
    EXPECT_EQ(b.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
}

// ------------------------------------------------------------ --quality high

// --quality high centres the lead's own balance unless --balance says
// otherwise, and says what it found: a tone 2 dB louder on the left goes;
// a mix of panned instruments alone has no lead, and its strongest in-phase
// part, 9.5 dB off centre, is left as it is.
TEST_F(Tool, HighQualityMeasuresTheLeadsBalanceAndKeepsToTheCentreWithoutALead) {
    constexpr int kRate = 44100;
    const double quieter = std::pow(10.0, -2.0 / 20.0);
    const Audio offCentre = Make(kRate, 2, 4 * kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, [&](long i, int c) {
        const double t = static_cast<double>(i) / kRate;
        return 0.3 * (c == 0 ? 1.0 : quieter) * std::sin(2 * kPi * 440.0 * t) +
               0.3 * std::sin(2 * kPi * (c == 0 ? 1250.0 : 2100.0) * t);
    });
    const Audio noLead = Make(kRate, 2, 4 * kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, [&](long i, int c) {
        const double t = static_cast<double>(i) / kRate;
        return (c == 0 ? 0.3 : 0.1) * std::sin(2 * kPi * 660.0 * t) +
               (c == 0 ? 0.1 : 0.3) * std::sin(2 * kPi * 1870.0 * t);
    });
    WriteAudio(Path("off.wav"), offCentre);
    WriteAudio(Path("nolead.wav"), noLead);
    const long from = kRate / 2, to = 7 * kRate / 2;
    auto change = [&](const Audio& out, const Audio& in, int ch, double hz) {
        return Decibels(ToneLevel(out, ch, hz, from, to) / ToneLevel(in, ch, hz, from, to));
    };

    const Result off = Run({"--quality", "high", "--progress", Path("off.wav"), Path("off-out.wav")});
    ASSERT_EQ(off.code, 0) << off.err;
    EXPECT_NE(off.err.find("the vocal is 2.0 dB louder on the left; it is centred for the effect"), std::string::npos)
        << off.err;
    const Audio offOut = ReadAudio(Path("off-out.wav"));
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_LT(change(offOut, offCentre, ch, 440.0), -20.0) << "channel " << ch;
        EXPECT_NEAR(change(offOut, offCentre, ch, ch == 0 ? 1250.0 : 2100.0), 0.0, 0.5) << "channel " << ch;
    }
    // --balance 0 keeps the centre: the tone 2 dB off it mostly stays.
    const Result centre = Run({"--quality", "high", "--balance", "0", Path("off.wav"), Path("off-centre.wav")});
    ASSERT_EQ(centre.code, 0) << centre.err;
    EXPECT_GT(change(ReadAudio(Path("off-centre.wav")), offCentre, 0, 440.0), -10.0);

    const Result none = Run({"--quality", "high", "--progress", Path("nolead.wav"), Path("nolead-out.wav")});
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_NE(none.err.find("the strongest in-phase part is 9.5 dB louder on the left, more than 4 dB off centre"),
              std::string::npos)
        << none.err;
    EXPECT_NE(none.err.find("the balance is left as it is"), std::string::npos) << none.err;
    const Audio noneOut = ReadAudio(Path("nolead-out.wav"));
    for (int ch = 0; ch < 2; ++ch)
        for (double hz : {660.0, 1870.0}) EXPECT_NEAR(change(noneOut, noLead, ch, hz), 0.0, 0.5) << ch << " " << hz;
}

TEST_F(Tool, QualityOptionsThatCannotWorkAreRefused) {
    WriteAudio(Path("in.wav"), Music(44100, 5000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--quality", "best"}, "--quality: \"best\" is neither standard nor high"},
        {{"--quality", "high", "--lifter", "on"}, "--quality high has no cepstral lifter"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(Path("in.wav"));
        args.push_back(Path("out.wav"));
        const Result r = Run(args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("out.wav")));
    }
}

}  // namespace
