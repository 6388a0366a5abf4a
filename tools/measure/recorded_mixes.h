// Mixes made from recordings: the lead guitar of one song of Debian's
// fretsonfire-songs-muldjord, summed to mono, in the centre (or a little
// off it) of another song's stereo backing; and a sung and a spoken voice
// made with espeak-ng in the same place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/measure/measure_signals.h"

namespace kestrovan::measure {

// Where the package puts its songs.
inline constexpr const char* kSongFolder = "/usr/share/games/fretsonfire/data/songs/muldjord";

// The excerpt every song is cut to: Frames frames from this second on.
inline constexpr double kExcerptStartSeconds = 60.0;

// A song's two stems, excerpted: the backing (stereo) and the lead guitar
// summed to mono. False and a reason when they cannot be read.
struct SongStems {
    Stereo backing;
    std::vector<float> guitar;
};
bool LoadSong(const std::string& song, std::size_t frames, SongStems& stems, std::string& error);

// A mix of Lead (mono) in Backing at Balance dB, the lead scaled to the
// backing's level (equal mean power in each channel).
MixParts MakeRecordedMix(const std::string& name, LeadKind kind, const Stereo& backing,
                         const std::vector<float>& lead, double balance);

// A voice made with espeak-ng, at 44.1 kHz and Frames frames long: Sung
// holds vowels on the notes of a tune, otherwise it reads a text. False and
// a reason when espeak-ng cannot be run.
bool MakeVoice(bool sung, std::size_t frames, std::vector<float>& voice, std::string& error);

}  // namespace kestrovan::measure
