// How the effect cuts a stream at a rate: its rate factor, collecting block
// and the delays of its two stream modes (a first call longer than the block
// makes the stream direct; any other makes it buffered, played out one block
// later).
#pragma once

#include <cstdint>

namespace kestrovan::timing {

// 1 up to 50000 Hz, 2 up to 100000 Hz, 4 above.
constexpr int RateFactor(std::int64_t sampleRate) { return sampleRate > 100000 ? 4 : sampleRate > 50000 ? 2 : 1; }
// 1.2 transforms of 4096 frames per factor, rounded: 4915, 9830, 19661.
constexpr std::int32_t BlockLength(int rateFactor) { return (4096 * rateFactor * 12 + 5) / 10; }
// The transform's own delay: overlap minus taper, 1280 frames per factor.
constexpr std::int32_t DirectLatency(int rateFactor) { return 1280 * rateFactor; }
constexpr std::int32_t BufferedLatency(int rateFactor) { return BlockLength(rateFactor) + DirectLatency(rateFactor); }

}  // namespace kestrovan::timing
