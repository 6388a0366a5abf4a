// Stereo test signals in and out of WAV files, and a scratch folder with an
// LV2 search path that holds our bundle alone: what the tests that run the
// bundle in real host programs share.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lv2_signals.h"

namespace kestrovan::test {

// Writes S as a 32-bit float WAV file at Rate.
inline void WriteStereo(const std::filesystem::path& path, const TStereoSignal& s, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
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

// The two channels of a stereo file; empty when it is missing or not stereo.
inline TStereoSignal ReadStereo(const std::filesystem::path& path, int* rate = nullptr) {
    TStereoSignal s;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels != 2) {
        if (file != nullptr) sf_close(file);
        return s;
    }
    if (rate != nullptr) *rate = info.samplerate;
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        s.left.push_back(frames[i]);
        s.right.push_back(frames[i + 1]);
    }
    return s;
}

// A fresh folder for one test, named after it, with lv2/ holding a link to
// the bundle (KESTROVAN_LV2_BUNDLE) as a host's whole search path.
class TBundleFolder {
public:
    // The process number keeps two checkouts' runs of the same test (or
    // the native and sanitizer builds run at once) out of each other's way.
    explicit TBundleFolder(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() / FolderName(prefix)) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "lv2");
        std::filesystem::create_directory_symlink(KESTROVAN_LV2_BUNDLE, path_ / "lv2" / "kestrovan.lv2");
    }
    ~TBundleFolder() { std::filesystem::remove_all(path_); }
    TBundleFolder(const TBundleFolder&) = delete;
    TBundleFolder& operator=(const TBundleFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string SearchPath() const { return (path_ / "lv2").string(); }

private:
    static std::string FolderName(const std::string& prefix) {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');
        return prefix + test + "-" + std::to_string(::getpid());
    }

    std::filesystem::path path_;
};

}  // namespace kestrovan::test
