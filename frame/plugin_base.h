// The plug-in frame: the effect base class that every hosted effect derives
// from, the registration of the one effect class, and (in entry_points.cpp) the
// 23 entry points through which the host drives the library.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "dsp/sample_format.h"
#include "platform/form_types.h"

namespace kestrovan {

class TTamselDirectXPluginBase;

// An effect class reference: makes a new object of the class and runs its
// virtual constructor `Create`. See ConstructEffect.
using TEffectClass = TTamselDirectXPluginBase* (*)();

struct TEffectRegistration {
    std::string EffectName;
    std::string EffectDesc;
    std::string EffectHelpFile;
    std::string PropertiesName;
    std::string EffectCLSID;      // registry text form: {8-4-4-4-12 hex digits}
    std::string PropertiesCLSID;  // the property page's, same form
    TEffectClass EffectClass = nullptr;
    platform::TFormClass EditorClass = nullptr;
};

// Made once by the product module when the library loads, before any export
// can run; a second call overwrites the record. EditorClass may be null: a
// binary without the editor (the LV2 plug-ins) hands out no form.
void RegisterEffect(const std::string& effectName, const std::string& effectDesc,
                    const std::string& effectHelpFile, const std::string& propertiesName,
                    const std::string& effectCLSID, const std::string& propertiesCLSID,
                    TEffectClass effectClass, platform::TFormClass editorClass);

const TEffectRegistration& EffectRegistration();
bool RegisterEffectCalled();

// Shows "You have not called RegisterEffect" and ends the process with exit
// code 1 when no effect was registered.
void CheckRegisterEffectCalled();

// What the frame reads of the host's wave format record.
struct TParsedWaveFormat {
    SampleFormat Kind = SampleFormat::None;
    std::int32_t Channels = 0;
    std::int32_t SampleRate = 0;
};

TParsedWaveFormat ParseWaveFormat(const void* format);

// Host booleans: all bits set for true.
inline constexpr std::int32_t kHostTrue = -1;
inline constexpr std::int32_t kHostFalse = 0;

class TTamselDirectXPluginBase {
public:
    static constexpr int kParameterSlots = 32;

    TTamselDirectXPluginBase() = default;
    virtual ~TTamselDirectXPluginBase() = default;
    TTamselDirectXPluginBase(const TTamselDirectXPluginBase&) = delete;
    TTamselDirectXPluginBase& operator=(const TTamselDirectXPluginBase&) = delete;

    // The virtual operations, in the order the frame dispatches them.
    virtual std::int32_t ConnectEditor(platform::TForm* editor);
    virtual std::int32_t FocusEditor();
    virtual float GetParameter(std::int32_t index);
    virtual std::int32_t CheckInputFormat(const void* format);
    virtual std::int32_t SetInputFormat(const void* format);
    virtual std::int32_t SetParameter(std::int32_t index, float value);
    virtual std::int32_t GetParamsDirty();
    virtual void SetParamsDirty(std::int32_t flag);
    // The virtual constructor: sets the defaults. A descendant runs the base's
    // first and then its own construction.
    virtual void Create();
    virtual void UpdateEditor();
    virtual void UpdateEditorParameter(std::int32_t index, float value);
    virtual std::int32_t StartTransform();
    virtual std::int32_t StopTransform();
    virtual std::int32_t TransformInPlace(void* buffer, std::int32_t length) = 0;

    // Stores Value and marks the parameters dirty, without telling the
    // editor. An index outside the slots is ignored.
    void StoreParameter(std::int32_t index, float value);
    // The raw slot, exactly as stored; 0 for an index outside the slots.
    float ParameterValue(std::int32_t index) const;

    std::uint8_t SupportedChannels() const { return supportedChannels_; }
    void SetSupportedChannels(std::uint8_t channels) { supportedChannels_ = channels; }
    std::uint8_t SupportedFormats() const { return supportedFormats_; }
    void SetSupportedFormats(std::uint8_t formats) { supportedFormats_ = formats; }

    SampleFormat FormatKind() const { return formatKind_; }
    std::int32_t Channels() const { return channels_; }
    std::int32_t SampleRate() const { return sampleRate_; }

    platform::TForm* Editor() const { return editor_; }
    // Clears the link without telling the effect (the frame's editor
    // destruction does this).
    void UnlinkEditor() { editor_ = nullptr; }

    static constexpr std::uint8_t FormatBit(SampleFormat kind) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind));
    }
    static constexpr std::uint8_t ChannelBit(int channels) {
        return static_cast<std::uint8_t>(1u << channels);
    }

private:
    // Hosts store parameters from their interface thread while the audio
    // thread reads them. Each slot is one indivisible float (relaxed: no
    // slot orders anything else), so a reader sees an old or a new value,
    // never a torn one; an effect that needs several values to agree takes
    // them once per block. Neither side waits for the other.
    static_assert(std::atomic<float>::is_always_lock_free, "a parameter slot must not take a lock");
    std::atomic<float> parameters_[kParameterSlots] = {};
    std::atomic<bool> paramsDirty_{false};
    std::uint8_t supportedFormats_ = 0;
    std::uint8_t supportedChannels_ = 0;
    SampleFormat formatKind_ = SampleFormat::None;
    std::int32_t channels_ = 0;
    std::int32_t sampleRate_ = 0;
    platform::TForm* editor_ = nullptr;
};

// The body of an effect class reference: a new Effect, constructed through
// its virtual constructor.
template <class Effect>
TTamselDirectXPluginBase* ConstructEffect() {
    auto* effect = new Effect();
    try {
        effect->Create();
    } catch (...) {
        delete effect;
        throw;
    }
    return effect;
}

// The editor windows that the frame makes and frees on the effect's behalf.
// The size is measured once on a hidden pre-created form, which the next
// CreateEditor hands out (once); every other editor is a new form. An
// effect registered without a form class has an editor size of 0 by 0, and
// CreateEditor gives a null form and window.
void GetEditorSize(std::int32_t& width, std::int32_t& height);
platform::TForm* CreateEditor(platform::NativeWindow parentWindow, platform::NativeWindow& editorWindow);
// Takes the effect's editor, clears the link and destroys the form.
void DestroyEditor(TTamselDirectXPluginBase& effect);

// Library load and unload, run by the module around its registration of the
// effect.
void InitializeFrame();
void FinalizeFrame();

}  // namespace kestrovan
