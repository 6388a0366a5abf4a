#include "tools/running/process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "kestrovan/effect_binding.h"
#include "tools/audio_io/audio_writer.h"

namespace kestrovan::tool {

namespace {

std::string NameOf(const std::string& path) {
    if (path == "-") return "standard input";
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether rounding to the output's width loses resolution the input had.
bool NeedsDither(const InputEncoding& input, const OutputFormat& output) {
    if (output.bits == 0) return false;
    return input.floating || input.lossy || input.bits > output.bits;
}

// The file's names as messages give them.
struct Shown {
    std::string input;
    std::string output;
};

// What refuses the job before anything is read (whom it names, and why),
// or an empty reason.
std::string Refusal(const FileJob& job, const RunSettings& settings, const Shown& shown, std::string& who) {
    struct stat st {};
    who = shown.input;
    if (job.input != "-" && stat(job.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "is a folder; give the audio files in it";
    who = shown.output;
    if (job.output != "-" && stat(job.output.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "is a folder";
        // A FIFO or a device is written into, not replaced.
        if (!settings.force && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
            return "already exists; use --force to replace it";
    }
    return "";
}

// How the output is written for what the input is.
AudioWriter::Settings OutputFor(const FileJob& job, const RunSettings& settings, const AudioReader& reader) {
    AudioWriter::Settings output;
    const std::uint32_t rate = reader.SampleRate();
    output.format = ChooseOutputFormat(job.container, reader.Encoding(), rate, settings.samples, settings.bitRate > 0);
    output.bitRate = settings.bitRate;
    output.inputRate = rate;
    output.expectedFrames = reader.Frames();
    output.dither = settings.dither && NeedsDither(reader.Encoding(), output.format);
    output.tags = reader.Tags();
    return output;
}

// How a stream through the effect ended.
struct Streamed {
    bool ok = true;
    bool interrupted = false;  // by the stop signal
    std::int64_t frames = 0;   // read from the input and written
    std::string error;         // naming the file, when not ok
};

// Streams the input through the effect into the writer. Offline streaming:
// the first call must be longer than the binding says (calls of 8192
// frames per rate factor are, and a shorter input is padded up to it), and
// the output lags by the binding's latency. The delay is compensated here
// unless Align is false: the input is followed by that many frames of
// silence to flush the tail, and as many leading output frames are dropped.
Streamed StreamThroughEffect(TEffectBinding& effect, AudioReader& reader, BalancedInput& input, AudioWriter& writer,
                             bool align, const Shown& shown, Progress& progress, int slot,
                             const std::atomic<bool>& stop) {
    const std::int64_t callFrames = OfflineCallFrames(reader.SampleRate());
    const std::int64_t delay = align ? effect.Latency() : 0;
    const std::int64_t firstCallAbove = effect.FirstCallAbove();
    // The input ends with a short read: the length a header gives may be
    // wrong either way (cut-short files, streams that go on past it). The
    // sums below must not overflow meanwhile.
    const std::int64_t promised = reader.Frames();
    std::int64_t inputEnd = INT64_MAX / 4;
    auto feedTotal = [&] { return std::max<std::int64_t>(inputEnd + delay, firstCallAbove + 1); };

    std::vector<float> buffer(static_cast<std::size_t>(2 * callFrames));
    Streamed result;
    auto failed = [&](const std::string& error) {
        result.ok = false;
        result.error = error;
        return result;
    };
    for (std::int64_t position = 0; position < feedTotal();) {
        if (stop.load()) {
            result.interrupted = true;
            return failed(shown.input + ": interrupted; no output written");
        }
        const std::int64_t length = std::min(callFrames, feedTotal() - position);
        std::int64_t fromFile = 0;
        if (position < inputEnd) {
            const std::int64_t wanted = std::min(length, inputEnd - position);
            fromFile = input.Read(reader, buffer.data(), wanted);
            if (fromFile < 0) return failed(shown.input + ": cannot read it (" + reader.LastError() + ")");
            // The header may promise more frames than the file holds.
            if (fromFile < wanted) inputEnd = position + fromFile;
        }
        std::fill(buffer.begin() + 2 * fromFile, buffer.begin() + 2 * length, 0.0f);
        ScaleChannels(buffer.data(), length, input.Gains(), false);
        effect.Process(buffer.data(), static_cast<std::int32_t>(length));
        ScaleChannels(buffer.data(), length, input.Gains(), true);

        const std::int64_t from = std::max(position, delay);
        const std::int64_t to = std::min(position + length, delay + inputEnd);
        std::string error;
        if (to > from && !writer.Write(buffer.data() + 2 * (from - position), to - from, error))
            return failed(shown.output + ": " + error);
        position += length;
        progress.Advance(slot, std::min({position, inputEnd, promised >= 0 ? promised : inputEnd}));
    }
    result.frames = inputEnd;
    return result;
}

// What is worth saying of a file once it is written, and its outcome.
Outcome ReportWritten(const AudioReader& reader, const AudioWriter& writer, const RunSettings& settings,
                      const Shown& shown, Progress& progress) {
    for (const auto& note : writer.Notes()) progress.Message("kestrovan: " + shown.output + ": " + note);
    const SampleStage& samples = writer.Samples();
    if (samples.BeyondFullScale() > 0) {
        char peak[32];
        std::snprintf(peak, sizeof peak, "%+.1f dBFS", 20.0 * std::log10(samples.Peak()));
        progress.Message("kestrovan: " + shown.output + ": " + std::to_string(samples.BeyondFullScale()) +
                         " samples went beyond full scale (peak " + peak + ")" +
                         (samples.Saturates() ? " and were held there"
                                              : "; the file keeps them, but players will clip them") +
                         "; a lower --gain avoids it");
    }
    for (const auto& note : reader.Notes()) progress.Message("kestrovan: " + shown.input + ": " + note);
    const auto losses = reader.Losses();
    for (const auto& loss : losses)
        progress.Message("kestrovan: " + shown.input + ": " + loss +
                         (settings.allowTruncated ? "" : " (--allow-truncated accepts this)"));
    if (!losses.empty()) return settings.allowTruncated ? Outcome::Written : Outcome::Truncated;
    return Outcome::Written;
}

}  // namespace

Outcome ProcessFile(const EffectLibrary& library, const FileJob& job, const RunSettings& settings,
                    Progress& progress, const std::atomic<bool>& stop) {
    const Shown shown{job.input == "-" ? "standard input" : job.input,
                      job.output == "-" ? "standard output" : job.output};
    auto fail = [&](const std::string& who, const std::string& what) {
        progress.Message("kestrovan: " + who + ": " + what);
        return Outcome::Failed;
    };
    std::string who;
    const std::string refusal = Refusal(job, settings, shown, who);
    if (!refusal.empty()) return fail(who, refusal);

    std::string error;
    const InputSource source = job.input == "-" ? InputSource::FromStandardInput() : InputSource::FromPath(job.input);
    const auto reader = AudioReader::Open(source, settings.channels, error);
    if (!reader) return fail(shown.input, error);
    const auto writer = AudioWriter::Create(job.output, OutputFor(job, settings, *reader), error);
    if (!writer) return fail(shown.output, error);

    TEffectBinding effect;
    if (!effect.Open(settings.mode, reader->SampleRate(), TStreaming::Offline, &library.Api(), error))
        return fail(shown.input, error);
    for (const auto& [index, value] : settings.parameters) effect.SetControl(index, value);
    BalancedInput input;
    std::string balanceNote;
    if (!input.Prepare(source, settings.channels, settings.balance, *reader, balanceNote, error))
        return fail(shown.input, error);
    if (!balanceNote.empty()) progress.Note("kestrovan: " + shown.input + ": " + balanceNote);

    const int slot = progress.Begin(NameOf(job.input), reader->Frames(), reader->SampleRate());
    Streamed streamed =
        StreamThroughEffect(effect, *reader, input, *writer, settings.align, shown, progress, slot, stop);
    effect.Close();
    if (streamed.ok && streamed.frames == 0) {
        streamed.ok = false;
        streamed.error = shown.input + (job.input == "-" ? ": no audio came through the pipe (an M4A or MP4 file keeps "
                                                           "its index at the end, where a pipe cannot reach: give its "
                                                           "name instead)"
                                                         : ": the file holds no audio");
    }
    if (streamed.ok && !writer->Commit(settings.force, stop, error)) {
        streamed.ok = false;
        streamed.interrupted = writer->Interrupted();
        streamed.error = (streamed.interrupted ? shown.input : shown.output) + ": " + error;
    }
    if (!streamed.ok) {
        progress.Abandon(slot);
        progress.Message("kestrovan: " + streamed.error);
        return streamed.interrupted ? Outcome::Interrupted : Outcome::Failed;
    }
    progress.Finish(slot, shown.output, streamed.frames);
    return ReportWritten(*reader, *writer, settings, shown, progress);
}

}  // namespace kestrovan::tool
