#include "version.hpp"

#include <cstddef>
#include <limits>

namespace krn {

namespace {

// Decodes the UTF-8 character at text[i]; sets `length` to its byte count.
// An invalid or cut sequence reads as one byte of U+FFFD, which is no space.
char32_t decodeAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; }
  else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; }
  else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; }
  else return 0xFFFD;
  if (i + extra >= text.size()) return 0xFFFD;
  for (std::size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms (a space written in two bytes) are invalid, not spaces.
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra]) return 0xFFFD;
  length = extra + 1;
  return cp;
}

// Unicode's White_Space property.
bool isWhite(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// One part: [+-]digits, clamped to the 64-bit range; anything else is 0.
std::int64_t parsePart(std::string_view part) {
  part = trimWhite(part);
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

std::string_view trimWhite(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const char32_t c = decodeAt(text, i, length);
    if (!isWhite(c)) {
      if (begin == text.size()) begin = i;
      end = i + length;
    }
    i += length;
  }
  if (begin >= end) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

bool containsWhite(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    if (isWhite(decodeAt(text, i, length))) return true;
    i += length;
  }
  return false;
}

VersionQuad parseVer(std::string_view text) {
  text = trimWhite(text);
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
