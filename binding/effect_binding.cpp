// TEffectBinding: the checks every mode shares, and the choice of the mode's
// functions.
#include "kestrovan/effect_binding.h"

#include <algorithm>
#include <cmath>

#include "binding/mode_functions.h"

namespace kestrovan {

namespace {

const TEffectBinding::TModeFunctions& FunctionsOf(TEffectMode mode) {
    switch (mode) {
    case TEffectMode::HighQuality:
        return binding::kHighQualityFunctions;
    case TEffectMode::Standard:
        break;
    }
    return binding::kStandardFunctions;
}

}  // namespace

bool TEffectBinding::Open(TEffectMode mode, std::uint32_t rate, TStreaming streaming, const host::EntryPoints* api,
                          std::string& error) {
    Close();
    // The effects count their rate in a signed 32-bit number of hertz.
    if (rate == 0 || rate > 0x7FFFFFFFu) {
        error = "the sample rate " + std::to_string(rate) + " Hz is out of range";
        return false;
    }
    const TModeFunctions& functions = FunctionsOf(mode);
    std::int32_t latency = 0, firstCallAbove = 0;
    void* state = functions.open(rate, streaming, api, latency, firstCallAbove, error);
    if (state == nullptr) return false;
    functions_ = &functions;
    state_ = state;
    mode_ = mode;
    latency_ = latency;
    firstCallAbove_ = firstCallAbove;
    return true;
}

void TEffectBinding::Close() {
    if (state_ == nullptr) return;
    functions_->close(state_);
    state_ = nullptr;
    functions_ = nullptr;
    latency_ = 0;
    firstCallAbove_ = 0;
}

void TEffectBinding::SetControl(int index, float value) {
    if (state_ == nullptr || index < 0 || index >= kControlCount || std::isnan(value)) return;
    const TControlInfo& control = ModeControls(mode_)[index];
    functions_->setControl(state_, index, std::clamp(value, control.minimum, control.maximum));
}

void TEffectBinding::Reset() {
    if (state_ != nullptr) functions_->reset(state_);
}

void TEffectBinding::Process(float* interleaved, std::int32_t frames) {
    if (state_ == nullptr || interleaved == nullptr || frames <= 0) return;
    functions_->process(state_, interleaved, frames);
}

}  // namespace kestrovan
