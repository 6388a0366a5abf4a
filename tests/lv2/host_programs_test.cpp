// The bundle in the LV2 hosts people use, each run headless: GStreamer's LV2
// bridge through gst-launch and ecasound on generated files, and Ardour's
// Lua session tool on what its generic editor shows. Each host gets a search
// path that holds our bundle alone, and every run is bounded in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bundle_plugins.h"
#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"
#include "lv2_signals.h"
#include "stereo_files.h"
#include "support/run_program.h"

namespace kestrovan::test {
namespace {

constexpr int kRate = 48000;
// Long enough for a stretch after the longer latency that the effect has
// settled on.
constexpr int kFrames = 2 * kRate;
// A host that hangs is ended after this long.
const char* const kTimeLimit = "120";

// Each plug-in of the bundle's list, as the hosts name it.
struct TPluginCase {
    std::string name;
    const lv2::TPluginDescription* plugin;
    std::string uri;
    std::string gstreamerElement;  // the URI with its colons as dashes
    std::size_t latency;           // frames at kRate
};
std::vector<TPluginCase> PluginCases() {
    std::vector<TPluginCase> cases;
    for (const TPluginDescription* plugin : BundlePlugins()) {
        std::string element = plugin->uri;
        std::replace(element.begin(), element.end(), ':', '-');
        cases.push_back({TestName(*plugin), plugin, plugin->uri, element, ExpectedLatency(*plugin, kRate)});
    }
    return cases;
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// How much quieter each channel of Output is than Input over the end of the
// file, where the effect has long settled: output frames against the input
// frames Latency before them.
void ExpectRemoved(const TStereoSignal& input, const TStereoSignal& output, std::size_t latency, double atLeastDb) {
    ASSERT_EQ(output.size(), input.size());
    const std::size_t from = output.size() - 16384, to = output.size();
    const double left = LevelDb(output.left, from, to) - LevelDb(input.left, from - latency, to - latency);
    const double right = LevelDb(output.right, from, to) - LevelDb(input.right, from - latency, to - latency);
    std::printf("level change: left %.1f dB, right %.1f dB\n", left, right);
    EXPECT_LE(left, -atLeastDb);
    EXPECT_LE(right, -atLeastDb);
}

class HostPrograms : public ::testing::TestWithParam<TPluginCase> {
protected:
    // Runs Program with Arguments under the time limit, with the bundle's
    // search path and Environment; fails the test when it does not end well.
    void Run(const std::string& program, std::vector<std::string> arguments,
             std::vector<std::string> environment = {}) {
        arguments.insert(arguments.begin(), {"--kill-after=10", kTimeLimit, program});
        environment.push_back("LV2_PATH=" + folder_.SearchPath());
        TProgramRun run{"timeout", arguments, environment};
        run.output = (folder_ / "output.txt").string();
        run.errors = (folder_ / "errors.txt").string();
        const int status = RunProgram(run);
        EXPECT_EQ(status, 0) << program << " failed:\n"
                             << FileText(run.output) << FileText(run.errors);
    }

    // In.wav through the plug-in in a gst-launch pipeline with the element's
    // Properties ("name=value"), into out.wav; what came out.
    TStereoSignal ThroughGStreamer(const TStereoSignal& input, const std::vector<std::string>& properties) {
        WriteStereo(folder_ / "in.wav", input, kRate);
        std::vector<std::string> pipeline = {"-q", "filesrc", "location=" + (folder_ / "in.wav").string(), "!",
                                             "wavparse", "!", "audioconvert", "!", GetParam().gstreamerElement};
        pipeline.insert(pipeline.end(), properties.begin(), properties.end());
        for (const char* rest : {"!", "audioconvert", "!", "audio/x-raw,format=F32LE", "!", "wavenc", "!", "filesink"})
            pipeline.push_back(rest);
        pipeline.push_back("location=" + (folder_ / "out.wav").string());
        // A registry of its own, so that the run scans our bundle afresh
        // and leaves the user's cache alone.
        Run("gst-launch-1.0", pipeline, {"GST_REGISTRY=" + (folder_ / "gstreamer-registry.bin").string()});
        return ReadStereo(folder_ / "out.wav");
    }

    // In.wav through ecasound's LV2 host into out.wav, with every control
    // given: ecasound sets the controls it is not given to 0, not to their
    // defaults. The controls at their defaults but the switches as given.
    TStereoSignal ThroughEcasound(const TStereoSignal& input, bool centre, bool lifter) {
        WriteStereo(folder_ / "in.wav", input, kRate);
        std::string effect = std::string("-elv2:") + GetParam().uri;
        const lv2::TPluginDescription& plugin = *GetParam().plugin;
        for (int c = 0; c < plugin.controlCount; ++c) {
            float value = plugin.controls[c].defaultValue;
            if (c == kEnableCentre) value = centre ? 1.0f : 0.0f;
            if (c == kEnableLifter) value = lifter ? 1.0f : 0.0f;
            effect += "," + ShortestFloatText(value);
        }
        Run("ecasound", {"-q", "-f:f32_le,2," + std::to_string(kRate), "-i", (folder_ / "in.wav").string(), "-o",
                         (folder_ / "out.wav").string(), effect});
        return ReadStereo(folder_ / "out.wav");
    }

    TBundleFolder folder_{"kestrovan-hosts-"};
};

// GStreamer starts both method switches off, whatever their defaults (it
// gives every check box the default false): the plug-in then passes the
// input through, delayed by its latency, which GStreamer does not take back.
TEST_P(HostPrograms, GStreamerWithTheMethodsOffDelaysByTheLatency) {
    const TStereoSignal input = Noise(kFrames, 41);
    const TStereoSignal output = ThroughGStreamer(input, {});
    ASSERT_EQ(output.size(), input.size());
    EXPECT_EQ(BestDelay(input, output, 20000), GetParam().latency);
    EXPECT_LT(DelayedDifference(input, output, GetParam().latency), 1e-5);
}

TEST_P(HostPrograms, GStreamerWithTheCentreMethodOnRemovesACentredTone) {
    const TStereoSignal input = CentredTone(kFrames, kRate, 440.0);
    ExpectRemoved(input, ThroughGStreamer(input, {"enable-center-channel-method=true"}), GetParam().latency, 60.0);
}

// ecasound does not take the latency back either.
TEST_P(HostPrograms, EcasoundWithTheMethodsOffDelaysByTheLatency) {
    const TStereoSignal input = Noise(kFrames, 43);
    const TStereoSignal output = ThroughEcasound(input, false, false);
    ASSERT_EQ(output.size(), input.size());
    EXPECT_EQ(BestDelay(input, output, 20000), GetParam().latency);
    EXPECT_LT(DelayedDifference(input, output, GetParam().latency), 1e-5);
}

TEST_P(HostPrograms, EcasoundGivenEveryDefaultRemovesACentredTone) {
    const TStereoSignal input = CentredTone(kFrames, kRate, 440.0);
    ExpectRemoved(input, ThroughEcasound(input, true, false), GetParam().latency, 60.0);
}

// Ardour's generic editor shows a list's entry only when the control's value
// is exactly one of the list's values. In Ardour's own session, at the
// defaults and after each preset, every list holds the value of the entry
// the editor shows for the same setting, labelled as the editor labels it.
TEST_P(HostPrograms, ArdourShowsEveryListAtTheEditorsEntry) {
    const TPluginDescription& plugin = *GetParam().plugin;
    std::string presets;
    for (int i = 0; i < plugin.presetCount; ++i) presets += std::string(plugin.presets[i].name) + "\n";
    const std::string home = (folder_ / "home").string();
    Run("ardour7-lua", {KESTROVAN_ARDOUR_SCRIPT},
        {"KESTROVAN_URI=" + GetParam().uri, "KESTROVAN_PRESETS=" + presets,
         "KESTROVAN_SESSION=" + (folder_ / "session").string(), "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
         "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"});

    // What Ardour showed, by state and control name.
    std::map<std::string, std::map<std::string, std::string>> shown;
    std::istringstream lines(FileText(folder_ / "output.txt"));
    std::string maker;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "maker") maker = fields[1];
        if (fields.size() == 4) shown[fields[0]][fields[1]] = fields[3];
    }
    EXPECT_EQ(maker, "Kestrovan developers");

    std::vector<std::pair<std::string, std::vector<float>>> states = {
        {"defaults", std::vector<float>(kParameterCount)}};
    for (const TParameterInfo& p : kParameters) states[0].second[static_cast<std::size_t>(p.index)] = p.defaultValue;
    for (int i = 0; i < plugin.presetCount; ++i) {
        float values[kParameterCount];
        plugin.presets[i].Values(values);
        states.push_back({plugin.presets[i].name, std::vector<float>(values, values + kParameterCount)});
    }
    for (const auto& [state, values] : states) {
        SCOPED_TRACE(state);
        ASSERT_EQ(shown.count(state), 1u) << FileText(folder_ / "output.txt") << FileText(folder_ / "errors.txt");
        for (const TParameterInfo& p : kParameters) {
            if (p.kind == ParameterKind::Switch) continue;
            const int entry = ValueToEntry(values[static_cast<std::size_t>(p.index)], p.entries.count);
            EXPECT_EQ(shown[state][p.name], p.entries[entry]) << p.name;
            std::printf("[ measured ] Ardour, %s: %s shows \"%s\"\n", state.c_str(), p.name,
                        shown[state][p.name].c_str());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, HostPrograms, ::testing::ValuesIn(PluginCases()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace kestrovan::test
