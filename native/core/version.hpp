#pragma once
// Version texts: dotted decimal, up to four parts ("8.0.0.0", "8.1", "10").
#include <array>
#include <cstdint>
#include <string_view>

namespace krn {

// The four signed 64-bit components of a version text, missing parts being 0.
using VersionQuad = std::array<std::int64_t, 4>;

// Reads a version text. Split at "." into at most four parts (the fourth keeps
// the rest, further dots included); each part, trimmed, is an optional sign
// and one or more ASCII digits, clamped to the 64-bit range; anything else is 0.
//   " 8 . 1 " -> 8,1,0,0    "v8.1" -> 0,1,0,0    "8.0.0.0.5" -> 8,0,0,0
VersionQuad parseVer(std::string_view text);

// 1 when a is the greater version, -1 when the smaller, 0 when equal.
int cmpVersion(std::string_view a, std::string_view b);

}  // namespace krn
