/*
 * Measures and cuts UTF-8 text by terminal columns. Both public functions walk the string with
 * Decode, which gives a code point and its byte length, and Columns, which turns that into 0, 1 or
 * 2. Decode sets the length to at least 1, so the walks end even on malformed text.
 */
#include "tools/running/display_width.h"

namespace kestrovan::tool {

namespace {

// One character starting at Text[At]: its code point and its length in
// bytes. A byte that starts no valid sequence counts as one character.
char32_t Decode(const std::string& text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the number of bytes that follow; -1 marks a byte that cannot
    // start a character.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    length = 1;
    if (extra <= 0) return extra == 0 ? lead : 0xFFFD;
    // For a sequence cut off by the end of the text, length stays 1, so decoding resumes at the
    // next byte.
    if (at + static_cast<std::size_t>(extra) >= text.size()) return 0xFFFD;
    // Masks off the length bits: C3 A9 leaves 3, and adding the low six bits of A9 gives E9.
    char32_t code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        code = (code << 6) | (next & 0x3F);
    }
    length = static_cast<std::size_t>(extra) + 1;
    return code;
}

int Columns(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    // Combining marks and zero-width characters.
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
        (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200C ||
        c == 0x200D || c == 0xFE0F)
        return 0;
    // East Asian wide and full-width ranges, and the emoji blocks.
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

}  // namespace

std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t at = 0, length = 0; at < text.size(); at += length)
        width += static_cast<std::size_t>(Columns(Decode(text, at, length)));
    return width;
}

std::string CutToWidth(const std::string& text, std::size_t columns) {
    if (DisplayWidth(text) <= columns) return text;
    // Needed before the loop, where columns - 1 would wrap round for zero.
    if (columns == 0) return {};
    std::size_t width = 0;
    std::size_t at = 0;
    for (std::size_t length = 0; at < text.size(); at += length) {
        const auto w = static_cast<std::size_t>(Columns(Decode(text, at, length)));
        // One column is reserved for the ellipsis. Three wide characters cut to 4 columns keep
        // just the first, as a second would need 4 of the 3 left; the result is 3 wide. Combining
        // marks after the last kept character add 0 and stay with it.
        if (width + w > columns - 1) break;
        width += w;
    }
    return text.substr(0, at) + "\u2026";
}

}  // namespace kestrovan::tool
