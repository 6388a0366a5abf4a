// Conversion of a class identifier from its registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into the 16-byte binary GUID:
// a 32-bit and two 16-bit fields stored little-endian, then eight bytes in
// text order.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrovan::platform {

using GuidBytes = std::array<std::uint8_t, 16>;

class GuidSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises GuidSyntaxError when Text is not a class identifier.
GuidBytes GuidFromString(const std::string& text);

}  // namespace kestrovan::platform
