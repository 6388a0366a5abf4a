// kestrovan --analyse and --balance through the built tool, on mixes made
// here: a harmonic voice at a known balance over an accompaniment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/vocal_mix.h"
#include "tools/command_line/usage.h"

// Runs the built command-line tool as a child process and judges it by its exit status, its
// messages and the samples it writes. Each test has a folder of its own; where audio is needed it
// writes mixes of known balance there, passes their paths to the tool and reads back the files it
// made. Separation is measured against the voice and accompaniment that were summed into the
// input, so those tests keep the TVocalMix and not just the sum. Runs within a test share the
// files that catch the tool's output, so they go one after another.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    // Stays -1 when the tool could not be started; a signal gives 128 plus its number, such as 134
    // for an abort (signal 6).
    int code = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AnalyseBalance : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests run by parallel processes out of each
        // other's files. Leftovers under the same name are removed first, so each test starts with
        // an empty folder.
        folder_ = fs::temp_directory_path() /
                  ("kestrovan-balance-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Path(const std::string& name) const { return folder_ / name; }

    // Runs the tool with Args; Input, when given, becomes its standard input.
    ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "") const {
        // Both files are emptied at the start of a run, so their text is copied into ToolRun
        // before the next one.
        const fs::path out = folder_ / "stdout.txt", err = folder_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{KESTROVAN_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings of all, so all is complete before the first pointer is
        // taken and is not changed afterwards. No shell is involved, so a value with a space, such
        // as "-6.5 dB", stays one argument.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ToolRun run;
        if (posix_spawn(&pid, KESTROVAN_TOOL, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = Slurp(out);
        run.err = Slurp(err);
        return run;
    }

    // Writes stereo samples as floats, so the file holds them without rounding; there are half as
    // many frames as samples. A failed open is reported with EXPECT because gtest's fatal ASSERT
    // macros work only in functions that return void.
    std::string Write(const std::string& name, const std::vector<float>& interleaved, int rate = 44100) const {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        const std::string path = Path(name).string();
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << path;
        if (file == nullptr) return path;
        sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / 2));
        sf_close(file);
        return path;
    }

    static std::vector<float> Read(const std::string& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << path;
        if (file == nullptr) return {};
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }

    fs::path folder_;
};

// Sums in double to keep precision over hundreds of thousands of products; the longer vector's
// tail is ignored.
double Dot(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += static_cast<double>(a[i]) * b[i];
    return sum;
}

// What the effect did to the two parts of a mix, from its output: the
// accompaniment's level is the output's projection on it; whatever else
// remains (the voice's residue and any damage to the accompaniment) counts
// against the vocal's reduction, so the figure errs on the low side.
struct Separation {
    double vocalReduction;     // dB
    double accompanimentGain;  // dB
};
Separation Measure(const std::vector<float>& output, const kestrovan::test::TVocalMix& mix) {
    EXPECT_EQ(output.size(), mix.voice.size());
    // The least-squares factor of the accompaniment in the output. If the output were 0.5 times
    // the accompaniment plus 0.1 times a voice uncorrelated with it, a would be 0.5, the rest 0.1
    // times the voice, the reduction 20 dB and the gain about -6 dB. The accompaniment must not be
    // silent, as its energy is the divisor.
    const double a = Dot(output, mix.accompaniment) / Dot(mix.accompaniment, mix.accompaniment);
    std::vector<float> rest(output.size());
    for (std::size_t i = 0; i < rest.size(); ++i)
        rest[i] = static_cast<float>(output[i] - a * mix.accompaniment[i]);
    // The reduction compares energies and takes the factor 10, the gain compares amplitudes and
    // takes 20. The logarithm needs a above 0, so the accompaniment must not come out inverted.
    return {10.0 * std::log10(Dot(mix.voice, mix.voice) / Dot(rest, rest)), 20.0 * std::log10(a)};
}

kestrovan::test::TVocalMix Mix(double balance, double seconds = 6.0) {
    kestrovan::test::TVocalMixSettings settings;
    settings.balanceDecibels = balance;
    settings.seconds = seconds;
    return kestrovan::test::MakeVocalMix(settings);
}

TEST_F(AnalyseBalance, ReportsTheVoicesBalanceCentredOrNoVoice) {
    struct Case {
        double balance;  // NAN: no voice
        const char* line;
    };
    const Case cases[] = {
        {0.0, "lead vocal: centred"},
        {1.0, "lead vocal: 1.0 dB louder on the left"},
        {-1.0, "lead vocal: 1.0 dB louder on the right"},
        {2.0, "lead vocal: 2.0 dB louder on the left"},
        {-2.0, "lead vocal: 2.0 dB louder on the right"},
        {4.0, "lead vocal: 4.0 dB louder on the left"},
        {-4.0, "lead vocal: 4.0 dB louder on the right"},
        {NAN, "lead vocal: no centred voice was found"},  // silence
        {NAN, "lead vocal: no centred voice was found"},  // noise
    };
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<float> samples;
        // Rows 0 to 6 have a voice, so once seven files are written the next is row 7, the
        // silence, and row 8 gets the noise. A row added before these two has to move the 7 as
        // well.
        if (!std::isnan(cases[i].balance)) samples = Mix(cases[i].balance, 4.0).Mixed();
        else if (files.size() == 7) samples.assign(2 * 44100 * 3, 0.0f);
        else samples = kestrovan::test::MakeStereoNoise(44100, 3.0, 0.3, 5);
        files.push_back(Write("mix" + std::to_string(i) + ".wav", samples));
    }

    std::vector<std::string> args{"--analyse"};
    args.insert(args.end(), files.begin(), files.end());
    const ToolRun plain = Tool(args);
    ASSERT_EQ(plain.code, 0) << plain.err;
    // The newline keeps a longer line from matching. Both rows without a voice look for the same
    // text here; the JSON pass below checks them one by one, by position.
    for (const Case& c : cases) EXPECT_NE(plain.out.find(std::string(c.line) + "\n"), std::string::npos) << c.line;
    EXPECT_NE(plain.out.find("advice: the vocal is 2.0 dB louder on the left: use --balance auto\n"),
              std::string::npos);
    EXPECT_NE(plain.out.find("duration 4.0 s, 44100 Hz\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("treated as centre at the defaults: nothing, the file is silent\n"), std::string::npos);

    args.insert(args.begin(), "--json");
    const ToolRun json = Tool(args);
    ASSERT_EQ(json.code, 0) << json.err;
    const std::regex figures("\"balance_db\": (null|-?[0-9.]+), \"centred\": (true|false)");
    std::size_t k = 0;
    for (auto it = std::sregex_iterator(json.out.begin(), json.out.end(), figures); it != std::sregex_iterator();
         ++it, ++k) {
        // Checked before cases[k] is read, since too many matches would run past the table; too
        // few show in the count after the loop.
        ASSERT_LT(k, std::size(cases));
        const double expected = cases[k].balance;
        SCOPED_TRACE(::testing::Message() << "file " << k << ": " << (*it)[0]);
        if (std::isnan(expected)) {
            EXPECT_EQ((*it)[1], "null");
            continue;
        }
        ASSERT_NE((*it)[1], "null");
        // Half a decibel either way is allowed, so 1.6 for a voice at 1.0 fails. The flag has no
        // such margin: a voice 1 dB off must not count as centred.
        EXPECT_NEAR(std::stod((*it)[1]), expected, 0.5);
        EXPECT_EQ((*it)[2], expected == 0.0 ? "true" : "false");
    }
    EXPECT_EQ(k, std::size(cases)) << json.out;
}

TEST_F(AnalyseBalance, RefusesWhatItCannotAnalyse) {
    const ToolRun none = Tool({"--analyse"});
    EXPECT_EQ(none.code, 2);
    const ToolRun json = Tool({"--json", Write("a.wav", Mix(0.0, 1.0).Mixed())});
    EXPECT_EQ(json.code, 2);
    EXPECT_NE(json.err.find("--json goes with --analyse"), std::string::npos) << json.err;
    // The missing file comes first, so the report on a.wav, written above, shows that the tool
    // goes on after a failure and still ends with 1.
    const ToolRun missing = Tool({"--analyse", Path("missing.wav").string(), Path("a.wav").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("missing.wav"), std::string::npos) << missing.err;
    EXPECT_NE(missing.out.find("lead vocal: centred"), std::string::npos) << missing.out;
    // The scaling test below passes 20 and "-6.5 dB" as valid values, so 21 is refused for its
    // size and "2 dBs" for its unit.
    for (const char* bad : {"left", "21", "-30", "nan", "", "2 dBs"}) {
        const ToolRun run = Tool({"--balance", bad, Path("a.wav").string(), Path("b.wav").string()});
        EXPECT_EQ(run.code, 2) << bad;
        EXPECT_NE(run.err.find("--balance"), std::string::npos) << run.err;
    }
}

TEST_F(AnalyseBalance, AutoBalanceTakesOutAnOffCentreVoiceAndKeepsTheAccompaniment) {
    const auto offCentre = Mix(2.0);
    const std::string input = Write("off.wav", offCentre.Mixed());
    // The run without --balance is the baseline: auto is judged by how far it improves on this,
    // not by an absolute figure.
    const ToolRun plain = Tool({input, Path("plain.wav").string()});
    ASSERT_EQ(plain.code, 0) << plain.err;
    const ToolRun balanced = Tool({"--balance", "auto", input, Path("auto.wav").string()});
    ASSERT_EQ(balanced.code, 0) << balanced.err;
    EXPECT_NE(balanced.err.find("the vocal is 2.0 dB louder on the left; it is centred for the effect"),
              std::string::npos)
        << balanced.err;
    const Separation before = Measure(Read(Path("plain.wav").string()), offCentre);
    const Separation after = Measure(Read(Path("auto.wav").string()), offCentre);
    std::printf("vocal reduction %.2f -> %.2f dB, accompaniment %.2f -> %.2f dB\n", before.vocalReduction,
                after.vocalReduction, before.accompanimentGain, after.accompanimentGain);
    // Going from 10 to 16 dB would just pass. The check after it makes sure the improvement is not
    // paid for with the accompaniment's level.
    EXPECT_GE(after.vocalReduction - before.vocalReduction, 6.0);
    EXPECT_NEAR(after.accompanimentGain, before.accompanimentGain, 0.5);

    // From standard input, which is measured as it is read: the same result.
    const ToolRun piped = Tool({"--balance", "auto", "-", Path("piped.wav").string()}, input);
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_NE(piped.err.find("standard input: the vocal is 2.0 dB louder on the left"), std::string::npos)
        << piped.err;
    const auto fromFile = Read(Path("auto.wav").string());
    const auto fromPipe = Read(Path("piped.wav").string());
    ASSERT_EQ(fromPipe.size(), fromFile.size());
    for (std::size_t i = 0; i < fromFile.size(); ++i) ASSERT_NEAR(fromPipe[i], fromFile[i], 1e-6) << i;

    // A FIFO given by name is read once, as standard input is.
    const std::string fifo = Path("fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until a reader opens it, so the copying has its own thread
    // while this one starts the tool.
    std::thread feeder([&] {
        std::ifstream in(input, std::ios::binary);
        std::ofstream out(fifo, std::ios::binary);
        out << in.rdbuf();
    });
    const ToolRun named = Tool({"--balance", "auto", "--type", "wav", fifo, Path("fifo-out.wav").string()});
    // Joined before the assertion, which returns from the test on failure: destroying a thread
    // that is still joinable ends the whole process.
    feeder.join();
    ASSERT_EQ(named.code, 0) << named.err;
    const auto fromFifo = Read(Path("fifo-out.wav").string());
    ASSERT_EQ(fromFifo.size(), fromFile.size());
    for (std::size_t i = 0; i < fromFile.size(); ++i) ASSERT_NEAR(fromFifo[i], fromFile[i], 1e-6) << i;

    // A centred voice is left as it is.
    const auto centred = Mix(0.0);
    const std::string centredInput = Write("centred.wav", centred.Mixed());
    ASSERT_EQ(Tool({centredInput, Path("centred-plain.wav").string()}).code, 0);
    const ToolRun centredRun = Tool({"--balance", "auto", centredInput, Path("centred-auto.wav").string()});
    ASSERT_EQ(centredRun.code, 0);
    EXPECT_NE(centredRun.err.find("the vocal is centred; the balance is left as it is"), std::string::npos);
    const Separation centredBefore = Measure(Read(Path("centred-plain.wav").string()), centred);
    const Separation centredAfter = Measure(Read(Path("centred-auto.wav").string()), centred);
    // With nothing to correct, auto has to match the plain run in both figures, within 0.5 dB.
    EXPECT_NEAR(centredAfter.vocalReduction, centredBefore.vocalReduction, 0.5);
    EXPECT_NEAR(centredAfter.accompanimentGain, centredBefore.accompanimentGain, 0.5);
}

TEST_F(AnalyseBalance, WithBothMethodsOffTheScalingUndoesItself) {
    const std::string input = Write("off.wav", Mix(2.0, 3.0).Mixed());
    ASSERT_EQ(Tool({"--centre", "off", input, Path("plain.wav").string()}).code, 0);
    const auto plain = Read(Path("plain.wav").string());
    for (const char* balance : {"auto", "3", "-6.5 dB", "20"}) {
        const std::string output = Path(std::string("scaled") + balance + ".wav").string();
        const ToolRun run = Tool({"--centre", "off", "--balance", balance, input, output});
        ASSERT_EQ(run.code, 0) << run.err;
        const auto scaled = Read(output);
        ASSERT_EQ(scaled.size(), plain.size());
        // Only the largest difference is kept, so a failure gives one message per balance, not one
        // per sample. The limit of 1e-6 is 120 dB below full scale.
        double worst = 0.0;
        for (std::size_t i = 0; i < plain.size(); ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(scaled[i]) - plain[i]));
        EXPECT_LE(worst, 1e-6) << balance;
    }
}

TEST_F(AnalyseBalance, HelpListsEveryOptionOfTheTableAndTheToolTakesEach) {
    const ToolRun help = Tool({"--help"});
    ASSERT_EQ(help.code, 0);
    for (const kestrovan::tool::TToolOption& option : kestrovan::tool::kToolOptions) {
        std::string spelling = std::string("--") + option.name;
        if (option.argument != nullptr) spelling += std::string(" ") + option.argument;
        EXPECT_NE(help.out.find(spelling), std::string::npos) << spelling;
        // Known to the parser: whatever it makes of the value, it is not an
        // unknown option.
        std::vector<std::string> args{std::string("--") + option.name};
        // 1 need not be a valid value for the option, so the exit status is not checked, only the
        // message.
        if (option.argument != nullptr) args.push_back("1");
        args.push_back("--help");
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << option.name << ": " << run.err;
    }
}

}  // namespace
