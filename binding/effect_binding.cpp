// TEffectBinding: the checks every mode shares, and the choice of the mode's
// functions (binding/mode_functions.h).
#include "kestrovan/effect_binding.h"

#include <algorithm>
#include <cmath>

#include "binding/mode_functions.h"

namespace kestrovan {

// A successful Open stores the mode's state together with its function table; every other method
// goes through that pair and does nothing while the state is null.
bool TEffectBinding::Open(TEffectMode mode, std::uint32_t rate, TStreaming streaming, const host::EntryPoints* api,
                          std::string& error) {
    // Closing comes before the checks, so a failed Open leaves the binding closed rather than
    // still on its earlier mode.
    Close();
    // The effects count their rate in a signed 32-bit number of hertz.
    if (rate == 0 || rate > 0x7FFFFFFFu) {
        error = "the sample rate " + std::to_string(rate) + " Hz is out of range";
        return false;
    }
    const auto m = static_cast<std::size_t>(mode);
    if (m >= sizeof binding::kModeFunctions / sizeof binding::kModeFunctions[0]) {
        error = "no such mode";
        return false;
    }
    const TModeFunctions& functions = *binding::kModeFunctions[m];
    // Locals take the results, so the members change only once the mode has opened.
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
    // The state must be released through the table that made it, hence before either pointer is
    // cleared.
    functions_->close(state_);
    state_ = nullptr;
    functions_ = nullptr;
    latency_ = 0;
    firstCallAbove_ = 0;
}

void TEffectBinding::SetControl(int index, float value) {
    // NaN is dropped here because its comparisons are all false, so the clamp below would pass it
    // on.
    if (state_ == nullptr || index < 0 || index >= kControlCount || std::isnan(value)) return;
    const TControlInfo& control = ModeControls(mode_)[index];
    functions_->setControl(state_, index, std::clamp(value, control.minimum, control.maximum));
}

void TEffectBinding::Reset() {
    if (state_ != nullptr) functions_->reset(state_);
}

// Works in place on 2 * frames floats, left and right alternating.
void TEffectBinding::Process(float* interleaved, std::int32_t frames) {
    if (state_ == nullptr || interleaved == nullptr || frames <= 0) return;
    functions_->process(state_, interleaved, frames);
}

}  // namespace kestrovan
