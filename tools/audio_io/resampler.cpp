/*
 * Wraps one libsoxr stream for interleaved stereo floats. Process is called with successive runs
 * and at last with null, which ends the stream, so no samples may follow; a failed constructor
 * leaves soxr_ null, and Valid must be asked before the first call.
 */
#include "tools/audio_io/resampler.h"

#include <soxr.h>

#include <cmath>

namespace kestrovan::tool {

Resampler::Resampler(std::uint32_t from, std::uint32_t to) : ratio_(static_cast<double>(to) / from) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(from, to, 2, &error, &io, &quality, nullptr);
    if (error != nullptr) {
        error_ = error;
        soxr_ = nullptr;
    }
}

Resampler::~Resampler() {
    if (soxr_ != nullptr) soxr_delete(soxr_);
}

void Resampler::Process(const float* in, std::int64_t frames, std::vector<float>& out, std::int64_t& made) {
    made = 0;
    std::size_t consumed = 0;
    const bool flush = in == nullptr;
    // Room for this call's share and the filter's stored samples.
    const auto room = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 4096;
    for (;;) {
        // Made counts frames and out holds two floats for each, often with unused space behind
        // them, so callers go by made. For 1024 frames at half the rate, room is 512 + 4096 = 4608
        // frames.
        if (out.size() < 2 * (static_cast<std::size_t>(made) + room)) out.resize(2 * (static_cast<std::size_t>(made) + room));
        std::size_t done = 0;
        const float* from = flush ? nullptr : in + 2 * consumed;
        const std::size_t left = flush ? 0 : static_cast<std::size_t>(frames) - consumed;
        std::size_t used = 0;
        soxr_process(soxr_, from, left, &used, out.data() + 2 * made, room, &done);
        consumed += used;
        made += static_cast<std::int64_t>(done);
        // A full buffer may mean that more is waiting, hence another round.
        if (flush ? done == 0 : (consumed >= static_cast<std::size_t>(frames) && done < room)) break;
    }
}

}  // namespace kestrovan::tool
