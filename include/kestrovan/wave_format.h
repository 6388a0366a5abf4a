// The audio format record a host hands to TamselCheckInputFormat and
// TamselSetInputFormat: the Windows WAVEFORMATEX structure, 18 bytes,
// little-endian, built byte by byte so that no packing rule of any compiler
// decides where a field lies. Header-only, no system headers.
//
// The effect takes interleaved stereo as 32-bit IEEE floats or as 16-bit
// integers, at any sample rate:
//
//     const auto format = kestrovan::WaveFormatRecord::Float32Stereo(48000);
//     TamselSetInputFormat(effect, format.data());
#pragma once

#include <cstdint>

namespace kestrovan {

class WaveFormatRecord {
public:
    // The format tags of the two sample formats the effect knows.
    static constexpr std::uint16_t kPcm = 1;
    static constexpr std::uint16_t kIeeeFloat = 3;
    static constexpr int kBytes = 18;

    // Any record, as a host might fill it (also ones the effect refuses):
    // the block alignment and the byte rate follow from the other fields,
    // the extra size (bytes 16 and 17) is 0.
    // Each field is stored in its width (tag, channels and bits in 16 bits).
    constexpr WaveFormatRecord(int tag, int channels, std::uint32_t sampleRate, int bitsPerSample) {
        const int align = channels * bitsPerSample / 8;
        Put16(0, tag);
        Put16(2, channels);
        Put32(4, sampleRate);
        Put32(8, sampleRate * static_cast<std::uint32_t>(align));
        Put16(12, align);
        Put16(14, bitsPerSample);
    }

    // Interleaved stereo, 32-bit float or 16-bit integer samples.
    static constexpr WaveFormatRecord Float32Stereo(std::uint32_t sampleRate) {
        return WaveFormatRecord(kIeeeFloat, 2, sampleRate, 32);
    }
    static constexpr WaveFormatRecord Pcm16Stereo(std::uint32_t sampleRate) {
        return WaveFormatRecord(kPcm, 2, sampleRate, 16);
    }

    const void* data() const { return bytes_; }
    const unsigned char* bytes() const { return bytes_; }

private:
    constexpr void Put16(int at, int v) {
        bytes_[at] = static_cast<unsigned char>(v & 0xFF);
        bytes_[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    }
    constexpr void Put32(int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFFu);
    }

    unsigned char bytes_[kBytes] = {};
};

}  // namespace kestrovan
