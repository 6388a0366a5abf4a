// The host's wave format record (the Windows WAVEFORMATEX structure,
// little-endian), read by byte offset so that no packing rule of any
// compiler decides where a field lies.
#pragma once

#include <cstdint>

#include "kestrovan/wave_format.h"

namespace kestrovan::platform {

struct WaveFormatFields {
    std::uint16_t formatTag = 0;      // offset 0: 1 integer PCM, 3 IEEE float
    std::uint16_t channels = 0;       // offset 2
    std::uint32_t samplesPerSec = 0;  // offset 4
    std::uint16_t bitsPerSample = 0;  // offset 14
};

// The tags as the public record writes them.
inline constexpr std::uint16_t kWaveFormatPcm = WaveFormatRecord::kPcm;
inline constexpr std::uint16_t kWaveFormatIeeeFloat = WaveFormatRecord::kIeeeFloat;
// Bytes of the record up to and including the last field read.
inline constexpr int kWaveFormatBytesRead = 16;

WaveFormatFields ReadWaveFormat(const void* record);

}  // namespace kestrovan::platform
