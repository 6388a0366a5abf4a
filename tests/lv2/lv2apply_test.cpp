// The bundle in lv2apply, a real host on the command line: a generated file
// through the plug-in, with controls given by symbol.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lv2_signals.h"
#include "stereo_files.h"
#include "support/run_program.h"

namespace kestrovan::test {
namespace {

constexpr int kRate = 44100;
constexpr std::size_t kLatency = 6195;

class Lv2Apply : public ::testing::Test {
protected:
    // The output lv2apply writes for Input with Controls (symbol, value).
    TStereoSignal Apply(const TStereoSignal& input, const std::vector<std::pair<std::string, std::string>>& controls) {
        WriteStereo(folder_ / "in.wav", input, kRate);
        TProgramRun run{"lv2apply", {"-i", (folder_ / "in.wav").string(), "-o", (folder_ / "out.wav").string()},
                        {"LV2_PATH=" + folder_.SearchPath()}};
        for (const auto& [symbol, value] : controls) run.arguments.insert(run.arguments.end(), {"-c", symbol, value});
        run.arguments.push_back("urn:kestrovan:lv2:kestrovan");
        run.errors = (folder_ / "errors.txt").string();
        const int status = RunProgram(run);
        std::ifstream errors(run.errors);
        EXPECT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(errors), {});
        return ReadStereo(folder_ / "out.wav");
    }

    TBundleFolder folder_{"kestrovan-lv2apply-"};
};

TEST_F(Lv2Apply, MethodsOffGiveTheInputDelayedByTheLatency) {
    const TStereoSignal input = Noise(30000, 21);
    const TStereoSignal output =
        Apply(input, {{"enable_center_channel_method", "0"}, {"enable_cepstral_lifter_method", "0"}});
    ASSERT_EQ(output.size(), input.size());
    EXPECT_EQ(BestDelay(input, output, 10000), kLatency);
    EXPECT_LT(DelayedDifference(input, output, kLatency), 1e-5);
}

TEST_F(Lv2Apply, ModeBySymbolRemovesOrIsolatesTheCentre) {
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
        const std::size_t from = output.size() - 16384, to = output.size();
        for (int channel = 0; channel < 2; ++channel) {
            const auto& in = channel == 0 ? input.left : input.right;
            const auto& out = channel == 0 ? output.left : output.right;
            const double change = LevelDb(out, from, to) - LevelDb(in, from - kLatency, to - kLatency);
            EXPECT_GE(change, c.lowest);
            EXPECT_LE(change, c.highest);
        }
    }
}

}  // namespace
}  // namespace kestrovan::test
