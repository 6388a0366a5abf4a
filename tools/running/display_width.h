// The width of text on a terminal, counted in columns: UTF-8 decoded,
// combining marks taking none and East Asian wide characters two, so that
// a line cut to the terminal's width never wraps and never splits a
// character.
#pragma once

#include <cstddef>
#include <string>

namespace kestrovan::tool {

std::size_t DisplayWidth(const std::string& text);

// Text cut to at most Columns columns at a character boundary; when cut,
// it ends in "…" (within the columns).
std::string CutToWidth(const std::string& text, std::size_t columns);

}  // namespace kestrovan::tool
