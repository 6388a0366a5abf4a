// The bundle in lv2apply, a real host on the command line: a generated file
// through each plug-in of the bundle's list, with controls given by symbol.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bundle_plugins.h"
#include "lv2_signals.h"
#include "stereo_files.h"
#include "support/run_program.h"

namespace kestrovan::test {
namespace {

// Each test makes its signal in memory, and Apply carries it to the host program and back as WAV
// files in the fixture's scratch folder. The result is then compared with the input shifted by the
// latency that ExpectedLatency gives for the plug-in. Tones, files and expected latency all take
// this one rate, and the comparison holds only while they agree.
constexpr int kRate = 44100;

class Lv2Apply : public ::testing::TestWithParam<const TPluginDescription*> {
protected:
    std::size_t Latency() const { return ExpectedLatency(*GetParam(), kRate); }

    // The output lv2apply writes for Input with Controls (symbol, value).
    TStereoSignal Apply(const TStereoSignal& input, const std::vector<std::pair<std::string, std::string>>& controls) {
        WriteStereo(folder_ / "in.wav", input, kRate);
        TProgramRun run{"lv2apply", {"-i", (folder_ / "in.wav").string(), "-o", (folder_ / "out.wav").string()},
                        {"LV2_PATH=" + folder_.SearchPath()}};
        for (const auto& [symbol, value] : controls) run.arguments.insert(run.arguments.end(), {"-c", symbol, value});
        // The URI is lv2apply's positional argument, so it follows the options.
        run.arguments.push_back(GetParam()->uri);
        run.errors = (folder_ / "errors.txt").string();
        const int status = RunProgram(run);
        std::ifstream errors(run.errors);
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns
        // a value. The callers' size check ends the test when no output could be read.
        EXPECT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(errors), {});
        return ReadStereo(folder_ / "out.wav");
    }

    TBundleFolder folder_{"kestrovan-lv2apply-"};
};

TEST_P(Lv2Apply, MethodsOffGiveTheInputDelayedByTheLatency) {
    const std::size_t latency = Latency();
    const TStereoSignal input = Noise(30000, 21);
    const TStereoSignal output =
        Apply(input, {{"enable_center_channel_method", "0"}, {"enable_cepstral_lifter_method", "0"}});
    // Equal sizes keep the indices in DelayedDifference within the input.
    ASSERT_EQ(output.size(), input.size());
    EXPECT_EQ(BestDelay(input, output, 20000), latency);
    EXPECT_LT(DelayedDifference(input, output, latency), 1e-5);
}

TEST_P(Lv2Apply, ModeBySymbolRemovesOrIsolatesTheCentre) {
    const std::size_t latency = Latency();
    // Silence does not pass as removal: LevelDb stops at -300 dB and a tone of 0.5 reads about -9,
    // so an all-zero output would change by about -291 dB, below the -200 allowed.
    const struct {
        const char* mode;
        bool centred;  // the tones: one centred, or two hard-panned
        double lowest, highest;  // the output's level change, dB
    } cases[] = {
        {"0", true, -200.0, -20.0},
        {"0", false, -0.5, 0.5},
        {"1", true, -0.5, 0.5},
        {"1", false, -200.0, -20.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + (c.centred ? ", centred tone" : ", panned tones"));
        const int frames = 50000;
        const TStereoSignal input = c.centred ? CentredTone(frames, kRate, 1000.0) : PannedTones(frames, kRate);
        const TStereoSignal output = Apply(input, {{"mode", c.mode}});
        ASSERT_EQ(output.size(), input.size());
        // The last 16384 frames, 33616 to 50000, leave the start-up out of the measure. The
        // input's window lies the latency earlier, so a latency above 33616 would wrap the
        // unsigned start.
        const std::size_t from = output.size() - 16384, to = output.size();
        for (int channel = 0; channel < 2; ++channel) {
            const auto& in = channel == 0 ? input.left : input.right;
            const auto& out = channel == 0 ? output.left : output.right;
            const double change = LevelDb(out, from, to) - LevelDb(in, from - latency, to - latency);
            EXPECT_GE(change, c.lowest);
            EXPECT_LE(change, c.highest);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bundle, Lv2Apply, ::testing::ValuesIn(BundlePlugins()),
                         [](const auto& test) { return TestName(*test.param); });

}  // namespace
}  // namespace kestrovan::test
