// The bundle in lv2apply, a real host on the command line: a generated file
// through the plug-in, with controls given by symbol.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lv2_signals.h"
#include "support/run_program.h"

namespace kestrovan::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr std::size_t kLatency = 6195;

void WriteStereo(const fs::path& path, const TStereoSignal& s) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames;
    for (std::size_t i = 0; i < s.size(); ++i) {
        frames.push_back(s.left[i]);
        frames.push_back(s.right[i]);
    }
    EXPECT_EQ(sf_writef_float(file, frames.data(), static_cast<sf_count_t>(s.size())),
              static_cast<sf_count_t>(s.size()));
    sf_close(file);
}

TStereoSignal ReadStereo(const fs::path& path) {
    TStereoSignal s;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels != 2) {
        if (file != nullptr) sf_close(file);
        return s;
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        s.left.push_back(frames[i]);
        s.right.push_back(frames[i + 1]);
    }
    return s;
}

class Lv2Apply : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("kestrovan-lv2apply-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "lv2");
        // A search path that holds our bundle alone.
        fs::create_directory_symlink(KESTROVAN_LV2_BUNDLE, folder_ / "lv2" / "kestrovan.lv2");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The output lv2apply writes for Input with Controls (symbol, value).
    TStereoSignal Apply(const TStereoSignal& input, const std::vector<std::pair<std::string, std::string>>& controls) {
        WriteStereo(folder_ / "in.wav", input);
        TProgramRun run{"lv2apply", {"-i", (folder_ / "in.wav").string(), "-o", (folder_ / "out.wav").string()},
                        {"LV2_PATH=" + (folder_ / "lv2").string()}};
        for (const auto& [symbol, value] : controls) run.arguments.insert(run.arguments.end(), {"-c", symbol, value});
        run.arguments.push_back("urn:kestrovan:lv2:kestrovan");
        run.errors = (folder_ / "errors.txt").string();
        const int status = RunProgram(run);
        std::ifstream errors(run.errors);
        EXPECT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(errors), {});
        return ReadStereo(folder_ / "out.wav");
    }

    fs::path folder_;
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
