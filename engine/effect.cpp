#include "engine/effect.h"

#include <algorithm>
#include <cmath>

#include "kestrovan/timing.h"
#include "platform/fpu.h"

namespace kestrovan {

TKestrovan::TKestrovan() = default;

TKestrovan::~TKestrovan() {
    DetachFromEditor();
    calculator_.reset();
    channel_.reset();
    inputBuffer_.reset();
    blockBuffer_.reset();
    delayBuffer_.reset();
    lifterBuffer_ = std::vector<float>();
    lifterCapacity_ = 0;
}

void TKestrovan::Create() {
    platform::MaskFloatingPointExceptions();
    TTamselDirectXPluginBase::Create();
    SetSupportedChannels(ChannelBit(2));
    SetSupportedFormats(static_cast<std::uint8_t>(FormatBit(SampleFormat::Float32) | FormatBit(SampleFormat::Pcm16)));

    // Defaults in index order; the switches through their views. This leaves
    // a new effect dirty, as hosts expect of one they have not read yet.
    for (const TParameterInfo& parameter : kParameters) {
        const float value = parameter.defaultValue;
        switch (parameter.index) {
            case kMode: SetIsolate(SwitchIsOn(value)); break;
            case kEnableCentre: SetCentreEnabled(SwitchIsOn(value)); break;
            case kEnableLifter: SetLifterEnabled(SwitchIsOn(value)); break;
            default: StoreParameter(parameter.index, value); break;
        }
    }

    profileSize_ = -1;
    profileCentreValue_ = -1.0f;
    profilePhaseValue_ = -1.0f;

    calculator_ = std::make_unique<tBufferCalculator>();
    channel_ = std::make_unique<TChannel>(true, timing::kOverlapFraction, timing::kTaperFraction,
                                          timing::kBaseTransformSize);
    inputBuffer_ = std::make_unique<tSmartBuffer>(true, 8192);
    blockBuffer_ = std::make_unique<tSmartBuffer>(true, timing::BlockLength(1));
    delayBuffer_ = std::make_unique<tSmartBuffer>(true, timing::BlockLength(1));

    ConfigureForSampleRate();
    streamMode_ = TStreamMode::Undecided;
    busy_.store(false);
    lifterBuffer_.clear();
    lifterCapacity_ = 0;
    UpdateDerivedSettings();
}

int TKestrovan::TransformSize() const { return timing::TransformSize(rateFactor_); }

void TKestrovan::ConfigureForSampleRate() {
    platform::MaskFloatingPointExceptions();
    const std::int32_t rate = SampleRate();
    const std::int32_t factor = timing::RateFactor(rate);
    const std::int32_t length = timing::BlockLength(factor);
    if (streamMode_ == TStreamMode::Buffered && length != blockLength_) {
        // A buffered stream's block no longer fits the new length: the
        // stream starts afresh rather than collecting a block that never
        // completes.
        streamMode_ = TStreamMode::Undecided;
    }
    rateFactor_ = factor;
    blockLength_ = length;
    channel_->SetStereo(true);
    channel_->SetSize(timing::TransformSize(factor));
}

void TKestrovan::UpdateDerivedSettings() {
    bassCutoffHz_.store(BassCutoffFrequency(Setting(kBassCutoff)), std::memory_order_relaxed);
    trebleCutoffHz_.store(TrebleCutoffFrequency(Setting(kTrebleCutoff)), std::memory_order_relaxed);
}

float TKestrovan::Setting(TKestrovanParameter index) const {
    const float value = ParameterValue(index);
    if (std::isnan(value)) return Parameter(index).defaultValue;
    return std::clamp(value, 0.0f, 1.0f);
}

std::int32_t TKestrovan::SetParameter(std::int32_t index, float value) {
    platform::MaskFloatingPointExceptions();
    TTamselDirectXPluginBase::SetParameter(index, value);
    UpdateDerivedSettings();
    return 0;
}

// The host must not change the format or stop the stream while a transform
// runs. Should it do so anyway, the change must not pull the block engine's
// storage from under the running transform: the busy flag is taken (without
// waiting) for the change, and a change that finds it held is left for the
// next transform call to make before it processes anything.
std::int32_t TKestrovan::SetInputFormat(const void* format) {
    const std::int32_t result = TTamselDirectXPluginBase::SetInputFormat(format);
    if (busy_.exchange(true)) {
        pendingConfigure_.store(true);
        return result;
    }
    try {
        ConfigureForSampleRate();
    } catch (...) {
        // A failed allocation must not leave the flag held, which would
        // keep every later transform out.
        busy_.store(false);
        throw;
    }
    busy_.store(false);
    return result;
}

std::int32_t TKestrovan::StopTransform() {
    if (busy_.exchange(true)) {
        pendingStop_.store(true);
        return 0;
    }
    ResetStream();
    busy_.store(false);
    return 0;
}

void TKestrovan::ResetStream() {
    streamMode_ = TStreamMode::Undecided;
    channel_->ClearState();
}

void TKestrovan::ApplyPendingChanges() {
    if (pendingConfigure_.exchange(false)) ConfigureForSampleRate();
    if (pendingStop_.exchange(false)) ResetStream();
}

}  // namespace kestrovan
