/*
 * Holds the single effect registration, gives hosted effects their default behaviour and manages
 * the life of editor forms. RegisterEffect fills a process-wide record, and the editor functions
 * later call the form class kept in it. Wave formats pass through ParseWaveFormat, whose result is
 * either tested against the effect's support masks or stored in the effect. Parameter writes go to
 * atomic slots, raise a dirty flag and, through SetParameter, reach a linked editor. FinalizeFrame
 * empties the record at unload.
 */
#include "frame/plugin_base.h"

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/fpu.h"
#include "platform/wave_format.h"

namespace kestrovan {
namespace {

// Process-wide frame state. Written once at load (registration) or only by
// the editor exports, which the host calls from its user-interface thread.
// The record is made on first use, since the module registers its effect
// from a static initialiser of another file.
TEffectRegistration& Registration() {
    static TEffectRegistration record;
    return record;
}
// Constant-initialised, so it is already false before any static initialiser runs, and a
// registration made from one is not overwritten later.
bool registerEffectCalled = false;

struct EditorGlobals {
    // -1 means not measured yet; GetEditorSize tests the width alone, so both sizes must be set
    // together.
    std::int32_t cachedWidth = -1;
    std::int32_t cachedHeight = -1;
    // The frame owns this form until precreatedHandedOut turns true. The pointer is not cleared at
    // hand-out and may outlive the form, so test the flag before using it.
    platform::TForm* precreated = nullptr;
    bool precreatedHandedOut = false;
};
EditorGlobals editorGlobals;

}  // namespace

void RegisterEffect(const std::string& effectName, const std::string& effectDesc,
                    const std::string& effectHelpFile, const std::string& propertiesName,
                    const std::string& effectCLSID, const std::string& propertiesCLSID,
                    TEffectClass effectClass, platform::TFormClass editorClass) {
    TEffectRegistration& registration = Registration();
    registration.EffectName = effectName;
    registration.EffectDesc = effectDesc;
    registration.EffectHelpFile = effectHelpFile;
    registration.PropertiesName = propertiesName;
    registration.EffectCLSID = effectCLSID;
    registration.PropertiesCLSID = propertiesCLSID;
    registration.EffectClass = effectClass;
    registration.EditorClass = editorClass;
    registerEffectCalled = true;
}

const TEffectRegistration& EffectRegistration() { return Registration(); }
bool RegisterEffectCalled() { return registerEffectCalled; }

void CheckRegisterEffectCalled() {
    if (registerEffectCalled) return;
    platform::ShowMessage("You have not called RegisterEffect");
    platform::HaltProcess(1);
}

TParsedWaveFormat ParseWaveFormat(const void* format) {
    const platform::WaveFormatFields fields = platform::ReadWaveFormat(format);
    TParsedWaveFormat parsed;
    // Tag and bit depth must both match: 24-bit PCM, for instance, leaves Kind at None, while
    // channels and rate are still filled in.
    if (fields.formatTag == platform::kWaveFormatIeeeFloat && fields.bitsPerSample == 32) {
        parsed.Kind = SampleFormat::Float32;
    } else if (fields.formatTag == platform::kWaveFormatPcm && fields.bitsPerSample == 16) {
        parsed.Kind = SampleFormat::Pcm16;
    }
    parsed.Channels = static_cast<std::int32_t>(fields.channels);
    parsed.SampleRate = static_cast<std::int32_t>(fields.samplesPerSec);
    return parsed;
}

// ---- TTamselDirectXPluginBase ---------------------------------------------

std::int32_t TTamselDirectXPluginBase::ConnectEditor(platform::TForm* editor) {
    // Linked before the update, so that an UpdateEditor override can already reach the form
    // through Editor(). Null just drops the link.
    editor_ = editor;
    if (editor_ != nullptr) UpdateEditor();
    return 0;
}

std::int32_t TTamselDirectXPluginBase::FocusEditor() {
    if (editor_ != nullptr) {
        for (platform::TControl* control : editor_->Controls()) control->Invalidate();
    }
    return 0;
}

float TTamselDirectXPluginBase::GetParameter(std::int32_t index) { return ParameterValue(index); }

std::int32_t TTamselDirectXPluginBase::CheckInputFormat(const void* format) {
    const TParsedWaveFormat parsed = ParseWaveFormat(format);
    if ((supportedFormats_ & FormatBit(parsed.Kind)) == 0) return kHostFalse;
    bool accepted = false;
    // ChannelBit(1) is 2 and ChannelBit(2) is 4, so a mask of 6 accepts mono and stereo. Any other
    // count is refused whatever the mask holds.
    if (parsed.Channels == 1) accepted = (supportedChannels_ & ChannelBit(1)) != 0;
    if (parsed.Channels == 2) accepted = (supportedChannels_ & ChannelBit(2)) != 0;
    return accepted ? kHostTrue : kHostFalse;
}

// Stores whatever was parsed without consulting the support masks; whether a format is acceptable
// is answered by CheckInputFormat alone.
std::int32_t TTamselDirectXPluginBase::SetInputFormat(const void* format) {
    const TParsedWaveFormat parsed = ParseWaveFormat(format);
    formatKind_ = parsed.Kind;
    channels_ = parsed.Channels;
    sampleRate_ = parsed.SampleRate;
    return 0;
}

std::int32_t TTamselDirectXPluginBase::SetParameter(std::int32_t index, float value) {
    StoreParameter(index, value);
    // The editor gets the index and value as passed in, even when StoreParameter dropped the
    // write, so an override must cope with any index.
    if (editor_ != nullptr) UpdateEditorParameter(index, value);
    paramsDirty_.store(true, std::memory_order_relaxed);
    return 0;
}

std::int32_t TTamselDirectXPluginBase::GetParamsDirty() {
    // Reading does not clear the flag; that takes SetParamsDirty(0). Being relaxed, the flag does
    // not order the slots: a thread that sees it set may still read an older value.
    return paramsDirty_.load(std::memory_order_relaxed) ? kHostTrue : kHostFalse;
}

void TTamselDirectXPluginBase::SetParamsDirty(std::int32_t flag) {
    paramsDirty_.store(flag != 0, std::memory_order_relaxed);
}

void TTamselDirectXPluginBase::Create() {
    for (std::atomic<float>& slot : parameters_) slot.store(0.0f, std::memory_order_relaxed);
    paramsDirty_.store(false, std::memory_order_relaxed);
    // Mono only by default; a descendant that handles stereo has to widen the mask after this
    // runs.
    supportedChannels_ = ChannelBit(1);
    supportedFormats_ = static_cast<std::uint8_t>(FormatBit(SampleFormat::Float32) | FormatBit(SampleFormat::Pcm16));
    formatKind_ = SampleFormat::None;
    channels_ = 0;
    sampleRate_ = 0;
    editor_ = nullptr;
}

void TTamselDirectXPluginBase::UpdateEditor() {}
void TTamselDirectXPluginBase::UpdateEditorParameter(std::int32_t, float) {}
std::int32_t TTamselDirectXPluginBase::StartTransform() { return 0; }
std::int32_t TTamselDirectXPluginBase::StopTransform() { return 0; }

void TTamselDirectXPluginBase::StoreParameter(std::int32_t index, float value) {
    // Slots outside 0..31 do not exist: such a write is dropped rather than
    // landing in whatever memory follows the array.
    if (index >= 0 && index < kParameterSlots) parameters_[index].store(value, std::memory_order_relaxed);
    paramsDirty_.store(true, std::memory_order_relaxed);
}

float TTamselDirectXPluginBase::ParameterValue(std::int32_t index) const {
    // Indexes such as -1 or 32 read as 0, which a caller cannot tell from a stored zero.
    if (index < 0 || index >= kParameterSlots) return 0.0f;
    return parameters_[index].load(std::memory_order_relaxed);
}

// ---- Editor windows on the effect's behalf ----------------------------------

void GetEditorSize(std::int32_t& width, std::int32_t& height) {
    EditorGlobals& g = editorGlobals;
    // An effect registered without a form has no editor to measure.
    if (Registration().EditorClass == nullptr) {
        width = 0;
        height = 0;
        return;
    }
    // Measured on the first call only. Later calls answer from the cache, even after the measured
    // form has been handed out and destroyed.
    if (g.cachedWidth == -1) {
        g.precreated = Registration().EditorClass();
        g.precreated->SetVisible(false);
        g.cachedWidth = g.precreated->ClientWidth();
        g.cachedHeight = g.precreated->ClientHeight();
    }
    width = g.cachedWidth;
    height = g.cachedHeight;
}

platform::TForm* CreateEditor(platform::NativeWindow parentWindow, platform::NativeWindow& editorWindow) {
    EditorGlobals& g = editorGlobals;
    platform::TForm* form = nullptr;
    // After a size query, the first editor is the form that was measured; a second one, opened
    // even while the first is alive, is built anew.
    if (g.precreated != nullptr && !g.precreatedHandedOut) {
        form = g.precreated;
        g.precreatedHandedOut = true;
    } else if (Registration().EditorClass != nullptr) {
        form = Registration().EditorClass();
    } else {
        // Registered without a form: nothing to hand out.
        editorWindow = nullptr;
        return nullptr;
    }
    // Kept hidden while it is moved into the host's window, so that it does not show up elsewhere
    // first.
    form->SetVisible(false);
    form->SetParentWindow(parentWindow);
    form->SetTop(0);
    form->SetLeft(0);
    form->SetVisible(true);
    editorWindow = form->Handle();
    // The form is not linked to any effect here. It has to go through ConnectEditor, or
    // DestroyEditor will not find it.
    return form;
}

void DestroyEditor(TTamselDirectXPluginBase& effect) {
    platform::TForm* form = effect.Editor();
    // Unlinked before the form is torn down, so a SetParameter call made during destruction no
    // longer reaches it. A repeated DestroyEditor finds null and returns.
    effect.UnlinkEditor();
    if (form == nullptr) return;
    form->SetEnabled(false);
    form->SetVisible(false);
    // A destroyed pre-created form keeps its handed-out flag, so the frame
    // never touches it again.
    delete form;
}

// ---- Library load and unload ------------------------------------------------

void InitializeFrame() { platform::MaskFloatingPointExceptions(); }

void FinalizeFrame() {
    platform::MaskFloatingPointExceptions();
    EditorGlobals& g = editorGlobals;
    // Covers a host that asked for the size but opened no editor. A form already handed out is
    // left to DestroyEditor; deleting it here could free it twice.
    if (g.precreated != nullptr && !g.precreatedHandedOut) {
        delete g.precreated;
        g.precreated = nullptr;
    }
    // With the form class gone, GetEditorSize reports 0 by 0 despite the cached size, and
    // CreateEditor returns null.
    Registration() = TEffectRegistration{};
}

}  // namespace kestrovan
