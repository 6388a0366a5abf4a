// A stand-in product module for testing the frame alone: a test effect with the
// base's own format sets, and a test form of 320 x 200 with three controls.
// The module also exports a few probes that let a host-side test see what the
// frame did behind the entry points.
#include <cstdio>
#include <cstring>

#include "frame/plugin_base.h"

#include "platform/forms.h"
#include "kestrovan/entry_points.h"

namespace {

int liveForms = 0;
int formsMade = 0;

class TTestControl : public kestrovan::platform::TControl {
public:
    using TControl::TControl;
};

class TFrameTestForm : public kestrovan::platform::TForm {
public:
    TFrameTestForm() {
        ++liveForms;
        ++formsMade;
        SetClientSize(320, 200);
        for (int i = 0; i < 3; ++i) Add<TTestControl>();
    }
    ~TFrameTestForm() override {
        --liveForms;
        std::fprintf(stderr, "test form destroyed\n");
    }
};

// Halves every sample of the current stream, so that a host can see its
// buffer went through the effect.
class TFrameTestEffect : public kestrovan::TTamselDirectXPluginBase {
public:
    void UpdateEditor() override { ++updateEditorCalls; }
    void UpdateEditorParameter(std::int32_t index, float value) override {
        lastEditorIndex = index;
        lastEditorValue = value;
    }
    std::int32_t TransformInPlace(void* buffer, std::int32_t length) override {
        auto* samples = static_cast<float*>(buffer);
        for (std::int32_t i = 0; i < length * Channels(); ++i) samples[i] *= 0.5f;
        return 0;
    }
    int updateEditorCalls = 0;
    std::int32_t lastEditorIndex = -1;
    float lastEditorValue = 0.0f;
};

void InitializeTestEffectUnit() {
#ifndef KESTROVAN_FRAME_TEST_UNREGISTERED
    kestrovan::RegisterEffect("FrameTest", "a test effect of the frame", "FrameTest.htm", "FrameTest_Settings",
                              "{3C7A90D2-5B14-4E8F-9A61-0D2E7F4B8C15}", "{8F2D41B7-C6E0-4A93-B5D8-71E3A09C62F4}",
                              &kestrovan::ConstructEffect<TFrameTestEffect>,
#ifdef KESTROVAN_FRAME_TEST_WITHOUT_FORM
                              nullptr);
#else
                              &kestrovan::platform::MakeForm<TFrameTestForm>);
#endif
#endif
}

struct TestLibraryLifetime {
    TestLibraryLifetime() {
        kestrovan::InitializeFrame();
        InitializeTestEffectUnit();
    }
    ~TestLibraryLifetime() { kestrovan::FinalizeFrame(); }
};

const TestLibraryLifetime lifetime;

}  // namespace

extern "C" {

KESTROVAN_API int FrameTestLiveForms() { return liveForms; }
KESTROVAN_API int FrameTestFormsMade() { return formsMade; }

KESTROVAN_API int FrameTestUpdateEditorCalls(void* effect) {
    return static_cast<TFrameTestEffect*>(effect)->updateEditorCalls;
}

KESTROVAN_API int FrameTestLastEditorIndex(void* effect) {
    return static_cast<TFrameTestEffect*>(effect)->lastEditorIndex;
}

// What the form's controls were asked: repaint requests of each, and state.
KESTROVAN_API int FrameTestRepaints(void* form, int control) {
    auto* f = static_cast<kestrovan::platform::TForm*>(form);
    return f->Controls().at(static_cast<std::size_t>(control))->RepaintRequests();
}

KESTROVAN_API int FrameTestFormState(void* form, int* left, int* top, int* visible, void** parent) {
    auto* f = static_cast<kestrovan::platform::TForm*>(form);
    *left = f->Left();
    *top = f->Top();
    *visible = f->Visible() ? 1 : 0;
    *parent = f->ParentWindow();
    return 0;
}

}  // extern "C"
