// The tool's options, described once: kestrovan --help and the manual page
// (kestrovan.1) are both made from this table, so they cannot drift apart.
// The 16 effect parameters have options too; they come from the parameter
// table (include/kestrovan/parameters.h) and are not repeated here.
#pragma once

#include <string>

#include "kestrovan/timing.h"

namespace kestrovan::tool {

struct TToolOption {
    char shortName;          // the one-letter form, or 0
    const char* name;        // the long form without its dashes
    const char* argument;    // what follows it ("FOLDER"), or null for a flag
    const char* description; // one line for --help; the manual may wrap it,
                             // after OptionDescription fills in its figures
};

inline constexpr TToolOption kToolOptions[] = {
    {'o', "output-dir", "FOLDER", "write each result into FOLDER under its input's name (made when missing)"},
    {0, "suffix", "TEXT",
     "add TEXT to each output's name before its extension; without -o, each output goes beside its input "
     "(song.flac -> song-karaoke.flac)"},
    {0, "type", "EXT", "write the format of extension EXT (wav, flac, m4a...) whatever the output's name says"},
    {0, "channels", "L,R", "take channels L and R (counted from 1) of a multichannel input"},
    {0, "no-dither", nullptr, "round to 16 bits without TPDF dither"},
    {0, "allow-truncated", nullptr,
     "input cut short, damaged or changing its channel count midway is not an error (it is written as far as "
     "it could be read)"},
    {'j', "jobs", "N", "process up to N files at once (default: one per processor core)"},
    {'f', "force", nullptr, "replace output files that exist"},
    {0, "no-align", nullptr,
     "keep the effect's own timing: the output is delayed by @DIRECT_DELAY@ and its tail is cut"},
    {0, "bitrate", "RATE",
     "write lossy outputs (MP3, Ogg Vorbis, Opus, AAC) at RATE kbit/s (192 or 192k); an M4A becomes AAC with "
     "it, and stays lossless (ALAC) from lossless input without it"},
    {0, "float", nullptr, "write 32-bit float samples"},
    {0, "pcm16", nullptr, "write 16-bit integer samples"},
    {0, "balance", "auto|DB",
     "centre a lead vocal that is DB louder on the left (negative: on the right) for the effect, and restore "
     "the balance after it; auto measures the file first"},
    {0, "analyse", nullptr,
     "analyse the files given instead of processing them: duration, rate, the lead vocal's balance, what the "
     "defaults treat as centre, and advice"},
    {0, "json", nullptr, "with --analyse, print the figures as JSON for scripts"},
    {'q', "quiet", nullptr, "show no progress and no summary, only errors and warnings"},
    {0, "progress", nullptr, "show a summary line per file even when standard error is not a terminal"},
    {0, "list", nullptr, "show every parameter with its entries and default, one per line"},
    {0, "preset", "NAME",
     "store a preset's settings (\"Karaoke\", \"Karaoke, keep the bass\", \"A cappella\"); parameter options "
     "after it override it"},
    {0, "list-presets", nullptr, "show every preset with the parameter options it stands for"},
    {0, "print-parameters", nullptr,
     "show the values that the parameter options store in the effect, and process nothing"},
    {0, "value", "NAME=X",
     "store the value X, from 0 to 1, in the parameter NAME (its option, identifier or caption, in any letter "
     "case)"},
    {0, "quality", "standard|high",
     "standard (the default): the effect library's method; high: soft centre decisions on a smoother window, "
     "which keep more of the accompaniment, a comb on the lead's harmonics, which takes more of the lead out, "
     "and --balance auto unless --balance says otherwise (delay "
     "@HIGH_QUALITY_DELAY@ frames per rate class; no cepstral lifter)"},
    {0, "library", "FILE", "load the effect from FILE instead of libKestrovanX20B.so"},
    {'h', "help", nullptr, "show this help"},
    {0, "version", nullptr, "show the version of the tool and of the effect"},
};

// An option's description with the figures that come from the effect's
// timing (kestrovan/timing.h) written in: @DIRECT_DELAY@ is the direct
// delay at every rate class, @HIGH_QUALITY_DELAY@ the high-quality mode's
// delay at the first class.
inline std::string OptionDescription(const TToolOption& option) {
    const struct {
        const char* mark;
        std::string figure;
    } figures[] = {
        {"@DIRECT_DELAY@", timing::PerRateClassText(timing::DirectLatency, " frames")},
        {"@HIGH_QUALITY_DELAY@", std::to_string(timing::HighQualityLatency(timing::kRateFactors[0]))},
    };
    std::string text = option.description;
    for (const auto& f : figures)
        for (auto at = text.find(f.mark); at != std::string::npos; at = text.find(f.mark, at + f.figure.size()))
            text.replace(at, std::string(f.mark).size(), f.figure);
    return text;
}

// The options as --help lists them: the spellings in a column of 27
// characters, the description after it, wrapped to Width characters.
std::string OptionsHelp(int width = 79);

}  // namespace kestrovan::tool
