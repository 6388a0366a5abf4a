#include "tools/process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace kestrovan::tool {

namespace {

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ProcessFile(const EffectLibrary& library, const FileJob& job, const RunSettings& settings, Progress& progress,
                 const std::atomic<bool>& stop, std::string& message) {
    struct stat st {};
    if (stat(job.output.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            message = job.output + ": is a folder";
            return false;
        }
        if (!settings.force) {
            message = job.output + ": already exists; use --force to replace it";
            return false;
        }
    }

    std::string error;
    const auto reader = AudioReader::Open(job.input, error);
    if (!reader) {
        message = job.input + ": " + error;
        return false;
    }
    const std::uint32_t rate = reader->SampleRate();
    const int format = ChooseOutputFormat(job.container, reader->Format(), settings.samples);
    const auto writer = AudioWriter::Create(job.output, format, rate, error);
    if (!writer) {
        message = job.output + ": " + error;
        return false;
    }
    writer->SetTags(reader->Tags());

    QualityEffect effect(library, settings.quality);
    if (!effect.Valid()) {
        message = job.input + ": the effect library made no effect object";
        return false;
    }
    if (!effect.SetFormat(rate)) {
        message = job.input + ": the effect refuses 32-bit float stereo at " + std::to_string(rate) + " Hz";
        return false;
    }
    for (const auto& [index, value] : settings.parameters) effect.SetParameter(index, value);

    // The effect processes a stream call by call (its direct mode, with a
    // fixed delay) only when the first call after the start is longer than
    // its collecting block; calls of 8192 frames per rate factor are. The
    // delay is not reported, so it is compensated here: the input is
    // followed by that many frames of silence to flush the tail, and as
    // many leading output frames are dropped.
    const EffectTiming timing = effect.Timing();
    const std::int64_t callFrames = 8192LL * timing.rateFactor;
    const std::int64_t delay = settings.align ? timing.delay : 0;
    // Some formats report no length (the largest count); the end then shows
    // as a short read, and the sums below must not overflow meanwhile.
    std::int64_t inputEnd = std::min<std::int64_t>(reader->Frames(), INT64_MAX / 4);
    auto feedTotal = [&] { return std::max<std::int64_t>(inputEnd + delay, timing.blockLength + 1LL); };

    std::vector<float> buffer(static_cast<std::size_t>(2 * callFrames));
    const int slot = progress.Begin(NameOf(job.input), inputEnd, rate);
    effect.Start();
    std::int64_t position = 0;
    bool ok = true;
    while (position < feedTotal()) {
        if (stop.load()) {
            message = job.input + ": interrupted; no output written";
            ok = false;
            break;
        }
        const std::int64_t length = std::min(callFrames, feedTotal() - position);
        std::int64_t fromFile = 0;
        if (position < inputEnd) {
            const std::int64_t wanted = std::min(length, inputEnd - position);
            fromFile = reader->Read(buffer.data(), wanted);
            if (fromFile < 0) {
                message = job.input + ": cannot read it (" + reader->LastError() + ")";
                ok = false;
                break;
            }
            // The header may promise more frames than the file holds.
            if (fromFile < wanted) inputEnd = position + fromFile;
        }
        std::fill(buffer.begin() + 2 * fromFile, buffer.begin() + 2 * length, 0.0f);
        effect.Transform(buffer.data(), static_cast<std::int32_t>(length));

        const std::int64_t from = std::max(position, delay);
        const std::int64_t to = std::min(position + length, delay + inputEnd);
        if (to > from && !writer->Write(buffer.data() + 2 * (from - position), to - from, error)) {
            message = job.output + ": " + error;
            ok = false;
            break;
        }
        position += length;
        progress.Advance(slot, std::min(position, inputEnd));
    }
    effect.Stop();
    if (ok && inputEnd == 0) {
        message = job.input + ": the file holds no audio";
        ok = false;
    }
    if (ok && !writer->Commit(settings.force, error)) {
        message = job.output + ": " + error;
        ok = false;
    }
    if (!ok) {
        progress.Abandon(slot);
        return false;
    }
    progress.Finish(slot, job.output);
    if (writer->ClippedSamples() > 0)
        progress.Message("kestrovan: " + job.output + ": " + std::to_string(writer->ClippedSamples()) +
                         " samples went beyond full scale and were held there; a lower --gain avoids it");
    return true;
}

}  // namespace kestrovan::tool
