// The PipeWire filter chains the package ships, in a private PipeWire with
// WirePlumber and a session bus of their own (sockets in the test's folder,
// no devices): a null sink as the desktop's output, pw-play into the filter's
// device and pw-record from the null sink, as a program's sound goes on a
// desktop. Each program is bounded in time and ended by the test.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lv2_signals.h"
#include "stereo_files.h"
#include "support/run_program.h"

namespace kestrovan::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;

std::string FileText(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The level of the Frequency component of X, in dB of a full-scale sine.
double ToneLevelDb(const std::vector<float>& x, double frequency) {
    const double w = 2.0 * M_PI * frequency / kRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double magnitude = std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 1e-30));
    return 20.0 * std::log10(2.0 * magnitude / static_cast<double>(x.size()));
}

// A program that runs beside the test, under `timeout`, and is ended with
// Signal when the test is done with it.
class TBackground {
public:
    TBackground(const fs::path& folder, const std::string& name, std::vector<std::string> command,
                std::vector<std::string> environment, const char* signal = "TERM")
        : errors_(folder / (name + ".log")) {
        command.insert(command.begin(), {"-s", signal, "--kill-after=5", "60"});
        TProgramRun run{"timeout", command, environment};
        run.output = errors_.string();
        run.errors = (folder / (name + ".errors.log")).string();
        pid_ = StartProgram(run);
        EXPECT_GT(pid_, 0) << name;
    }
    ~TBackground() { Stop(); }
    TBackground(const TBackground&) = delete;
    TBackground& operator=(const TBackground&) = delete;

    // Sends the program its signal and waits for it.
    int Stop(int signal = SIGTERM) {
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        const int status = WaitForProgram(pid_);
        pid_ = -1;
        return status;
    }

private:
    fs::path errors_;
    pid_t pid_ = -1;
};

struct TChainCase {
    const char* name;
    const char* file;  // in packaging/pipewire/
    const char* sink;  // the device it makes
    bool isolate;
};
const TChainCase kChains[] = {
    {"Remove", "kestrovan-remove.conf", "kestrovan_remove", false},
    {"Isolate", "kestrovan-isolate.conf", "kestrovan_isolate", true},
};

class PipeWireFilterChain : public ::testing::TestWithParam<TChainCase> {
protected:
    void SetUp() override {
        for (const char* sub : {"run", "home/config", "home/state", "config/pipewire.conf.d"})
            fs::create_directories(folder_ / sub);
        fs::copy_file(KESTROVAN_PIPEWIRE_TEST_CONFIG, folder_ / "config/pipewire.conf");
        fs::copy_file(fs::path(KESTROVAN_PIPEWIRE_CHAINS) / GetParam().file,
                      folder_ / "config/pipewire.conf.d" / GetParam().file);
        const std::string run = (folder_ / "run").string();
        environment_ = {"XDG_RUNTIME_DIR=" + run, "PIPEWIRE_RUNTIME_DIR=" + run, "PIPEWIRE_REMOTE=pipewire-0",
                        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + run + "/bus",
                        "HOME=" + (folder_ / "home").string(),
                        "XDG_CONFIG_HOME=" + (folder_ / "home/config").string(),
                        "XDG_STATE_HOME=" + (folder_ / "home/state").string(), "LV2_PATH=" + folder_.SearchPath()};
    }

    std::vector<std::string> Environment(std::vector<std::string> more = {}) const {
        more.insert(more.end(), environment_.begin(), environment_.end());
        return more;
    }

    // Whether pw-link lists every one of Ports, asked until Seconds pass.
    bool WaitForPorts(const std::vector<std::string>& ports, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            TProgramRun run{"timeout", {"5", "pw-link", "--input"}, Environment()};
            run.output = (folder_ / "ports.txt").string();
            RunProgram(run);
            const std::string listed = FileText(run.output);
            bool all = true;
            for (const auto& port : ports) all = all && listed.find(port) != std::string::npos;
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    std::string Logs() const {
        std::string text;
        for (const char* log : {"pipewire.errors.log", "wireplumber.errors.log", "record.errors.log", "play.txt"})
            text += std::string("--- ") + log + "\n" + FileText(folder_ / log);
        return text;
    }

    TBundleFolder folder_{"kestrovan-pipewire-"};
    std::vector<std::string> environment_;
};

// A centred tone and a tone in the left channel alone, played into the
// filter's device: Remove takes the centred one out and keeps the other,
// Isolate the other way round.
TEST_P(PipeWireFilterChain, TakesTheCentreOutOfWhatAProgramPlays) {
    const int frames = 4 * kRate;
    TStereoSignal input = Tones(frames, kRate, 440.0, 0.25, 440.0, 0.25);
    const TStereoSignal left = Tones(frames, kRate, 1000.0, 0.25, 0.0, 0.0);
    for (int i = 0; i < frames; ++i) input.left[static_cast<std::size_t>(i)] += left.left[static_cast<std::size_t>(i)];
    WriteStereo(folder_ / "in.wav", input, kRate);

    const std::string run = (folder_ / "run").string();
    TBackground bus(folder_.path(), "dbus",
                    {"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + run + "/bus"}, Environment());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TBackground daemon(folder_.path(), "pipewire", {"pipewire"},
                       Environment({"PIPEWIRE_CONFIG_DIR=" + (folder_ / "config").string()}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TBackground manager(folder_.path(), "wireplumber", {"wireplumber"}, Environment());
    const std::string sink = GetParam().sink;
    ASSERT_TRUE(WaitForPorts({sink + ":playback_FL", sink + ":playback_FR", "test_sink:playback_FL"}, 20))
        << "the filter's device did not come up\n"
        << Logs();

    TBackground record(folder_.path(), "record",
                       {"pw-record", "--target", "test_sink", "-P", "stream.capture.sink=true", "--rate",
                        std::to_string(kRate), "--channels", "2", "--format", "f32",
                        (folder_ / "out.wav").string()},
                       Environment(), "INT");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TProgramRun play{"timeout", {"30", "pw-play", "--target", sink, (folder_ / "in.wav").string()}, Environment()};
    play.errors = (folder_ / "play.txt").string();
    EXPECT_EQ(RunProgram(play), 0) << Logs();
    // The plug-in's latency and the graph's buffers, then the end of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    record.Stop(SIGINT);
    manager.Stop();
    daemon.Stop();
    bus.Stop();

    const TStereoSignal output = ReadStereo(folder_ / "out.wav");
    ASSERT_GT(output.size(), static_cast<std::size_t>(frames) / 2) << Logs();
    const double centred = ToneLevelDb(output.left, 440.0);
    const double panned = ToneLevelDb(output.left, 1000.0);
    std::printf("[ measured ] %s: left channel 440 Hz (centred) %.1f dB, 1000 Hz (left only) %.1f dB\n",
                GetParam().name, centred, panned);
    if (GetParam().isolate) EXPECT_LT(panned, centred - 40.0);
    else EXPECT_LT(centred, panned - 40.0);
}

INSTANTIATE_TEST_SUITE_P(ShippedChains, PipeWireFilterChain, ::testing::ValuesIn(kChains),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kestrovan::test
