#include "version.hpp"

#include <cstddef>
#include <limits>

#include "text.hpp"

namespace krn {

namespace {

// One part: [+-]digits, clamped to the 64-bit range; anything else is 0.
std::int64_t parsePart(std::string_view part) {
  part = trimSpace(part);
  bool negative = false;
  if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
    negative = part[0] == '-';
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  // Accumulated as a negative number, whose range is the larger one.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool clamped = false;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    const int digit = c - '0';
    if (clamped) continue;
    if (value < (kMin + digit) / 10) {
      clamped = true;
      value = kMin;
      continue;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

}  // namespace

VersionQuad parseVer(std::string_view text) {
  text = trimSpace(text);
  VersionQuad quad{0, 0, 0, 0};
  for (std::size_t index = 0; index < 4; ++index) {
    const std::size_t dot = index < 3 ? text.find('.') : std::string_view::npos;
    quad[index] = parsePart(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return quad;
}

int cmpVersion(std::string_view a, std::string_view b) {
  const VersionQuad x = parseVer(a);
  const VersionQuad y = parseVer(b);
  for (std::size_t i = 0; i < 4; ++i) {
    if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace krn
