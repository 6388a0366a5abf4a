// Feeds arbitrary bytes to the command-line tool's reading of audio files,
// through the one entry the tool opens every input with: the bytes as a
// memory input, read by libsndfile's virtual I/O where it knows the format
// and by FFmpeg's libraries otherwise. Each input is read to its end in the
// pieces the tool uses, tags and the account of what was lost included, once
// as a stereo input and once with the first two channels picked from any
// channel count.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/audio_io/audio_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kestrovan::tool::AudioReader;
    using kestrovan::tool::ChannelPair;
    using kestrovan::tool::InputSource;
    std::vector<float> frames(2 * 4096);
    for (const ChannelPair pick : {ChannelPair{}, ChannelPair{1, 2}}) {
        std::string error;
        auto reader = AudioReader::Open(InputSource::FromMemory(data, size), pick, error);
        if (!reader) continue;
        (void)reader->Tags();
        (void)reader->Encoding();
        // A bound on the work per input: a header may promise endless frames.
        for (int pieces = 0; pieces < 256; ++pieces) {
            if (reader->Read(frames.data(), 4096) <= 0) break;
        }
        // What was lost and followed: the stream's end, damage, changes.
        (void)reader->Losses();
        (void)reader->Notes();
    }
    return 0;
}
