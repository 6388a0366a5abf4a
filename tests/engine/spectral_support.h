// Small fixtures for the spectral step's tests: an effect at a chosen sample
// rate, and stereo spectra in the packed layout.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/fft.h"
#include "engine/effect.h"
#include "engine/spectral_helpers.h"
#include "support/module.h"

namespace kestrovan::test {

// A constructed effect (on the heap: its per-bin arrays are large), with a
// 32-bit float stereo format at Rate when Rate is not 0; rate 0 is a stream
// started before any format was set.
inline std::unique_ptr<TKestrovan> MakeEffect(unsigned rate) {
    auto effect = std::make_unique<TKestrovan>();
    effect->Create();
    if (rate != 0) {
        const WaveFormatRecord format(3, 2, rate, 32);
        effect->SetInputFormat(format.data());
    }
    return effect;
}

// One block's two spectra, packed: slot 0 bin 0, slot 1 bin N/2, slots 2k
// and 2k + 1 bin k; N + 2 floats each.
struct StereoSpectrum {
    explicit StereoSpectrum(int size) : n(size), left(size + 2, 0.0f), right(size + 2, 0.0f) {}

    void SetBin(int k, float lr, float li, float rr, float ri) {
        left[2 * k] = lr;
        left[2 * k + 1] = li;
        right[2 * k] = rr;
        right[2 * k + 1] = ri;
    }
    // Both channels from the same N time samples, through the forward transform.
    void FromSignal(const std::vector<float>& samples) {
        std::copy(samples.begin(), samples.end(), left.begin());
        std::copy(samples.begin(), samples.end(), right.begin());
        RealFFT(left.data(), n / 2, 1);
        RealFFT(right.data(), n / 2, 1);
    }
    void Process(TKestrovan& effect) { effect.ProcessSpectra(left.data(), right.data(), n); }
    bool AllFinite() const {
        for (int i = 0; i < n; ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
        }
        return true;
    }

    int n;
    std::vector<float> left;
    std::vector<float> right;
};

}  // namespace kestrovan::test
