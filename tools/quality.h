// The tool's two processing modes (--quality): "standard", the effect
// library's own method through its entry points, and "high", the
// high-quality separation mode (kestrovan/high_quality.h), which the tool
// runs in-process. Both stream a file the same way; only the effect object
// and its delay differ.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kestrovan/high_quality.h"
#include "tools/effect_host.h"

namespace kestrovan::tool {

enum class Quality { Standard, High };

// "standard" or "high"; nothing for any other text.
std::optional<Quality> ParseQuality(const std::string& text);

// The effect one file goes through, in the chosen mode.
class QualityEffect {
public:
    QualityEffect(const EffectLibrary& library, Quality quality);

    bool Valid() const;
    // False when the standard effect refuses 32-bit float stereo at the rate.
    bool SetFormat(std::uint32_t sampleRate);
    void SetParameter(int index, float value);
    // The lead's balance in dB (positive: louder on the left); the high
    // mode only.
    void SetBalanceDecibels(float decibels);
    void Start();
    void Stop();
    // Replaces Frames interleaved stereo frames in place.
    void Transform(float* interleaved, std::int32_t frames);
    // How the stream is grouped and delayed at the rate set last: the
    // standard effect's fixed figures, or the high mode's reported latency
    // (which needs no collecting block).
    EffectTiming Timing() const;

private:
    Quality quality_;
    std::uint32_t sampleRate_ = 0;
    std::unique_ptr<Effect> standard_;
    std::unique_ptr<THighQualityEffect> high_;
};

}  // namespace kestrovan::tool
