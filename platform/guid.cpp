#include "platform/guid.h"

#ifdef _WIN32
#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <vector>
#endif

namespace kestrovan::platform {

#ifdef _WIN32

// The system's own conversion, so that the bytes are exactly what any other
// component of the host would make of the same text.
GuidBytes GuidFromString(const std::string& text) {
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (wideLength <= 0) throw GuidSyntaxError("not a class identifier: \"" + text + "\"");
    std::vector<wchar_t> wide(static_cast<std::size_t>(wideLength));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), wideLength);
    CLSID clsid;
    if (FAILED(CLSIDFromString(wide.data(), &clsid)))
        throw GuidSyntaxError("not a class identifier: \"" + text + "\"");
    GuidBytes bytes;
    static_assert(sizeof(clsid) == 16, "a GUID is 16 bytes");
    std::memcpy(bytes.data(), &clsid, bytes.size());
    return bytes;
}

#else

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

GuidBytes GuidFromString(const std::string& text) {
    // Groups of 8, 4, 4, 4 and 12 digits between braces, joined by hyphens.
    static constexpr char kPattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    static constexpr std::size_t kLength = sizeof(kPattern) - 1;
    const auto fail = [&text]() {
        return GuidSyntaxError("not a class identifier (expected {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}): \"" +
                               text + "\"");
    };
    if (text.size() != kLength) throw fail();

    std::uint8_t digits[32];
    std::size_t count = 0;
    for (std::size_t i = 0; i < kLength; ++i) {
        if (kPattern[i] != 'X') {
            if (text[i] != kPattern[i]) throw fail();
            continue;
        }
        const int value = HexDigit(text[i]);
        if (value < 0) throw fail();
        digits[count++] = static_cast<std::uint8_t>(value);
    }
    const auto byteAt = [&digits](std::size_t digit) {
        return static_cast<std::uint8_t>((digits[digit] << 4) | digits[digit + 1]);
    };

    GuidBytes bytes;
    // Data1 (32 bits), Data2 and Data3 (16 bits each) are little-endian.
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = byteAt(2 * (3 - i));
    for (std::size_t i = 0; i < 2; ++i) bytes[4 + i] = byteAt(8 + 2 * (1 - i));
    for (std::size_t i = 0; i < 2; ++i) bytes[6 + i] = byteAt(12 + 2 * (1 - i));
    // Data4: eight bytes in the order of the text.
    for (std::size_t i = 0; i < 8; ++i) bytes[8 + i] = byteAt(16 + 2 * i);
    return bytes;
}

#endif

}  // namespace kestrovan::platform
