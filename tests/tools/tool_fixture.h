// What the tests of the kestrovan tool share: running the built program with
// its output streams captured, and audio files made and read with libsndfile.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tooltest {

namespace fs = std::filesystem;

// Gives a test the steps from made-up sound to measured result. Make or Music builds samples in
// memory, WriteAudio stores them, Tool::Run starts the program and waits for it, ReadAudio loads
// what it wrote, and ToneLevel with Decibels measures it. Start and Wait are also separate, so a
// test can act on the running process in between, for example with OpenFilesIn. The fixture's
// folder, new for each test, holds the files and the captured streams.
constexpr double kPi = 3.14159265358979323846;

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline int LineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// Starts the tool with Args, its output streams going to files beside.
inline pid_t Start(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* o = std::freopen(out.c_str(), "w", stdout);
        std::FILE* e = std::freopen(err.c_str(), "w", stderr);
        // Status 127, here and after a failed execv, tells the test that the tool never started;
        // _exit skips the exit handlers inherited from the test program.
        if (o == nullptr || e == nullptr) _exit(127);
        std::vector<char*> argv;
        std::string tool = KESTROVAN_TOOL;
        argv.push_back(tool.data());
        // execv wants writable char pointers, so the arguments are copied first; argv points into
        // these strings, which must not change or move afterwards.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

inline int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A process ended by SIGTERM, signal 15, gives 143.
    return 128 + WTERMSIG(status);
}

// Runs Command under the shell; its exit status (128 plus the signal's
// number when a signal ended it).
inline int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Makes the path one shell word, spaces included; the path itself must hold no single quote.
inline std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct Audio {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;  // interleaved
    long frames() const { return channels > 0 ? static_cast<long>(samples.size()) / channels : 0; }
    // In stereo, frame 3 of channel 1 is sample 3 * 2 + 1 = 7; the range is not checked.
    float at(long frame, int channel) const { return samples[static_cast<std::size_t>(frame * channels + channel)]; }
};

// A failed ASSERT leaves only this function, so the calling test goes on after it.
inline void WriteAudio(const fs::path& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = audio.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(file, audio.samples.data(), audio.frames()), audio.frames());
    sf_close(file);
}

inline Audio ReadAudio(const fs::path& path) {
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // A file that does not open gives an Audio with rate 0 and no frames.
    if (file == nullptr) return audio;
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

// Channel c of frame i is Signal(i, c).
inline Audio Make(int rate, int channels, long frames, int format, const std::function<double(long, int)>& signal) {
    Audio audio{rate, channels, format, {}};
    audio.samples.resize(static_cast<std::size_t>(frames * channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            audio.samples[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(signal(i, c));
    return audio;
}

// Two channels that differ: tones and a little deterministic noise.
inline Audio Music(int rate, long frames, int format) {
    return Make(rate, 2, frames, format, [rate](long i, int c) {
        const double t = static_cast<double>(i) / rate;
        const unsigned hash = static_cast<unsigned>(i * 2654435761u + static_cast<unsigned>(c) * 40503u);
        // The shift leaves 24 bits and 16777216 is 2 to the 24th, so noise runs from -0.5 to just
        // below 0.5. With the weights 0.3, 0.2 and 0.1 no sample passes 0.55, well inside full
        // scale.
        const double noise = static_cast<double>(hash >> 8) / 16777216.0 - 0.5;
        return 0.3 * std::sin(2 * kPi * (c == 0 ? 330.0 : 523.0) * t) + 0.2 * std::sin(2 * kPi * 2950.0 * t + c) +
               0.1 * noise;
    });
}

// The amplitude of the tone Hz in a channel over frames From to To.
inline double ToneLevel(const Audio& a, int channel, double hz, long from, long to) {
    // Correlates the channel with a cosine and a sine, so the tone's phase does not matter. Over N
    // frames of whole cycles a tone of 0.3 sums to 0.15 * N, and the factor 2 / N gives 0.3 back.
    // To is exclusive and must be above From.
    double re = 0.0, im = 0.0;
    for (long i = from; i < to; ++i) {
        const double phase = 2 * kPi * hz * static_cast<double>(i) / a.rate;
        re += a.at(i, channel) * std::cos(phase);
        im += a.at(i, channel) * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(to - from);
}

// Takes a ratio of amplitudes, not powers: 0.1 gives -20 dB.
inline double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The names of the files in Folder that process Pid has open (an unnamed
// file shows as "#INODE (deleted)").
inline std::vector<std::string> OpenFilesIn(pid_t pid, const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    // With the error code given, a process that has already gone yields an empty list instead of
    // an exception.
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link;
        const fs::path target = fs::read_symlink(e.path(), link);
        // A descriptor closed since the listing has no link to read and is skipped. Folder must be
        // spelled as the kernel reports it: absolute, with symbolic links resolved.
        if (!link && target.parent_path() == folder) found.push_back(target.filename());
    }
    return found;
}

class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string safe;
        // Characters such as the slash in a parameterized test's name would otherwise split the
        // folder name.
        for (char c : name) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        dir_ = fs::temp_directory_path() / ("kestrovan-tool-" + safe + "-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Path(const std::string& name) const { return dir_ / name; }

    Result Run(const std::vector<std::string>& args) {
        const fs::path out = dir_ / ".stdout";
        const fs::path err = dir_ / ".stderr";
        Result r;
        r.code = Wait(Start(args, out, err));
        r.out = ReadText(out);
        r.err = ReadText(err);
        // Removed so that Listing shows only what the test and the tool left there.
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    // The names in the test folder, hidden temporary files included.
    std::vector<std::string> Listing(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets tests compare against a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

}  // namespace tooltest
