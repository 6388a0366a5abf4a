// Feeds arbitrary bytes to the command-line tool's reading of audio files:
// the bytes become a file, which the tool's reader opens and reads to its end
// in the pieces the tool uses, tags included.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/audio_files.h"

namespace {

// The bytes behind a path of their own, in memory: a file descriptor that
// the reader opens again by its /proc name, as it opens any path.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("fuzz-input", 0)) {
        std::size_t done = 0;
        while (fd_ >= 0 && done < size) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool Ok() const { return fd_ >= 0; }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    if (!file.Ok()) return 0;
    std::string error;
    auto reader = kestrovan::tool::AudioReader::Open(file.Path(), error);
    if (!reader) return 0;
    (void)reader->Tags();
    (void)kestrovan::tool::DescribeFormat(reader->Format());
    std::vector<float> frames(2 * 4096);
    // A bound on the work per input: a header may promise endless frames.
    for (int pieces = 0; pieces < 256; ++pieces) {
        const std::int64_t got = reader->Read(frames.data(), 4096);
        if (got <= 0) break;
    }
    return 0;
}
