// What the tool tells the user while it works, on standard error: a progress
// line redrawn in place on a terminal, one line per finished file, and the
// messages of the jobs, which must not be torn by the progress line.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kestrovan::tool {

class Progress {
public:
    enum class Style {
        Quiet,    // messages only
        Summary,  // messages and one line per finished file
        Live,     // also a progress line redrawn in place (a terminal)
    };
    // Quiet: the user asked for errors and warnings only (-q), so notes
    // are not shown either.
    Progress(Style style, int files, bool quiet = false);

    // A file starts; the slot names it in the calls that follow. Frames is
    // -1 when the length is not known (a pipe).
    int Begin(const std::string& name, std::int64_t frames, std::uint32_t sampleRate);
    void Advance(int slot, std::int64_t framesDone);
    // The file is done after Frames frames: its line (when the style shows
    // them) with the realtime factor, and the slot is freed.
    void Finish(int slot, const std::string& outputName, std::int64_t frames);
    // The file ended without output.
    void Abandon(int slot);
    // A line that must be shown whatever the style (errors, warnings).
    void Message(const std::string& line);
    // A line that only informs (what --balance found), not shown with -q.
    void Note(const std::string& line);
    // Clears the progress line before the program ends.
    void Close();
    // The closing line of a run of several files ("7 of 8 written, 1
    // failed"), when the style shows summaries.
    void Closing(int written, int failed, int truncated);

private:
    using Clock = std::chrono::steady_clock;
    struct Slot {
        bool active = false;
        std::string name;
        std::int64_t frames = 0;
        std::int64_t done = 0;
        std::uint32_t rate = 0;
        Clock::time_point start;
    };
    static double RealtimeFactor(const Slot& slot, Clock::time_point now);
    void DrawLocked(bool force);
    void ClearLocked();

    std::mutex mutex_;
    Style style_;
    int files_;
    bool quiet_;
    int finished_ = 0;
    std::vector<Slot> slots_;
    bool lineShown_ = false;
    Clock::time_point lastDraw_{};
};

}  // namespace kestrovan::tool
