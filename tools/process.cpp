#include "tools/process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "tools/audio_writer.h"

namespace kestrovan::tool {

namespace {

std::string NameOf(const std::string& path) {
    if (path == "-") return "standard input";
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Seconds(std::int64_t frames, std::uint32_t rate, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<double>(frames) / rate);
    return text;
}

// Whether rounding to the output's width loses resolution the input had.
bool NeedsDither(const InputEncoding& input, const OutputFormat& output) {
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
    struct stat st {};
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
    output.format = ChooseOutputFormat(job.container, reader->Encoding(), rate, settings.samples);
    output.inputRate = rate;
    output.expectedFrames = reader->Frames();
    output.dither = settings.dither && NeedsDither(reader->Encoding(), output.format);
    output.tags = reader->Tags();
    const auto writer = AudioWriter::Create(job.output, output, error);
    if (!writer) return fail(outputName, error);

    QualityEffect effect(library, settings.quality);
    if (!effect.Valid()) return fail(inputName, "the effect library made no effect object");
    if (!effect.SetFormat(rate))
        return fail(inputName, "the effect refuses 32-bit float stereo at " + std::to_string(rate) + " Hz");
    for (const auto& [index, value] : settings.parameters) effect.SetParameter(index, value);
    BalancedInput input;
    std::string balanceNote;
    if (!input.Prepare(source, settings.channels, settings.balance, *reader, balanceNote, error))
        return fail(inputName, error);
    if (!balanceNote.empty()) progress.Message("kestrovan: " + inputName + ": " + balanceNote);

    // The effect processes a stream call by call (its direct mode, with a
    // fixed delay) only when the first call after the start is longer than
    // its collecting block; calls of two transforms are. The delay is not
    // reported, so it is compensated here: the input is followed by that
    // many frames of silence to flush the tail, and as many leading output
    // frames are dropped.
    const EffectTiming timing = effect.Timing();
    const std::int64_t callFrames = 2LL * timing::TransformSize(timing.rateFactor);
    const std::int64_t delay = settings.align ? timing.delay : 0;
    // An input of unknown length (a pipe, some formats) ends with a short
    // read; the sums below must not overflow meanwhile.
    const bool lengthKnown = reader->Frames() >= 0;
    std::int64_t inputEnd = lengthKnown ? std::min<std::int64_t>(reader->Frames(), INT64_MAX / 4) : INT64_MAX / 4;
    auto feedTotal = [&] { return std::max<std::int64_t>(inputEnd + delay, timing.blockLength + 1LL); };

    std::vector<float> buffer(static_cast<std::size_t>(2 * callFrames));
    const int slot = progress.Begin(NameOf(job.input), lengthKnown ? inputEnd : -1, rate);
    effect.Start();
    std::int64_t position = 0;
    bool ok = true;
    while (position < feedTotal()) {
        if (stop.load()) {
            error = inputName + ": interrupted; no output written";
            ok = false;
            break;
        }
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
        std::fill(buffer.begin() + 2 * fromFile, buffer.begin() + 2 * length, 0.0f);
        ScaleChannels(buffer.data(), length, input.Gains(), false);
        effect.Transform(buffer.data(), static_cast<std::int32_t>(length));
        ScaleChannels(buffer.data(), length, input.Gains(), true);

        const std::int64_t from = std::max(position, delay);
        const std::int64_t to = std::min(position + length, delay + inputEnd);
        if (to > from && !writer->Write(buffer.data() + 2 * (from - position), to - from, error)) {
            error = outputName + ": " + error;
            ok = false;
            break;
        }
        position += length;
        progress.Advance(slot, std::min(position, inputEnd));
    }
    effect.Stop();
    if (ok && inputEnd == 0) {
        error = inputName + (job.input == "-" ? ": no audio came through the pipe (an M4A or MP4 file keeps its index "
                                                "at the end, where a pipe cannot reach: give its name instead)"
                                              : ": the file holds no audio");
        ok = false;
    }
    if (ok && !writer->Commit(settings.force, error)) {
        error = outputName + ": " + error;
        ok = false;
    }
    if (!ok) {
        progress.Abandon(slot);
        progress.Message("kestrovan: " + error);
        return Outcome::Failed;
    }
    progress.Finish(slot, job.output == "-" ? "standard output" : job.output, inputEnd);
    for (const auto& note : writer->Notes()) progress.Message("kestrovan: " + outputName + ": " + note);
    const SampleStage& samples = writer->Samples();
    if (samples.BeyondFullScale() > 0) {
        char peak[32];
        std::snprintf(peak, sizeof peak, "%+.1f dBFS", 20.0 * std::log10(samples.Peak()));
        progress.Message("kestrovan: " + outputName + ": " + std::to_string(samples.BeyondFullScale()) +
                         " samples went beyond full scale (peak " + peak + ")" +
                         (samples.Saturates() ? " and were held there"
                                              : "; the file keeps them, but players will clip them") +
                         "; a lower --gain avoids it");
    }
    const std::int64_t promised = reader->PromisedFrames();
    if (promised > inputEnd) {
        progress.Message("kestrovan: " + inputName + ": data ends after " + Seconds(inputEnd, rate, "%.2f") +
                         " s of the " + Seconds(promised, rate, "%.1f") + " s the header gives" +
                         (settings.allowTruncated ? "; written as far as it goes"
                                                  : "; written as far as it goes (--allow-truncated accepts this)"));
        return settings.allowTruncated ? Outcome::Written : Outcome::Truncated;
    }
    return Outcome::Written;
}

}  // namespace kestrovan::tool
