// The note name of a frequency, as the editor's range label spells it.
#include <cmath>
#include <string>

#include "engine/effect.h"

namespace kestrovan {

namespace {

// Semitones above A, 0 to 12; 12 is the A of the next octave. C# and F# are
// the only sharps.
const char* const kNoteNames[13] = {"A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A"};

}  // namespace

std::string NoteName(float frequency) {
    if (frequency < 1e-9L) return "0";  // zero, negative, and minus infinity too
    // Octave steps of an infinite frequency or of NaN would never end.
    if (!std::isfinite(frequency)) return "?";

    // Into [440, 880) by octaves; exact, since F stays a float.
    float f = frequency;
    int octaves = 0;
    while (f < 440.0f) {
        f *= 2.0f;
        --octaves;
    }
    while (f >= 880.0f) {
        f /= 2.0f;
        ++octaves;
    }
    const float ratio = f / 440.0f;
    const long double semitones = std::nearbyint(12.0L * std::log2(static_cast<long double>(ratio)));
    // Octave numbers change at C: A, Bb and B belong to the C below them.
    if (semitones >= 3.0L) ++octaves;
    if (!(semitones >= 0.0L && semitones <= 12.0L)) return "?";
    return kNoteNames[static_cast<int>(semitones)] + std::to_string(octaves + 4);
}

}  // namespace kestrovan
