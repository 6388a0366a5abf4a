/*
 * Assembles the fields of a wave format record byte by byte, so neither its alignment nor the
 * processor's byte order matters.
 */
#include "platform/wave_format.h"

namespace kestrovan::platform {
namespace {

std::uint16_t Read16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const unsigned char* p) {
    // Each byte is widened before its shift: as a promoted int, 0x80 or more would overflow when
    // shifted by 24.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

WaveFormatFields ReadWaveFormat(const void* record) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    WaveFormatFields fields;
    fields.formatTag = Read16(bytes + 0);
    fields.channels = Read16(bytes + 2);
    fields.samplesPerSec = Read32(bytes + 4);
    fields.bitsPerSample = Read16(bytes + 14);
    return fields;
}

}  // namespace kestrovan::platform
