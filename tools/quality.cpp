/*
 * Forwards each step of a stream to one of two effect objects chosen at construction. Exactly one
 * of high_ and standard_ is set for the object's life, and the calls branch on that pointer
 * instead of quality_. Call SetFormat before Timing, which works from the stored rate.
 */
#include "tools/quality.h"

namespace kestrovan::tool {

std::optional<Quality> ParseQuality(const std::string& text) {
    if (text == "standard") return Quality::Standard;
    if (text == "high") return Quality::High;
    return std::nullopt;
}

QualityEffect::QualityEffect(const EffectLibrary& library, Quality quality) : quality_(quality) {
    if (quality_ == Quality::High)
        high_ = std::make_unique<THighQualityEffect>();
    else
        standard_ = std::make_unique<Effect>(library);
}

bool QualityEffect::Valid() const { return high_ != nullptr || standard_->Valid(); }

bool QualityEffect::SetFormat(std::uint32_t sampleRate) {
    sampleRate_ = sampleRate;
    if (high_ == nullptr) return standard_->SetFormat(sampleRate);
    high_->SetSampleRate(static_cast<std::int32_t>(sampleRate));
    return true;
}

void QualityEffect::SetParameter(int index, float value) {
    if (high_ != nullptr)
        high_->SetParameter(index, value);
    else
        standard_->SetParameter(index, value);
}

// In standard mode the value is dropped without a report, so a caller that needs the balance there
// must scale the channels itself.
void QualityEffect::SetBalanceDecibels(float decibels) {
    if (high_ != nullptr) high_->SetBalanceDecibels(decibels);
}

void QualityEffect::Start() {
    if (high_ != nullptr)
        high_->Reset();
    else
        standard_->Start();
}

void QualityEffect::Stop() {
    if (standard_ != nullptr) standard_->Stop();
}

void QualityEffect::Transform(float* interleaved, std::int32_t frames) {
    if (high_ != nullptr)
        high_->ProcessInterleaved(interleaved, frames);
    else
        standard_->Transform(interleaved, frames);
}

EffectTiming QualityEffect::Timing() const {
    const EffectTiming standard = TimingForRate(sampleRate_);
    if (high_ == nullptr) return standard;
    // Keeps only the rate factor of the standard figures; the zero says that no block is collected
    // first.
    return {standard.rateFactor, 0, high_->Latency()};
}

}  // namespace kestrovan::tool
