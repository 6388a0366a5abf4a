// The public host helper as a host uses it: the format records it builds,
// byte for byte, and loading and binding modules by name, including ones
// that are missing or are not an effect module at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrovan/host.h"

namespace kestrovan::test {
namespace {

TEST(HostFormatRecord, IsTheWaveFormatExLayoutByteForByte) {
    struct Case {
        const char* name;
        WaveFormatRecord record;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"float32 stereo 44100",
         WaveFormatRecord::Float32Stereo(44100),
         {3, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0, 8, 0, 32, 0, 0, 0}},
        {"pcm16 stereo 192000",
         WaveFormatRecord::Pcm16Stereo(192000),
         {1, 0, 2, 0, 0x00, 0xEE, 0x02, 0, 0x00, 0xB8, 0x0B, 0, 4, 0, 16, 0, 0, 0}},
        {"pcm24 mono 8000",
         WaveFormatRecord(WaveFormatRecord::kPcm, 1, 8000, 24),
         {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0xC0, 0x5D, 0, 0, 3, 0, 24, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes(c.record.bytes(), c.record.bytes() + WaveFormatRecord::kBytes);
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST(HostModule, BindsAll23EntryPointsOfTheProductModule) {
    host::Module module;
    std::string error;
    ASSERT_TRUE(module.Open(PRODUCT_MODULE, error)) << error;
    host::EntryPoints api;
    ASSERT_TRUE(api.Bind(module, error)) << error;
    int bound = 0;
#define KESTROVAN_COUNT_BOUND(name) bound += api.name != nullptr ? 1 : 0;
    KESTROVAN_FOR_EACH_ENTRY_POINT(KESTROVAN_COUNT_BOUND)
#undef KESTROVAN_COUNT_BOUND
    EXPECT_EQ(bound, 23);
    EXPECT_EQ(api.TamselZPXSDKVersion(), 400);
    const std::string file = module.FileName();
    const std::string name = host::kModuleName;
    ASSERT_GE(file.size(), name.size());
    EXPECT_EQ(file.substr(file.size() - name.size()), name);
}

// The test program sits beside the product module, as a host beside its
// plug-in: the bare name finds it there.
TEST(HostModule, FindsABareNameBesideTheProgram) {
    host::Module module;
    std::string error;
    ASSERT_TRUE(module.Open(host::kModuleName, error)) << error;
    EXPECT_NE(module.Find("TamselCreateEffect"), nullptr);
}

TEST(HostModule, AMissingModuleIsAnErrorThatNamesIt) {
    host::Module module;
    std::string error;
    EXPECT_FALSE(module.Open("KestrovanNoSuchModule.bin", error));
    EXPECT_FALSE(module.Loaded());
    EXPECT_NE(error.find("KestrovanNoSuchModule.bin"), std::string::npos) << error;
    EXPECT_EQ(module.Find("TamselCreateEffect"), nullptr);
    EXPECT_EQ(module.FileName(), "");
}

// A library that is no effect module loads, but binding names the first
// entry point it lacks and leaves nothing half bound.
TEST(HostModule, BindingAModuleWithoutTheEntryPointsFailsWholly) {
#ifdef _WIN32
    const char* system = "kernel32.dll";
#else
    const char* system = "libm.so.6";
#endif
    host::Module module;
    std::string error;
    ASSERT_TRUE(module.Open(system, error)) << error;
    host::EntryPoints api;
    EXPECT_FALSE(api.Bind(module, error));
    EXPECT_NE(error.find("TamselZPXSDKVersion"), std::string::npos) << error;
    EXPECT_EQ(api.TamselZPXSDKVersion, nullptr);
    EXPECT_EQ(api.TamselDestroyEditor, nullptr);
}

}  // namespace
}  // namespace kestrovan::test
