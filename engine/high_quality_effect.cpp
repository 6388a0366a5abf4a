// The public face of the high-quality separator: kestrovan/high_quality.h.
#include "kestrovan/high_quality.h"

#include <algorithm>

#include "engine/high_quality_separator.h"

namespace kestrovan {

// Forwards the public calls to one separator held by pointer, which keeps all settings and stream
// state; only the pitch query does work of its own, copying into the caller's array.
THighQualityEffect::THighQualityEffect() : separator_(std::make_unique<THighQualitySeparator>()) {}
THighQualityEffect::~THighQualityEffect() = default;

// Also clears the stream, even when the rate is unchanged; parameters and balance stay.
void THighQualityEffect::SetSampleRate(std::int32_t sampleRate) { separator_->SetSampleRate(sampleRate); }
void THighQualityEffect::SetParameter(int index, float value) { separator_->SetParameter(index, value); }
float THighQualityEffect::Parameter(int index) const { return separator_->Parameter(index); }
void THighQualityEffect::SetBalanceDecibels(float decibels) { separator_->SetBalanceDecibels(decibels); }
float THighQualityEffect::BalanceDecibels() const { return separator_->BalanceDecibels(); }
void THighQualityEffect::SetLeadComb(bool on) { separator_->SetLeadComb(on); }
bool THighQualityEffect::LeadComb() const { return separator_->LeadComb(); }
int THighQualityEffect::LeadPitches(float* hz, int capacity) const {
    // A negative capacity counts as 0, so hz is not written; with 3 pitches and room for 2, the
    // first 2 are copied and 2 is returned.
    const int count = std::min(separator_->LeadPitchCount(), std::max(capacity, 0));
    for (int i = 0; i < count; ++i) hz[i] = separator_->LeadPitches()[i];
    return count;
}
int THighQualityEffect::Latency() const { return separator_->Latency(); }
// Needs no instance; a rate of 0 or less counts as 44100, giving 16704 frames.
int THighQualityEffect::LatencyForRate(std::int32_t sampleRate) {
    return THighQualitySeparator::LatencyForRate(sampleRate);
}
void THighQualityEffect::Reset() { separator_->Reset(); }

void THighQualityEffect::Process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                 int frames) {
    // Each output may be its own channel's input array, but outLeft must not overlap inRight,
    // which is read after outLeft is written.
    separator_->Process(inLeft, inRight, outLeft, outRight, frames);
}

void THighQualityEffect::ProcessInterleaved(float* frames, int count) { separator_->ProcessInterleaved(frames, count); }

}  // namespace kestrovan
