// The sample layouts the library understands in a host's buffer.
#pragma once

#include <cstdint>

namespace kestrovan {

// Host samples are interleaved by frame. `None` stands for anything else; the
// sample buffer treats it as 32-bit floats.
enum class SampleFormat : std::uint8_t { None = 0, Float32 = 1, Pcm16 = 2 };

}  // namespace kestrovan
