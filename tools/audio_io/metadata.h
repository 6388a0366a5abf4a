// The text tags of a recording (title, artist, ReplayGain...) under
// lower-case names, and whether it carries cover art, as carried from the
// input to the output.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrovan::tool {

// A picture carried with the recording: its bytes as the file holds them,
// FFmpeg's codec id of them (PNG, JPEG...) and its size in pixels.
struct CoverPicture {
    std::string data;
    int codec = 0;
    int width = 0;
    int height = 0;
};

struct Metadata {
    std::vector<std::pair<std::string, std::string>> tags;  // in the input's order, names unique
    bool coverArt = false;
    CoverPicture cover;  // the front cover itself, when the reader could take it

    // Adds a tag unless one of that name is there already.
    void Add(const std::string& name, const std::string& value);
};

// ReplayGain values describe the loudness of the input; after the effect
// they would be wrong, so they are never carried over.
bool IsReplayGain(const std::string& name);

// libsndfile's string slot (SF_STR_TITLE...) for a tag name, or 0 when
// libsndfile has no slot for it; and the name of a slot.
int SndfileStringId(const std::string& name);
const char* SndfileStringName(int id);

}  // namespace kestrovan::tool
