// The frame through its entry points, with the stand-in test effect and test
// form: the module is loaded by name and every call goes through an export
// found by name, exactly as a host adapter drives the library.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/format_cases.h"
#include "support/module.h"

namespace kestrovan::test {
namespace {

using Probe = int();
using EffectProbe = int(void*);

// Each test gets a fresh fixture, and several tests assert absolute counts such as one form made,
// so they need a module whose counters still stand at zero when the test starts.
class FrameWithTestEffect : public ::testing::Test {
protected:
    void SetUp() override {
        // The module must come first, because the entry points are built from it.
        module_ = std::make_unique<Module>(FRAME_TEST_MODULE);
        api_ = std::make_unique<EntryPoints>(*module_);
    }
    EntryPoints& api() { return *api_; }
    Module& module() { return *module_; }

    // Members are destroyed in reverse order, so the entry points go before the module they were
    // built from. Swapping these two declarations would reverse that.
    std::unique_ptr<Module> module_;
    std::unique_ptr<EntryPoints> api_;
};

TEST_F(FrameWithTestEffect, VersionIs400) { EXPECT_EQ(api().TamselZPXSDKVersion(), 400); }

TEST_F(FrameWithTestEffect, ClassIdentifiersAreTheStandardBinaryLayout) {
    // The registered text begins 3C7A90D2-5B14-4E8F. Those three fields are stored low byte first,
    // giving D2 90 7A 3C, 14 5B, 8F 4E, while the last eight bytes, from 9A 61 on, keep the order
    // of the text.
    const unsigned char effect[16] = {0xD2, 0x90, 0x7A, 0x3C, 0x14, 0x5B, 0x8F, 0x4E,
                                      0x9A, 0x61, 0x0D, 0x2E, 0x7F, 0x4B, 0x8C, 0x15};
    const unsigned char properties[16] = {0xB7, 0x41, 0x2D, 0x8F, 0xE0, 0xC6, 0x93, 0x4A,
                                          0xB5, 0xD8, 0x71, 0xE3, 0xA0, 0x9C, 0x62, 0xF4};
    unsigned char dest[20];
    // The buffer is four bytes longer than an identifier and filled with a pattern, so that a
    // write past byte 15 shows.
    std::memset(dest, 0xAA, sizeof dest);
    EXPECT_EQ(api().TamselEffectCLSID(dest), 0);
    EXPECT_EQ(std::memcmp(dest, effect, 16), 0);
    for (int i = 16; i < 20; ++i) EXPECT_EQ(dest[i], 0xAA) << "written beyond 16 bytes at " << i;
    // The same buffer still holds the effect's identifier here, so the comparison passes only if
    // this call replaces it.
    EXPECT_EQ(api().TamselPropertiesCLSID(dest), 0);
    EXPECT_EQ(std::memcmp(dest, properties, 16), 0);
}

TEST_F(FrameWithTestEffect, NameCopiesWriteAtMostMaxLenCharactersAndAZero) {
    using NameExport = std::int32_t KESTROVAN_CALL(char*, std::int32_t);
    struct Case {
        NameExport* copy;
        std::int32_t maxLen;
        std::string expected;
    };
    // MaxLen leaves out the closing zero: 4 gives "Fram" plus a zero, five bytes in all, and 9
    // still gives the whole of "FrameTest", with the zero in the tenth byte. A negative length
    // acts like 0 and writes the zero alone.
    const std::vector<Case> cases = {
        {api().TamselEffectName, 4, "Fram"},
        {api().TamselEffectName, 0, ""},
        {api().TamselEffectName, -5, ""},
        {api().TamselEffectName, 100, "FrameTest"},
        {api().TamselEffectDesc, 100, "a test effect of the frame"},
        {api().TamselEffectHelpFile, 100, "FrameTest.htm"},
        {api().TamselPropertiesName, 9, "FrameTest"},
    };
    for (const Case& c : cases) {
        char dest[128];
        std::memset(dest, 'x', sizeof dest);
        EXPECT_EQ(c.copy(dest, c.maxLen), 0);
        // The closing zero counts as written, so the untouched 'x' bytes must start right after
        // it.
        const std::size_t written = c.expected.size() + 1;
        EXPECT_EQ(std::string(dest, written), c.expected + '\0') << "MaxLen " << c.maxLen;
        for (std::size_t i = written; i < sizeof dest; ++i) ASSERT_EQ(dest[i], 'x') << "MaxLen " << c.maxLen;
    }
}

// Both effects are alive at once and must be distinct objects. Freeing a null effect is accepted
// and reports 0 as well.
TEST_F(FrameWithTestEffect, CreateAndFreeEffects) {
    void* a = api().TamselCreateEffect();
    void* b = api().TamselCreateEffect();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(api().TamselFreeEffect(a), 0);
    EXPECT_EQ(api().TamselFreeEffect(b), 0);
    EXPECT_EQ(api().TamselFreeEffect(nullptr), 0);
}

TEST_F(FrameWithTestEffect, BaseFormatSetsAcceptMonoFloatAndPcm16Only) {
    // The columns are format tag, channels, rate, bits and expected answer, where -1 is accepted
    // and 0 refused. Tag 3 is float, 1 is PCM and 0xFFFE is the extensible tag. Rates of 0 and
    // 192000 are both accepted, so the rate does not decide the answer.
    ExpectFormatAcceptance(api(), {
        {3, 1, 44100, 32, -1}, {1, 1, 44100, 16, -1}, {3, 2, 44100, 32, 0}, {3, 1, 44100, 64, 0},
        {1, 1, 44100, 24, 0},  {1, 1, 44100, 32, 0},  {1, 1, 44100, 8, 0},  {0xFFFE, 1, 44100, 32, 0},
        {3, 1, 0, 32, -1},     {3, 1, 192000, 32, -1}, {3, 3, 44100, 32, 0}, {3, 0, 44100, 32, 0},
    });
}

TEST_F(FrameWithTestEffect, SetInputFormatStoresTheStreamTheTransformSees) {
    void* effect = api().TamselCreateEffect();
    const WaveFormatRecord stereo(3, 2, 48000, 32);
    EXPECT_EQ(api().TamselSetInputFormat(effect, stereo.data()), 0);  // stored even though refused
    float samples[] = {1.0f, -2.0f, 4.0f, 8.0f};
    EXPECT_EQ(api().TamselStartTransform(effect), 0);
    // The length counts frames, so 2 covers all four floats of a stereo buffer.
    EXPECT_EQ(api().TamselTransformInPlace(effect, samples, 2), 0);
    EXPECT_EQ(api().TamselStopTransform(effect), 0);
    EXPECT_EQ(samples[0], 0.5f);
    // The last sample shows that the stereo format was stored: with one channel the effect would
    // halve only the first two floats, and 8 would stay 8.
    EXPECT_EQ(samples[3], 4.0f);
    api().TamselFreeEffect(effect);
}

// The flag starts clear, is raised by setting a parameter and can be cleared or raised by the
// host.
TEST_F(FrameWithTestEffect, ParametersAndTheDirtyFlag) {
    void* effect = api().TamselCreateEffect();
    EXPECT_EQ(api().TamselGetParamsDirty(effect), 0);
    EXPECT_EQ(api().TamselGetParameter(effect, 20), 0.0f);
    EXPECT_EQ(api().TamselSetParameter(effect, 3, 0.5f), 0);
    EXPECT_EQ(api().TamselGetParameter(effect, 3), 0.5f);
    EXPECT_EQ(api().TamselGetParamsDirty(effect), -1);
    EXPECT_EQ(api().TamselSetParamsDirty(effect, 0), 0);
    EXPECT_EQ(api().TamselGetParamsDirty(effect), 0);
    // Any nonzero value raises the flag, yet it reads back as -1: the 2 given here is not kept as
    // such.
    api().TamselSetParamsDirty(effect, 2);
    EXPECT_EQ(api().TamselGetParamsDirty(effect), -1);

    // Slots outside 0..31 do not exist: writes are dropped, reads give 0.
    api().TamselSetParameter(effect, 31, 0.25f);
    // The last index is the smallest 32-bit integer, written as a subtraction because 2147483648
    // does not fit an int.
    for (std::int32_t index : {-1, 32, 1000, -2147483647 - 1}) {
        api().TamselSetParameter(effect, index, 0.75f);
        EXPECT_EQ(api().TamselGetParameter(effect, index), 0.0f) << index;
    }
    // The neighbours keep their values, so a bad index is neither clamped nor wrapped. If 32 were
    // clamped to 31, this slot would now hold 0.75.
    EXPECT_EQ(api().TamselGetParameter(effect, 31), 0.25f);
    EXPECT_EQ(api().TamselGetParameter(effect, 3), 0.5f);
    api().TamselFreeEffect(effect);
}

TEST_F(FrameWithTestEffect, EditorSizeIsMeasuredOnceOnAHiddenForm) {
    auto liveForms = module().Get<Probe>("FrameTestLiveForms");
    auto formsMade = module().Get<Probe>("FrameTestFormsMade");
    for (int i = 0; i < 3; ++i) {
        // Both start at 0 in each round, so every call has to write the size again, not just the
        // one that makes the form.
        std::int32_t width = 0, height = 0;
        EXPECT_EQ(api().TamselGetEditorSize(&width, &height), 0);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 200);
    }
    EXPECT_EQ(formsMade(), 1);
    // The form stays alive after measuring, waiting to be handed out as an editor.
    EXPECT_EQ(liveForms(), 1);
}

// An effect registered without a form class (as the LV2 plug-ins carry
// it): the editor entry points report no size and hand out no form or
// window, every call that passes one on is harmless, and the effect runs.
TEST(FrameWithoutAForm, TheEditorEntriesHandOutNothingAndTheEffectRuns) {
    Module module(FRAME_WITHOUT_FORM_MODULE);
    EntryPoints api(module);
    auto formsMade = module.Get<Probe>("FrameTestFormsMade");
    for (int i = 0; i < 2; ++i) {
        // Starting from -1 proves that the zeros below were written by the call.
        std::int32_t width = -1, height = -1;
        EXPECT_EQ(api.TamselGetEditorSize(&width, &height), 0);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
    int marker = 0;
    // Both pointers start out non-null, so finding null afterwards shows that the call cleared
    // them.
    void* window = &marker;
    void* editor = &marker;
    EXPECT_EQ(api.TamselCreateEditor(nullptr, nullptr, &window, &editor), 0);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(formsMade(), 0);

    void* effect = api.TamselCreateEffect();
    ASSERT_NE(effect, nullptr);
    // The editor is null here, as the host received it, and the calls that follow must cope with
    // an effect that has no editor.
    EXPECT_EQ(api.TamselConnectEditor(effect, editor), 0);
    EXPECT_EQ(api.TamselFocusEditor(effect), 0);
    EXPECT_EQ(api.TamselSetParameter(effect, 3, 0.5f), 0);
    EXPECT_EQ(api.TamselGetParameter(effect, 3), 0.5f);
    EXPECT_EQ(api.TamselDestroyEditor(effect), 0);
    // The base formats accept mono only, so one channel is used. Two frames are then two floats,
    // and the second goes from -2 to -1.
    const WaveFormatRecord mono(3, 1, 48000, 32);
    ASSERT_EQ(api.TamselCheckInputFormat(effect, mono.data()), -1);
    api.TamselSetInputFormat(effect, mono.data());
    float samples[] = {1.0f, -2.0f};
    EXPECT_EQ(api.TamselTransformInPlace(effect, samples, 2), 0);
    EXPECT_EQ(samples[1], -1.0f);
    EXPECT_EQ(api.TamselFreeEffect(effect), 0);
    EXPECT_EQ(formsMade(), 0);
}

TEST_F(FrameWithTestEffect, ThePrecreatedFormIsHandedOutOnce) {
    auto formsMade = module().Get<Probe>("FrameTestFormsMade");
    auto liveForms = module().Get<Probe>("FrameTestLiveForms");
    auto formState = module().Get<int(void*, int*, int*, int*, void**)>("FrameTestFormState");
    auto updateEditorCalls = module().Get<EffectProbe>("FrameTestUpdateEditorCalls");
    // Only the address of this variable matters: it serves as an opaque parent window and is
    // compared again below.
    int hostWindow = 0;

    std::int32_t width = 0, height = 0;
    // Measuring first makes form number one, which the first editor request then takes without
    // raising the count.
    api().TamselGetEditorSize(&width, &height);
    void* window1 = nullptr;
    void* editor1 = nullptr;
    void* window2 = nullptr;
    void* editor2 = nullptr;
    EXPECT_EQ(api().TamselCreateEditor(nullptr, &hostWindow, &window1, &editor1), 0);
    EXPECT_EQ(formsMade(), 1) << "the first editor is the pre-created form";
    EXPECT_EQ(api().TamselCreateEditor(nullptr, &hostWindow, &window2, &editor2), 0);
    EXPECT_EQ(formsMade(), 2) << "the second editor is a new form";
    ASSERT_NE(editor1, nullptr);
    EXPECT_NE(editor1, editor2);
    EXPECT_NE(window1, nullptr);
    EXPECT_NE(window1, window2);

    // The starting values all differ from the expected ones, so the probe must report the form's
    // real state.
    int left = -1, top = -1, visible = 0;
    void* parent = nullptr;
    formState(editor1, &left, &top, &visible, &parent);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(parent, &hostWindow);

    void* effect1 = api().TamselCreateEffect();
    void* effect2 = api().TamselCreateEffect();
    EXPECT_EQ(api().TamselConnectEditor(effect1, editor1), 0);
    // Connecting an editor makes the effect refresh it exactly once.
    EXPECT_EQ(updateEditorCalls(effect1), 1);
    EXPECT_EQ(api().TamselConnectEditor(effect2, nullptr), 0);
    EXPECT_EQ(updateEditorCalls(effect2), 0) << "connecting no editor shows nothing";
    // An editor is destroyed through the effect it is connected to, so the second form needs a
    // connection before it can be released.
    api().TamselConnectEditor(effect2, editor2);

    EXPECT_EQ(api().TamselDestroyEditor(effect1), 0);
    EXPECT_EQ(api().TamselDestroyEditor(effect1), 0) << "a second destroy does nothing";
    // Two forms were made and one is gone, which also shows that the second destroy did not touch
    // the other effect's form.
    EXPECT_EQ(liveForms(), 1);
    api().TamselDestroyEditor(effect2);
    EXPECT_EQ(liveForms(), 0);

    // Once handed out, the pre-created form is never used again.
    void* window3 = nullptr;
    void* editor3 = nullptr;
    api().TamselCreateEditor(nullptr, &hostWindow, &window3, &editor3);
    // The count rises to 3 although the pre-created form has been destroyed, so this editor is a
    // newly made one.
    EXPECT_EQ(formsMade(), 3);
    api().TamselConnectEditor(effect1, editor3);
    api().TamselDestroyEditor(effect1);
    api().TamselFreeEffect(effect1);
    api().TamselFreeEffect(effect2);
}

TEST_F(FrameWithTestEffect, AnEditorMadeBeforeTheSizeIsNewAndTheNextPrecreatedOneIsHandedOut) {
    auto formsMade = module().Get<Probe>("FrameTestFormsMade");
    int hostWindow = 0;
    void* window = nullptr;
    void* first = nullptr;
    api().TamselCreateEditor(nullptr, &hostWindow, &window, &first);
    EXPECT_EQ(formsMade(), 1);
    std::int32_t width = 0, height = 0;
    api().TamselGetEditorSize(&width, &height);
    // The form made first was handed to the host and cannot serve for measuring, so a second one
    // is needed.
    EXPECT_EQ(formsMade(), 2) << "measuring pre-creates a hidden form";
    void* second = nullptr;
    api().TamselCreateEditor(nullptr, &hostWindow, &window, &second);
    EXPECT_EQ(formsMade(), 2) << "and the next editor is that form";
    void* effect = api().TamselCreateEffect();
    // One effect can release both editors in turn, because destroying one leaves it free to
    // connect the next.
    for (void* editor : {first, second}) {
        api().TamselConnectEditor(effect, editor);
        api().TamselDestroyEditor(effect);
    }
    api().TamselFreeEffect(effect);
}

TEST_F(FrameWithTestEffect, FocusEditorRepaintsEveryChildControl) {
    auto repaints = module().Get<int(void*, int)>("FrameTestRepaints");
    void* effect = api().TamselCreateEffect();
    EXPECT_EQ(api().TamselFocusEditor(effect), 0) << "no editor connected";
    int hostWindow = 0;
    void* window = nullptr;
    void* editor = nullptr;
    api().TamselCreateEditor(nullptr, &hostWindow, &window, &editor);
    api().TamselConnectEditor(effect, editor);
    EXPECT_EQ(api().TamselFocusEditor(effect), 0);
    api().TamselFocusEditor(effect);
    // Two focus calls give exactly two requests for each of the form's three controls, so
    // connecting the editor added none.
    for (int control = 0; control < 3; ++control) EXPECT_EQ(repaints(editor, control), 2);
    api().TamselDestroyEditor(effect);
    api().TamselFreeEffect(effect);
}

TEST_F(FrameWithTestEffect, SetParameterTellsTheConnectedEditor) {
    auto lastIndex = module().Get<EffectProbe>("FrameTestLastEditorIndex");
    void* effect = api().TamselCreateEffect();
    api().TamselSetParameter(effect, 5, 0.1f);
    // The probe's index starts at -1 and must still be there, although parameter 5 has been set.
    EXPECT_EQ(lastIndex(effect), -1) << "no editor, nothing told";
    int hostWindow = 0;
    void* window = nullptr;
    void* editor = nullptr;
    api().TamselCreateEditor(nullptr, &hostWindow, &window, &editor);
    api().TamselConnectEditor(effect, editor);
    api().TamselSetParameter(effect, 7, 0.1f);
    EXPECT_EQ(lastIndex(effect), 7);
    api().TamselDestroyEditor(effect);
    api().TamselFreeEffect(effect);
}

#ifndef _WIN32
// These run the module in a child process: a missing registration ends the
// process, and unloading is once per process. (Under Wine the real modal box
// would wait for a click, so they run on the native build.)
void MeasureEditorThenUnload() {
    {
        // The inner scope unloads the module before the line below is printed, which fixes the
        // order of the two messages the test matches.
        Module module(FRAME_TEST_MODULE);
        EntryPoints api(module);
        std::int32_t width = 0;
        std::int32_t height = 0;
        // This makes the hidden form, and no editor request ever takes it, so only unloading can
        // destroy it.
        api.TamselGetEditorSize(&width, &height);
    }
    std::fprintf(stderr, "unloaded\n");
    // The exit test needs the child to end by exiting; merely returning from this function would
    // count as a failure.
    std::exit(0);
}

TEST(FrameInAChildProcess, UnloadingDestroysTheHiddenPrecreatedForm) {
    EXPECT_EXIT(MeasureEditorThenUnload(), ::testing::ExitedWithCode(0), "test form destroyed\nunloaded");
}

using Check = void (*)(EntryPoints&);

void RunUnregistered(Check check) {
    Module module(FRAME_UNREGISTERED_MODULE);
    EntryPoints api(module);
    check(api);
    // Reached only if the check returns. Code 0 then differs from the expected 1, so a call that
    // survives fails the test.
    std::exit(0);
}

TEST(FrameInAChildProcess, AMissingRegistrationEndsTheProcessWithCode1) {
    // The lambdas capture nothing, which lets them convert to the plain function pointer type.
    const Check checks[] = {
        [](EntryPoints& api) { api.TamselCreateEffect(); },
        [](EntryPoints& api) {
            unsigned char guid[16];
            api.TamselEffectCLSID(guid);
        },
        [](EntryPoints& api) {
            // Seven characters and the closing zero fit exactly, so the buffer is valid and the
            // missing registration is the only reason to end.
            char name[8];
            api.TamselEffectName(name, 7);
        },
        [](EntryPoints& api) {
            void *window, *editor;
            api.TamselCreateEditor(nullptr, nullptr, &window, &editor);
        },
    };
    for (Check check : checks) {
        // Each check runs in a child of its own, since the first one to succeed ends its process.
        EXPECT_EXIT(RunUnregistered(check), ::testing::ExitedWithCode(1), "You have not called RegisterEffect");
    }
}

TEST(FrameWithoutRegistration, VersionIsStill400) {
    // This runs in the test process itself: neither loading the module nor asking for its version
    // needs a registration.
    Module module(FRAME_UNREGISTERED_MODULE);
    EntryPoints api(module);
    EXPECT_EQ(api.TamselZPXSDKVersion(), 400);
}
#endif

}  // namespace
}  // namespace kestrovan::test

namespace kestrovan::test {
namespace {

#if defined(__i386__) || defined(__x86_64__)
// Every entry masks all six floating-point exceptions in the x87 control
// word, on top of the library's default 0x1332.
TEST_F(FrameWithTestEffect, EntriesLeaveTheX87ControlWordAt0x133F) {
    // The low six bits are the exception masks. In 0x1332 they are 0x32, which leaves invalid
    // operation, divide by zero and overflow unmasked; setting all six adds 0x3F and gives 0x133F
    // with the upper bits unchanged.
    unsigned short word = 0x1332;
    // The word is loaded by hand because a process may start with every exception masked already,
    // and the call would then have nothing to change.
    __asm__ __volatile__("fldcw %0" : : "m"(word));
    api().TamselZPXSDKVersion();
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    // Bit 6 is reserved; processors read it back as 1 whatever was loaded.
    EXPECT_EQ(word & ~0x40, 0x133F);
}
#endif

}  // namespace
}  // namespace kestrovan::test
