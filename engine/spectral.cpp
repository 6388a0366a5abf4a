// The spectral step of one block: the centre-channel method, and the order in
// which its analysis, the cepstral lifter stage and its application run.
//
// A bin is centre when its left and right components agree in level within
// the width window and in phase within the phase window, both scaled per bin
// by the profiles. Remove takes the common part out of each centre bin and
// passes the others; Isolate keeps only the common part of centre bins. The
// decisions and gains come from the spectra as they enter; the application
// acts on the lifter's output.
//
// Realtime: runs on the audio thread and allocates nothing, except that the
// lifter buffer grows once when a larger transform is first used with the
// lifter on. All per-bin state lives in fixed members sized for N = 16384.
//
// The per-bin work runs in the vectorised kernels of fast_math.h over the
// bins of the band; the plain per-bin loop below is the reference path
// (SetReferencePath), kept runnable to measure and check the fast one. Both
// take the same decisions except where an angle lies within an ulp or two of
// a window's edge.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/fft.h"
#include "dsp/fast_math.h"
#include "engine/effect.h"
#include "engine/spectral_helpers.h"
#include "platform/fpu.h"

namespace kestrovan {

namespace {

// The bins k of first .. last for which holds(k), where holds is monotone
// in k (false then true, or true then false, or constant), as a comparison
// of k * delta with a frequency is. Sets begin > end when there are none.
template <class Holds>
void MonotoneRange(int first, int last, Holds holds, int& begin, int& end) {
    begin = first;
    end = first - 1;
    if (first > last) return;
    const bool atFirst = holds(first);
    const bool atLast = holds(last);
    if (atFirst == atLast) {
        if (atFirst) end = last;
        return;
    }
    // The switch lies between lo (on the side of first) and hi.
    int lo = first;
    int hi = last;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (holds(mid) == atFirst ? lo : hi) = mid;
    }
    if (atFirst) {
        end = lo;
    } else {
        begin = hi;
        end = last;
    }
}

// The intersection of two such ranges.
template <class Lower, class Upper>
void BinRange(int first, int last, Lower lower, Upper upper, int& begin, int& end) {
    int b1 = 0;
    int e1 = 0;
    int b2 = 0;
    int e2 = 0;
    MonotoneRange(first, last, lower, b1, e1);
    MonotoneRange(first, last, upper, b2, e2);
    begin = std::max(b1, b2);
    end = std::min(e1, e2);
}

// The spacing of bin frequencies, exact: N is a power of two. With no
// sample rate every bin lies at 0 Hz, below the band of the centre method.
long double BinSpacing(std::int32_t sampleRate, int n) { return static_cast<long double>(sampleRate) / n; }

void CopyBins(float* to, const float* from, int first, int last) {
    if (first > last) return;
    std::memcpy(to + 2 * first, from + 2 * first, sizeof(float) * 2 * static_cast<unsigned>(last - first + 1));
}

}  // namespace

void TKestrovan::ProcessSpectra(float* left, float* right, int n) {
    platform::MaskFloatingPointExceptions();
    // The per-bin arrays hold the bins of the largest transform only.
    if (n < 2 || n > kMaxTransformSize) return;
    UnpackSpectrum(left, n);
    UnpackSpectrum(right, n);

    const TSpectralSettings settings = ReadSpectralSettings();
    if (settings.lifterOn) EnsureLifterCapacity(n);
    UpdateProfiles(n, settings.centreProfile, settings.phaseProfile, settings.bassHz, settings.trebleHz,
                   settings.sampleRate);
    lastPitchPeriod_ = -1;

    try {
        if (!settings.centreOn) {
            RunLifterAlone(left, right, n, settings);
        } else if (settings.referencePath) {
            RunCentreAndLifterReference(left, right, n, settings);
        } else {
            RunCentreAndLifter(left, right, n, settings);
        }
    } catch (...) {
        // A failing stage costs this block its remaining stages, no more:
        // the spectra stay as far as they got and the next block starts
        // afresh.
    }

    PackSpectrum(left, n);
    PackSpectrum(right, n);
}

// Every value is taken once, here: the host or the editor may change
// parameters on another thread while the block is processed, and the lifter
// buffer's size and the lifter stage must agree on the switch. Each slot is
// read once, and everything derived from the slots (the cutoffs, the phase
// window, the track frequencies) is derived from these readings.
TKestrovan::TSpectralSettings TKestrovan::ReadSpectralSettings() {
    TSpectralSettings s{};
    s.isolate = Isolate();
    s.centreOn = CentreEnabled();
    s.lifterOn = LifterEnabled();
    s.width = Setting(kCentreWidth);
    const float phaseWindowSetting = Setting(kPhaseWindow);
    s.phaseWindow = phaseWindow_.Get(phaseWindowSetting, 0, [&] { return PhaseWindowRadians(phaseWindowSetting); });
    s.centreProfile = Setting(kCentreProfile);
    s.phaseProfile = Setting(kPhaseProfile);
    const float bassSetting = Setting(kBassCutoff);
    const float trebleSetting = Setting(kTrebleCutoff);
    s.bassHz = bassCutoff_.Get(bassSetting, 0, [&] { return BassCutoffFrequency(bassSetting); });
    s.trebleHz = trebleCutoff_.Get(trebleSetting, 0, [&] { return TrebleCutoffFrequency(trebleSetting); });
    s.sampleRate = SampleRate();
    s.referencePath = referencePath_;
    const float trackLow = Setting(kTrackLow);
    const float trackRange = Setting(kTrackRange);

    TLifterSettings& lifter = s.lifter;
    lifter.referencePath = s.referencePath;
    lifter.sampleRate = s.sampleRate;
    lifter.isolate = s.isolate;
    lifter.nodeWidth = Setting(kNodeWidth);
    lifter.longNodes = Setting(kLongNodes);
    lifter.trackNode = Setting(kTrackNode);
    lifter.shortNode = Setting(kShortNode);
    lifter.trackLowHz = TrackLowFrequency(trackLow);
    lifter.trackHighHz = TrackHighFrequency(lifter.trackLowHz, trackRange);
    // In Remove mode with the lifter on, the bins below the track-low
    // frequency leave the step as they came: the bass under the voice is
    // kept whole.
    s.keepBelowTrackLow = s.lifterOn && !s.isolate;
    return s;
}

// The centre method off: the lifter alone (when on), with the bins below the
// track-low frequency put back afterwards where they are kept.
void TKestrovan::RunLifterAlone(float* left, float* right, int n, const TSpectralSettings& s) {
    if (!s.lifterOn) return;
    const int half = n / 2;
    const long double delta = BinSpacing(s.sampleRate, n);
    const float trackLowHz = s.lifter.trackLowHz;
    for (int k = 1; k < half && k * delta < trackLowHz; ++k) SaveBin(left, right, k);
    RunLifterStage(left, right, n, s.lifter);
    if (s.keepBelowTrackLow) {
        for (int k = 1; k < half && k * delta < trackLowHz; ++k) RestoreBin(left, right, k);
    }
}

// The centre method in the vectorised kernels, over the bins of the band:
// the decisions and gains from the spectra as they enter, the lifter (when
// on), then the application to the lifter's output.
void TKestrovan::RunCentreAndLifter(float* left, float* right, int n, const TSpectralSettings& s) {
    const int half = n / 2;
    const long double delta = BinSpacing(s.sampleRate, n);
    const float trackLowHz = s.lifter.trackLowHz;

    // Only the bins that are put back later need saving.
    int keepBegin = 1;
    int keepEnd = 0;
    if (s.keepBelowTrackLow) {
        MonotoneRange(
            1, half - 1, [&](int k) { return k * delta < trackLowHz; }, keepBegin, keepEnd);
    }
    CopyBins(savedLeft_.data(), left, keepBegin, keepEnd);
    CopyBins(savedRight_.data(), right, keepBegin, keepEnd);

    // A bin out of the band is not centre.
    const float bassHz = s.bassHz;
    const float trebleHz = s.trebleHz;
    int begin = 0;
    int end = 0;
    BinRange(
        1, half - 1, [&](int k) { return bassHz < k * delta; }, [&](int k) { return k * delta < trebleHz; }, begin,
        end);
    if (begin > end) {
        std::fill(binIsCentre_.begin() + 1, binIsCentre_.begin() + half, false);
    } else {
        std::fill(binIsCentre_.begin() + 1, binIsCentre_.begin() + begin, false);
        std::fill(binIsCentre_.begin() + end + 1, binIsCentre_.begin() + half, false);
        const fastmath::TCentreSettings settings{s.isolate, s.width, s.phaseWindow};
        fastmath::Kernels().centreAnalysis(left + 2 * begin, right + 2 * begin, &centreWeight_[begin],
                                           &phaseWeight_[begin], end - begin + 1, settings, &binIsCentre_[begin],
                                           &leftGain_[begin], &rightGain_[begin]);
    }

    if (s.lifterOn) RunLifterStage(left, right, n, s.lifter);

    fastmath::Kernels().centreApply(left + 2, right + 2, &binIsCentre_[1], &leftGain_[1], &rightGain_[1], half - 1,
                                    s.isolate);
    if (s.keepBelowTrackLow) {
        CopyBins(left, savedLeft_.data(), keepBegin, keepEnd);
        CopyBins(right, savedRight_.data(), keepBegin, keepEnd);
    }
}

// The same in the plain per-bin forms, bin by bin.
void TKestrovan::RunCentreAndLifterReference(float* left, float* right, int n, const TSpectralSettings& s) {
    const int half = n / 2;
    const long double delta = BinSpacing(s.sampleRate, n);
    for (int k = 1; k < half; ++k) AnalyseBinReference(left, right, k, delta, s);
    if (s.lifterOn) RunLifterStage(left, right, n, s.lifter);
    for (int k = 1; k < half; ++k) {
        ApplyBinReference(left, right, k, s.isolate);
        if (s.keepBelowTrackLow && k * delta < s.lifter.trackLowHz) RestoreBin(left, right, k);
    }
}

// The centre decision and gains of bin k, from the spectra on entry (which
// it saves).
void TKestrovan::AnalyseBinReference(const float* left, const float* right, int k, long double delta,
                                     const TSpectralSettings& s) {
    SaveBin(left, right, k);
    binIsCentre_[k] = false;
    const long double f = k * delta;
    if (!(s.bassHz < f && f < s.trebleHz)) return;

    const float lr = left[2 * k];
    const float li = left[2 * k + 1];
    const float rr = right[2 * k];
    const float ri = right[2 * k + 1];
    const float pl = lr * lr + li * li;
    const float pr = rr * rr + ri * ri;
    // Both channels must carry signal; this also keeps every division below
    // away from a zero magnitude (and rejects NaN powers).
    if (!(pl > 1e-20 && pr > 1e-20)) return;

    const float ml = std::sqrt(pl);
    const float mr = std::sqrt(pr);
    if (s.isolate) {
        // Both channels end at the smaller magnitude, each with its phase.
        leftGain_[k] = ml > mr ? mr / ml : 1.0f;
        rightGain_[k] = ml > mr ? 1.0f : ml / mr;
    } else {
        // The louder channel keeps its excess, the quieter one goes.
        leftGain_[k] = ml > mr ? (ml - mr) / ml : 0.0f;
        rightGain_[k] = ml > mr ? 0.0f : (mr - ml) / mr;
    }

    const float ratio = std::fabs(ml - mr) / (ml < mr ? ml : mr);
    if (!(s.width * centreWeight_[k] > ratio)) return;
    const float distance = PhaseDistance(BinPhase(lr, li), BinPhase(rr, ri));
    binIsCentre_[k] = s.phaseWindow * phaseWeight_[k] > distance;
}

// Centre bins times their gains; other bins zero in Isolate mode and
// untouched in Remove mode.
void TKestrovan::ApplyBinReference(float* left, float* right, int k, bool isolate) {
    if (binIsCentre_[k]) {
        left[2 * k] *= leftGain_[k];
        left[2 * k + 1] *= leftGain_[k];
        right[2 * k] *= rightGain_[k];
        right[2 * k + 1] *= rightGain_[k];
    } else if (isolate) {
        left[2 * k] = 0.0f;
        left[2 * k + 1] = 0.0f;
        right[2 * k] = 0.0f;
        right[2 * k + 1] = 0.0f;
    }
}

void TKestrovan::SaveBin(const float* left, const float* right, int k) {
    savedLeft_[2 * k] = left[2 * k];
    savedLeft_[2 * k + 1] = left[2 * k + 1];
    savedRight_[2 * k] = right[2 * k];
    savedRight_[2 * k + 1] = right[2 * k + 1];
}

void TKestrovan::RestoreBin(float* left, float* right, int k) const {
    left[2 * k] = savedLeft_[2 * k];
    left[2 * k + 1] = savedLeft_[2 * k + 1];
    right[2 * k] = savedRight_[2 * k];
    right[2 * k + 1] = savedRight_[2 * k + 1];
}

}  // namespace kestrovan
