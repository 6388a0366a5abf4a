/*
 * Keeps a recording's tags under one set of names and translates them to and from libsndfile's
 * string slots. Both directions read the same table, so a slot added there works for reading and
 * for writing.
 */
#include "tools/audio_io/metadata.h"

#include <sndfile.h>

#include <algorithm>

namespace kestrovan::tool {

namespace {

struct Slot {
    int id;
    const char* name;
};

// Our names are FFmpeg's, so that tags pass between the two libraries.
constexpr Slot kSlots[] = {
    {SF_STR_TITLE, "title"},     {SF_STR_COPYRIGHT, "copyright"}, {SF_STR_SOFTWARE, "software"},
    {SF_STR_ARTIST, "artist"},   {SF_STR_COMMENT, "comment"},     {SF_STR_DATE, "date"},
    {SF_STR_ALBUM, "album"},     {SF_STR_LICENSE, "license"},     {SF_STR_TRACKNUMBER, "track"},
    {SF_STR_GENRE, "genre"},
};

}  // namespace

void Metadata::Add(const std::string& name, const std::string& value) {
    if (name.empty() || value.empty()) return;
    // The first value of a name wins: a caller that merges two sources adds the preferred one
    // first. The comparison is exact, so "Title" would stand beside "title".
    if (std::any_of(tags.begin(), tags.end(), [&](const auto& t) { return t.first == name; })) return;
    tags.emplace_back(name, value);
}

bool IsReplayGain(const std::string& name) { return name.rfind("replaygain", 0) == 0 || name == "r128_track_gain" ||
                                                    name == "r128_album_gain"; }

int SndfileStringId(const std::string& name) {
    // Two more spellings lead to a slot, "tracknumber" and "year"; SndfileStringName gives them
    // back as "track" and "date".
    const std::string key = name == "tracknumber" ? "track" : name == "year" ? "date" : name;
    for (const Slot& s : kSlots)
        if (key == s.name) return s.id;
    return 0;
}

const char* SndfileStringName(int id) {
    for (const Slot& s : kSlots)
        if (s.id == id) return s.name;
    return nullptr;
}

}  // namespace kestrovan::tool
