#include "links.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace krn {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool schemeChar(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The next code point of UTF-8 text at `at`, advancing it; nothing when the
// bytes there are not well-formed UTF-8.
std::optional<std::uint32_t> nextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF.
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return std::nullopt;
  at += length;
  return cp;
}

// White space as Unicode counts it, and every control character besides.
bool whiteOrControl(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;  // C0, DEL, C1 (U+0085 among them)
  switch (cp) {
    case 0x20: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

std::string originOf(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    if (!schemeChar(uri[i], i == 0)) return {};
  }
  if (uri.substr(colon + 1, 2) != "//") return {};
  const std::string scheme = lowered(uri.substr(0, colon));

  std::string_view authority = uri.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  // A port follows the last colon, unless that colon is inside an IPv6 literal.
  if (const std::size_t c = authority.rfind(':');
      c != std::string_view::npos && authority.find(']', c) == std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty()) return {};
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  if ((scheme == "https" && port == "443") || (scheme == "http" && port == "80")) port = {};

  std::string origin = scheme + "://" + lowered(host);
  if (!port.empty()) origin += ":" + std::string(port);
  return origin;
}

bool fitForOpenURL(std::string_view address) {
  std::size_t prefix = 0;
  if (address.starts_with("http://")) {
    prefix = 7;
  } else if (address.starts_with("https://")) {
    prefix = 8;
  } else {
    return false;
  }
  if (address.size() <= prefix) return false;
  if (address.find_first_of("&|<>^;\"") != std::string_view::npos) return false;
  for (std::size_t at = 0; at < address.size();) {
    const auto cp = nextCodePoint(address, at);
    if (!cp || whiteOrControl(*cp)) return false;
  }
  return true;
}

}  // namespace krn
