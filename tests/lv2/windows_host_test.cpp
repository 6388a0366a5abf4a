// The Windows bundle's binary in a small host of our own, as a Windows LV2
// host loads it: LoadLibrary, lv2_descriptor by name, then the plug-in's
// functions, with the ports laid out as the bundle describes them.
#include <gtest/gtest.h>

#include <windows.h>

#include <lv2/core/lv2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bundle_plugins.h"
#include "kestrovan/parameters.h"
#include "lv2_signals.h"

namespace kestrovan::test {
namespace {

// Plays the host's part within the test process. SetUp loads the library and fetches the
// descriptor whose index is the test's parameter. Run then takes a fresh instance from creation to
// cleanup for each signal, so no instance state passes from one run to the next. Expected values
// come from kBundlePlugins at the same index, which ties the order of that list to the order of
// the descriptors. TearDown unloads the library last, since the descriptor's functions live in it.
constexpr double kRate = 44100.0;

// The bundle's binary, found from this program's folder.
std::string BinaryPath() {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    // The + 1 keeps the separator: C:\out\tests.exe gives C:\out\. With no separator, npos + 1
    // wraps to 0 and the folder is empty.
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    std::string relative = KESTROVAN_LV2_BINARY_FROM_TESTS;
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return folder + relative;
}

// One plug-in of the bundle's list, by its index in lv2_descriptor.
class WindowsBundle : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        module_ = LoadLibraryA(BinaryPath().c_str());
        ASSERT_NE(module_, nullptr) << "cannot load " << BinaryPath() << " (error " << GetLastError() << ")";
        using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
        auto entry = reinterpret_cast<DescriptorFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "lv2_descriptor")));
        ASSERT_NE(entry, nullptr);
        descriptor_ = entry(static_cast<std::uint32_t>(GetParam()));
        ASSERT_NE(descriptor_, nullptr);
        // One index past the last plug-in must give null, which is how a host counting upwards
        // finds the end of the list.
        EXPECT_EQ(entry(lv2::kBundlePluginCount), nullptr);
    }
    void TearDown() override {
        // gtest calls TearDown even after a fatal failure in SetUp, so the module may still be
        // null here.
        if (module_ != nullptr) FreeLibrary(module_);
    }

    const lv2::TPluginDescription& Description() const { return *lv2::kBundlePlugins[GetParam()]; }
    std::size_t Latency() const { return ExpectedLatency(Description(), kRate); }
    bool IsHighQuality() const { return Description().mode == TEffectMode::HighQuality; }

    // Runs Input in host blocks of Block frames with Controls (by index).
    TStereoSignal Run(const TStereoSignal& input, std::uint32_t block, const std::vector<std::pair<int, float>>& set,
                      float* latency = nullptr) {
        const LV2_Descriptor* plugin = descriptor_;
        const int controlCount = Description().controlCount;
        LV2_Feature* none[] = {nullptr};
        LV2_Handle h = plugin->instantiate(plugin, kRate, "", none);
        EXPECT_NE(h, nullptr);
        if (h == nullptr) return {};
        // The extra element, after the last control, is the port that receives the latency. The
        // ports are given addresses inside this vector, so it must not be resized once they are
        // connected.
        std::vector<float> controls(static_cast<std::size_t>(controlCount) + 1);
        for (int i = 0; i < controlCount; ++i) controls[static_cast<std::size_t>(i)] = Description().controls[i].defaultValue;
        // Laid over the defaults, so a test names just the controls it changes. An index has to be
        // below controlCount, as the element there is the latency's.
        for (const auto& [index, value] : set) controls[static_cast<std::size_t>(index)] = value;
        for (int i = 0; i <= controlCount; ++i) {
            plugin->connect_port(h, lv2::ControlPortIndex(i), &controls[static_cast<std::size_t>(i)]);
        }
        // The ports are connected once and these buffers reused for each block, the last of which
        // may be shorter: 30000 frames in blocks of 4915 make six full blocks and one of 510.
        std::vector<float> in[2] = {std::vector<float>(block), std::vector<float>(block)};
        std::vector<float> out[2] = {std::vector<float>(block), std::vector<float>(block)};
        for (std::uint32_t c = 0; c < 2; ++c) {
            plugin->connect_port(h, lv2::kAudioInLeft + c, in[c].data());
            plugin->connect_port(h, lv2::kAudioOutLeft + c, out[c].data());
        }
        plugin->activate(h);
        TStereoSignal output{std::vector<float>(input.size()), std::vector<float>(input.size())};
        for (std::size_t done = 0; done < input.size();) {
            const std::size_t n = std::min<std::size_t>(block, input.size() - done);
            std::copy_n(input.left.begin() + static_cast<std::ptrdiff_t>(done), n, in[0].begin());
            std::copy_n(input.right.begin() + static_cast<std::ptrdiff_t>(done), n, in[1].begin());
            plugin->run(h, static_cast<std::uint32_t>(n));
            std::copy_n(out[0].begin(), n, output.left.begin() + static_cast<std::ptrdiff_t>(done));
            std::copy_n(out[1].begin(), n, output.right.begin() + static_cast<std::ptrdiff_t>(done));
            done += n;
        }
        if (latency != nullptr) *latency = controls[static_cast<std::size_t>(controlCount)];
        plugin->deactivate(h);
        plugin->cleanup(h);
        return output;
    }

    HMODULE module_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
};

TEST_P(WindowsBundle, ShowsOnlyTheDescriptor) {
    // Matching URIs show that the descriptors come in the order of kBundlePlugins, on which
    // Description relies.
    EXPECT_STREQ(descriptor_->URI, Description().uri);
    // The effect inside is reached through its entry points, which stay inside.
    EXPECT_EQ(GetProcAddress(module_, "TamselCreateEffect"), nullptr);
    EXPECT_EQ(GetProcAddress(module_, "TamselTransformInPlace"), nullptr);
}

TEST_P(WindowsBundle, MethodsOffGiveTheInputDelayedByTheReportedLatency) {
    const std::size_t expected = Latency();
    // Whatever the latency, 10000 frames of delayed input are left to compare.
    const TStereoSignal input = Noise(static_cast<int>(expected) + 10000, 7);
    for (std::uint32_t block : {1u, 256u, 1000u, 8192u}) {
        SCOPED_TRACE(block);
        float latency = 0.0f;
        const TStereoSignal output = Run(input, block, {{kEnableCentre, 0.0f}}, &latency);
        // Exact equality works here, as a float holds whole numbers up to 2^24 without rounding.
        EXPECT_EQ(latency, static_cast<float>(expected));
        EXPECT_EQ(BestDelay(input, output, 20000), expected);
        EXPECT_LT(DelayedDifference(input, output, expected), 1e-5);
    }
}

TEST_P(WindowsBundle, MethodsOnGiveTheSameBitsForEveryBlockSize) {
    const TStereoSignal input = Noise(30000, 11);
    const float lifter = IsHighQuality() ? 0.0f : 1.0f;
    const TStereoSignal reference = Run(input, 4915, {{kEnableLifter, lifter}});
    for (std::uint32_t block : {64u, 1000u, 8192u}) {
        SCOPED_TRACE(block);
        const TStereoSignal output = Run(input, block, {{kEnableLifter, lifter}});
        // Vectors of float compare element by element with ==, so there is no tolerance, and a NaN
        // on either side fails.
        EXPECT_EQ(output.left, reference.left);
        EXPECT_EQ(output.right, reference.right);
    }
}

TEST_P(WindowsBundle, RemoveTakesACentredToneOutAndKeepsPannedOnes) {
    const std::size_t latency = Latency();
    const int frames = static_cast<int>(latency) + 40000;
    // The input's window starts at latency + 40000 - 16384 - latency = 23616 for any latency, so
    // it cannot wrap below zero, and the output has the same 23616 frames after the latency to
    // settle.
    const std::size_t from = static_cast<std::size_t>(frames) - 16384, to = static_cast<std::size_t>(frames);
    const TStereoSignal centred = CentredTone(frames, kRate, 1000.0);
    const TStereoSignal panned = PannedTones(frames, kRate);
    // An empty list leaves the controls at their defaults, so removal is tested as the plug-in
    // starts out.
    const TStereoSignal a = Run(centred, 1024, {});
    const TStereoSignal b = Run(panned, 1024, {});
    // The high-quality mode takes a centred tone out further.
    const double atMost = IsHighQuality() ? -30.0 : -20.0;
    EXPECT_LT(LevelDb(a.left, from, to) - LevelDb(centred.left, from - latency, to - latency), atMost);
    EXPECT_LT(LevelDb(a.right, from, to) - LevelDb(centred.right, from - latency, to - latency), atMost);
    EXPECT_NEAR(LevelDb(b.left, from, to) - LevelDb(panned.left, from - latency, to - latency), 0.0, 0.5);
    EXPECT_NEAR(LevelDb(b.right, from, to) - LevelDb(panned.right, from - latency, to - latency), 0.0, 0.5);
}

// Range leaves its end out, so the indices run from 0 to kBundlePluginCount - 1.
INSTANTIATE_TEST_SUITE_P(Bundle, WindowsBundle, ::testing::Range(0, lv2::kBundlePluginCount),
                         [](const ::testing::TestParamInfo<int>& test) {
                             return TestName(*lv2::kBundlePlugins[test.param]);
                         });

}  // namespace
}  // namespace kestrovan::test
