/*
 * Keeps one table of running files and turns it into text on standard error. A file takes a slot
 * from Begin, updates it through Advance, and gives it back through Finish or Abandon. Public
 * calls that touch this state hold one mutex, and the helpers ending in Locked expect it to be
 * held already. Permanent lines follow one pattern: erase the live line, print, then redraw it, so
 * that the live line stays at the bottom.
 */
#include "tools/running/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tools/running/display_width.h"

namespace kestrovan::tool {

namespace {

// Falls back to 80 columns when standard error is no terminal or reports 10 columns or fewer, so
// the subtraction of 1 in DrawLocked leaves at least 10.
int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10) return size.ws_col;
    return 80;
}

std::string Factor(double factor) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx realtime", factor);
    return text;
}

}  // namespace

Progress::Progress(Style style, int files, bool quiet) : style_(style), files_(files), quiet_(quiet) {}

// Seconds of audio done per second elapsed: 480000 frames at 48000 Hz after 2 s give 10 / 2 = 5.0.
// No elapsed time or a zero rate gives 0 instead of a division by zero.
double Progress::RealtimeFactor(const Slot& slot, Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - slot.start).count();
    if (seconds <= 0.0 || slot.rate == 0) return 0.0;
    return static_cast<double>(slot.done) / slot.rate / seconds;
}

int Progress::Begin(const std::string& name, std::int64_t frames, std::uint32_t sampleRate) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first free slot is reused and none is erased, so an index stays valid while other files
    // come and go.
    std::size_t i = 0;
    while (i < slots_.size() && slots_[i].active) ++i;
    if (i == slots_.size()) slots_.emplace_back();
    slots_[i] = Slot{true, name, frames, 0, sampleRate, Clock::now()};
    DrawLocked(true);
    return static_cast<int>(i);
}

void Progress::Advance(int slot, std::int64_t framesDone) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[static_cast<std::size_t>(slot)].done = framesDone;
    DrawLocked(false);
}

void Progress::Finish(int slot, const std::string& outputName, std::int64_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    const auto now = Clock::now();
    s.frames = frames;
    s.done = frames;
    const double seconds = std::chrono::duration<double>(now - s.start).count();
    // Freed before the redraw below, so the live line no longer shows this file. The slot's name
    // and start can still be read, because Begin cannot reuse it until the lock is released.
    s.active = false;
    ++finished_;
    if (style_ == Style::Quiet) return;
    ClearLocked();
    std::fprintf(stderr, "%s -> %s: %.1f s of audio in %.2f s, %s\n", s.name.c_str(), outputName.c_str(),
                 static_cast<double>(s.frames) / s.rate, seconds, Factor(RealtimeFactor(s, now)).c_str());
    DrawLocked(true);
}

void Progress::Abandon(int slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[static_cast<std::size_t>(slot)].active = false;
    // Files without output count here too, so the "done" figure in the live line still reaches the
    // total when some fail.
    ++finished_;
    DrawLocked(true);
}

void Progress::Message(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
    std::fprintf(stderr, "%s\n", line.c_str());
    DrawLocked(true);
}

void Progress::Note(const std::string& line) {
    // Takes no lock here: Message locks the same mutex, which is not recursive.
    if (!quiet_) Message(line);
}

void Progress::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
}

void Progress::Closing(int written, int failed, int truncated) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (style_ == Style::Quiet || files_ < 2) return;
    ClearLocked();
    std::string line = std::to_string(written) + " of " + std::to_string(files_) + " written";
    if (truncated > 0) line += " (" + std::to_string(truncated) + " truncated)";
    if (failed > 0) line += ", " + std::to_string(failed) + " failed";
    std::fprintf(stderr, "%s\n", line.c_str());
}

void Progress::ClearLocked() {
    if (!lineShown_) return;
    std::fputs("\r\033[K", stderr);
    lineShown_ = false;
}

void Progress::DrawLocked(bool force) {
    if (style_ != Style::Live) return;
    const auto now = Clock::now();
    // Limits the redraws from Advance to one per 100 ms; changes that must show at once pass
    // force.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    std::vector<const Slot*> active;
    for (const auto& s : slots_)
        if (s.active) active.push_back(&s);
    if (active.empty()) {
        ClearLocked();
        return;
    }
    // A line longer than the terminal would wrap, and the carriage return
    // would then redraw only its last row: the name gives way, so that the
    // bar, the share done and the speed stay in view.
    const auto width = static_cast<std::size_t>(TerminalWidth() - 1);
    std::string line;
    if (active.size() == 1 && files_ == 1) {
        const Slot& s = *active[0];
        std::string tail;
        if (s.frames > 0) {
            // Capped at 1 because a larger share would make the count of dashes negative, and its
            // cast to size_t huge. At 0.5 the bar has 15 of 30 marks.
            const double part = std::min(1.0, static_cast<double>(s.done) / static_cast<double>(s.frames));
            constexpr int kBar = 30;
            const int filled = static_cast<int>(part * kBar);
            char text[64];
            std::snprintf(text, sizeof text, "] %3d%%  ", static_cast<int>(part * 100.0));
            tail = "  [" + std::string(static_cast<std::size_t>(filled), '#') +
                   std::string(static_cast<std::size_t>(kBar - filled), '-') + text;
        } else {
            char text[64];
            std::snprintf(text, sizeof text, "  %.1f s  ", static_cast<double>(s.done) / s.rate);
            tail = text;
        }
        tail += Factor(RealtimeFactor(s, now));
        const std::size_t tailWidth = DisplayWidth(tail);
        // The name is shown only if at least 8 columns remain for it. With a width of 79 and a
        // tail of 54, it gets 25.
        line = (tailWidth + 8 <= width ? CutToWidth(s.name, width - tailWidth) : std::string()) + tail;
    } else {
        line = "[" + std::to_string(finished_) + "/" + std::to_string(files_) + " done]";
        for (const Slot* s : active) {
            const double part = s->frames > 0 ? static_cast<double>(s->done) / static_cast<double>(s->frames) : 0.0;
            char text[64];
            std::snprintf(text, sizeof text, " %d%% %.0fx,", static_cast<int>(part * 100.0), RealtimeFactor(*s, now));
            line += " " + CutToWidth(s->name, 24) + text;
        }
        // Drops the comma after the last file; the list is not empty here, so there is one.
        line.pop_back();
    }
    line = CutToWidth(line, width);
    std::fputs("\r\033[K", stderr);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    lineShown_ = true;
}

}  // namespace kestrovan::tool
