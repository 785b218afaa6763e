#include "text.hpp"

namespace krn {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8Char decodeUtf8(std::string_view text, std::size_t pos) {
  const Utf8Char invalid{kReplacementChar, 1};
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1};

  std::size_t length;
  char32_t code;
  char32_t smallest;  // below this the form is overlong
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return invalid;  // a continuation byte or 0xF8..0xFF
  }
  if (text.size() - pos < length) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(b)) return invalid;
    code = (code << 6) | (b & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return invalid;
  return {code, length};
}

Utf8Char decodeUtf8Before(std::string_view text, std::size_t end) {
  const auto last = static_cast<unsigned char>(text[end - 1]);
  if (last < 0x80) return {last, 1};
  // A character is at most 4 bytes: the nearest byte before `end` that is no
  // continuation byte must start a character that ends exactly at `end`;
  // otherwise the last byte is invalid on its own.
  const std::string_view head = text.substr(0, end);
  for (std::size_t back = 2; back <= 4 && back <= end; ++back) {
    const std::size_t start = end - back;
    if (isContinuation(static_cast<unsigned char>(head[start]))) continue;
    const Utf8Char c = decodeUtf8(head, start);
    if (c.length == back) return c;
    break;
  }
  return {kReplacementChar, 1};
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decodeUtf8(text, begin);
    if (!isUnicodeSpace(c.code)) break;
    begin += c.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const Utf8Char c = decodeUtf8Before(text, end);
    if (!isUnicodeSpace(c.code)) break;
    end -= c.length;
  }
  return text.substr(begin, end - begin);
}

bool containsSpace(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decodeUtf8(text, pos);
    if (isUnicodeSpace(c.code)) return true;
    pos += c.length;
  }
  return false;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

char32_t foldToAscii(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + (U'a' - U'A');
  if (c == 0x017F) return U's';
  if (c == 0x212A) return U'k';
  return c;
}

}  // namespace krn
