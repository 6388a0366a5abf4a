// Where an input's bytes come from: a file by its path, a block of memory,
// or standard input (a pipe, read once from start to end).
#pragma once

#include <cstddef>
#include <string>

namespace kestrovan::tool {

struct InputSource {
    enum class Kind { Path, Memory, StandardInput };
    Kind kind = Kind::Path;
    std::string path;                    // Kind::Path
    const unsigned char* data = nullptr;  // Kind::Memory: not copied, must outlive the reader
    std::size_t size = 0;

    static InputSource FromPath(const std::string& path) { return {Kind::Path, path, nullptr, 0}; }
    static InputSource FromMemory(const void* data, std::size_t size) {
        return {Kind::Memory, "(memory)", static_cast<const unsigned char*>(data), size};
    }
    static InputSource FromStandardInput() { return {Kind::StandardInput, "-", nullptr, 0}; }
    // The name messages use: the path, "-" or "(memory)".
    const std::string& Name() const { return path; }
};

// A read position in a memory input, for the libraries' virtual I/O.
struct MemoryCursor {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
};

}  // namespace kestrovan::tool
