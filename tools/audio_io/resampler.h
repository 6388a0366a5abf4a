// A change of sample rate for outputs whose codec runs only at certain
// rates (Opus, MP3), with libsoxr at its high quality. Streaming: the
// output keeps the input's timing (the filter's delay is taken out), and
// Flush gives the tail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct soxr* soxr_t;

namespace kestrovan::tool {

class Resampler {
public:
    Resampler(std::uint32_t from, std::uint32_t to);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool Valid() const { return soxr_ != nullptr; }
    const std::string& Error() const { return error_; }
    // Resamples Frames interleaved stereo frames; Out holds the frames made
    // (it is reused, and grows only when a call makes more than before).
    // Null In with zero Frames flushes the tail.
    void Process(const float* in, std::int64_t frames, std::vector<float>& out, std::int64_t& made);

private:
    soxr_t soxr_ = nullptr;
    double ratio_;
    std::string error_;
};

}  // namespace kestrovan::tool
