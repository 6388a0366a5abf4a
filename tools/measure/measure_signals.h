// What every mix of the measurement set carries: its two parts, kept apart
// so that a separation can be scored against them, and, where it is known,
// the pitch of the lead.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace kestrovan::measure {

inline constexpr int kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t frames = 0) : left(frames), right(frames) {}
    std::size_t Frames() const { return left.size(); }
};

// The tones sounding at one instant: up to three pitches in Hz (a chord),
// none where the lead is silent.
struct Tones {
    std::array<float, 3> hz{};
    int count = 0;
};

// What kind of lead a mix has, for the tracker's agreement figures.
enum class LeadKind { SingleLine, Chords, Voice, RecordedGuitar };

struct MixParts {
    std::string name;
    LeadKind kind = LeadKind::SingleLine;
    double balance = 0.0;  // the lead's balance in dB, positive: louder on the left
    Stereo accompaniment;
    Stereo lead;
    // The lead's mono signal before it was placed in the mix: the clean stem
    // a reference pitch is taken from when none is known.
    std::vector<float> leadMono;
    // The known pitch per frame (synthetic leads); empty when not known.
    std::vector<Tones> knownTones;

    Stereo Mix() const {
        Stereo m(accompaniment.Frames());
        for (std::size_t i = 0; i < m.Frames(); ++i) {
            m.left[i] = accompaniment.left[i] + lead.left[i];
            m.right[i] = accompaniment.right[i] + lead.right[i];
        }
        return m;
    }
};

// Places a mono lead in a mix at Balance dB (left over right): the left
// channel takes it as it is, the right scaled by 10^(-Balance/20).
inline void PlaceLead(MixParts& m, const std::vector<float>& mono, double balance) {
    m.balance = balance;
    m.leadMono = mono;
    m.lead = Stereo(mono.size());
    const double right = std::pow(10.0, -balance / 20.0);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        m.lead.left[i] = mono[i];
        m.lead.right[i] = static_cast<float>(right * mono[i]);
    }
}

}  // namespace kestrovan::measure
