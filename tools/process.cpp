/*
 * Runs one audio file through the effect and writes the result. The reader is opened first, since
 * its rate, encoding, length and tags settle how the writer is set up; then the effect and the
 * input balance are prepared. A single loop reads, processes and writes one shared stereo buffer,
 * counting positions in frames fed to the effect. The output is committed after the loop has
 * succeeded, and failures from the loop onwards leave through one exit that abandons the progress
 * slot.
 */
#include "tools/process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "kestrovan/effect_binding.h"
#include "tools/audio_writer.h"

namespace kestrovan::tool {

namespace {

std::string NameOf(const std::string& path) {
    if (path == "-") return "standard input";
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether rounding to the output's width loses resolution the input had.
bool NeedsDither(const InputEncoding& input, const OutputFormat& output) {
    // Going from 24 to 16 bits needs dither, 16 to 24 does not. Floating-point and lossy input
    // counts as finer than whatever width the output has.
    if (output.bits == 0) return false;
    return input.floating || input.lossy || input.bits > output.bits;
}

}  // namespace

Outcome ProcessFile(const EffectLibrary& library, const FileJob& job, const RunSettings& settings,
                    Progress& progress, const std::atomic<bool>& stop) {
    const std::string inputName = job.input == "-" ? "standard input" : job.input;
    const std::string outputName = job.output == "-" ? "standard output" : job.output;
    auto fail = [&](const std::string& who, const std::string& what) {
        progress.Message("kestrovan: " + who + ": " + what);
        return Outcome::Failed;
    };
    // A failed stat is no error here: opening the input reports a missing file, and a missing
    // output is the normal case.
    struct stat st {};
    if (job.input != "-" && stat(job.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(inputName, "is a folder; give the audio files in it");
    // Tested before any decoding, so that a refusal comes at once and not after a long run. Commit
    // is given the force setting again at the end.
    if (job.output != "-" && stat(job.output.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(outputName, "is a folder");
        // A FIFO or a device is written into, not replaced.
        if (!settings.force && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
            return fail(outputName, "already exists; use --force to replace it");
    }

    std::string error;
    const InputSource source = job.input == "-" ? InputSource::FromStandardInput() : InputSource::FromPath(job.input);
    const auto reader = AudioReader::Open(source, settings.channels, error);
    if (!reader) return fail(inputName, error);
    const std::uint32_t rate = reader->SampleRate();

    AudioWriter::Settings output;
    output.format = ChooseOutputFormat(job.container, reader->Encoding(), rate, settings.samples,
                                       settings.bitRate > 0);
    output.bitRate = settings.bitRate;
    output.inputRate = rate;
    output.expectedFrames = reader->Frames();
    output.dither = settings.dither && NeedsDither(reader->Encoding(), output.format);
    output.tags = reader->Tags();
    const auto writer = AudioWriter::Create(job.output, output, error);
    if (!writer) return fail(outputName, error);

    TEffectBinding effect;
    if (!effect.Open(settings.mode, rate, TStreaming::Offline, &library.Api(), error)) return fail(inputName, error);
    // Controls are set before the first Process call, so they hold from the first frame.
    for (const auto& [index, value] : settings.parameters) effect.SetControl(index, value);
    BalancedInput input;
    std::string balanceNote;
    if (!input.Prepare(source, settings.channels, settings.balance, *reader, balanceNote, error))
        return fail(inputName, error);
    if (!balanceNote.empty()) progress.Note("kestrovan: " + inputName + ": " + balanceNote);

    // Offline streaming: the first call must be longer than the binding
    // says (calls of 8192 frames per rate factor are, and a shorter input is
    // padded up to it), and the output lags by the binding's latency. The
    // delay is compensated here: the input is followed by that many frames
    // of silence to flush the tail, and as many leading output frames are
    // dropped.
    const std::int64_t callFrames = OfflineCallFrames(rate);
    // Without alignment the delay is 0: the output keeps the effect's lag, has the length of the
    // input, and loses the tail that the lag pushes past its end.
    const std::int64_t delay = settings.align ? effect.Latency() : 0;
    const std::int64_t firstCallAbove = effect.FirstCallAbove();
    // The input ends with a short read: the length a header gives may be
    // wrong either way (cut-short files, streams that go on past it). The
    // sums below must not overflow meanwhile.
    const bool lengthKnown = reader->Frames() >= 0;
    // Stands for an end not yet found; a quarter of the maximum leaves room for adding the delay.
    std::int64_t inputEnd = INT64_MAX / 4;
    // Evaluated anew at each use, because inputEnd drops once the end is found. With 1000 input
    // frames, a delay of 500 and a limit of 4000, it gives 4001, so 3001 frames of silence follow
    // the input.
    auto feedTotal = [&] { return std::max<std::int64_t>(inputEnd + delay, firstCallAbove + 1); };

    // Two interleaved floats per frame, hence the factor 2 in the buffer offsets below.
    std::vector<float> buffer(static_cast<std::size_t>(2 * callFrames));
    const int slot = progress.Begin(NameOf(job.input), lengthKnown ? reader->Frames() : -1, rate);
    std::int64_t position = 0;
    bool ok = true;
    bool interrupted = false;
    while (position < feedTotal()) {
        if (stop.load()) {
            error = inputName + ": interrupted; no output written";
            ok = false;
            interrupted = true;
            break;
        }
        // Fixed before the read. A short read lowers inputEnd but leaves this length as it is, and
        // silence fills the rest of the call.
        const std::int64_t length = std::min(callFrames, feedTotal() - position);
        std::int64_t fromFile = 0;
        if (position < inputEnd) {
            const std::int64_t wanted = std::min(length, inputEnd - position);
            fromFile = input.Read(*reader, buffer.data(), wanted);
            if (fromFile < 0) {
                error = inputName + ": cannot read it (" + reader->LastError() + ")";
                ok = false;
                break;
            }
            // The header may promise more frames than the file holds.
            if (fromFile < wanted) inputEnd = position + fromFile;
        }
        // The buffer still holds the previous call's output, so everything after the frames just
        // read must be cleared. With fromFile at 0 the whole call is silence.
        std::fill(buffer.begin() + 2 * fromFile, buffer.begin() + 2 * length, 0.0f);
        ScaleChannels(buffer.data(), length, input.Gains(), false);
        effect.Process(buffer.data(), static_cast<std::int32_t>(length));
        ScaleChannels(buffer.data(), length, input.Gains(), true);

        // Output worth keeping lies from delay up to delay + inputEnd. With a delay of 500 and a
        // first call of 8192 frames, the first 500 are dropped and 7692 written. A call entirely
        // outside that span gives to <= from and writes nothing.
        const std::int64_t from = std::max(position, delay);
        const std::int64_t to = std::min(position + length, delay + inputEnd);
        if (to > from && !writer->Write(buffer.data() + 2 * (from - position), to - from, error)) {
            error = outputName + ": " + error;
            ok = false;
            break;
        }
        position += length;
        // Position also counts the silence fed in, and the header's length may be too small, so
        // progress is capped by both ends.
        progress.Advance(slot, std::min({position, inputEnd, lengthKnown ? reader->Frames() : inputEnd}));
    }
    // Reached from every way out of the loop, including a stop or a failed read or write.
    effect.Close();
    // Emptiness shows when the first read returns no frames, since a header's length is not relied
    // on.
    if (ok && inputEnd == 0) {
        error = inputName + (job.input == "-" ? ": no audio came through the pipe (an M4A or MP4 file keeps its index "
                                                "at the end, where a pipe cannot reach: give its name instead)"
                                              : ": the file holds no audio");
        ok = false;
    }
    // Skipped after any earlier failure. Stop is passed in because the commit can be interrupted
    // too; the message then names the input, otherwise the output.
    if (ok && !writer->Commit(settings.force, stop, error)) {
        error = (writer->Interrupted() ? inputName : outputName) + ": " + error;
        ok = false;
        interrupted = writer->Interrupted();
    }
    if (!ok) {
        progress.Abandon(slot);
        progress.Message("kestrovan: " + error);
        return interrupted ? Outcome::Interrupted : Outcome::Failed;
    }
    progress.Finish(slot, job.output == "-" ? "standard output" : job.output, inputEnd);
    for (const auto& note : writer->Notes()) progress.Message("kestrovan: " + outputName + ": " + note);
    const SampleStage& samples = writer->Samples();
    if (samples.BeyondFullScale() > 0) {
        char peak[32];
        // A peak of 2.0 reads as +6.0 dBFS. The logarithm is taken after samples beyond full scale
        // were counted, so the peak is not 0.
        std::snprintf(peak, sizeof peak, "%+.1f dBFS", 20.0 * std::log10(samples.Peak()));
        progress.Message("kestrovan: " + outputName + ": " + std::to_string(samples.BeyondFullScale()) +
                         " samples went beyond full scale (peak " + peak + ")" +
                         (samples.Saturates() ? " and were held there"
                                              : "; the file keeps them, but players will clip them") +
                         "; a lower --gain avoids it");
    }
    for (const auto& note : reader->Notes()) progress.Message("kestrovan: " + inputName + ": " + note);
    // Losses are examined after the commit, so the output has been written even when the result is
    // Truncated; the setting changes the outcome and the wording, not the file.
    const auto losses = reader->Losses();
    for (const auto& loss : losses)
        progress.Message("kestrovan: " + inputName + ": " + loss +
                         (settings.allowTruncated ? "" : " (--allow-truncated accepts this)"));
    if (!losses.empty()) return settings.allowTruncated ? Outcome::Written : Outcome::Truncated;
    return Outcome::Written;
}

}  // namespace kestrovan::tool
