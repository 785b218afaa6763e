#include "links.hpp"

#include <algorithm>

#include "text.hpp"
#include "update.hpp"

namespace krn {

namespace {

bool schemeChar(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string originOf(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    if (!schemeChar(uri[i], i == 0)) return {};
  }
  if (uri.substr(colon + 1, 2) != "//") return {};
  const std::string scheme = asciiLower(uri.substr(0, colon));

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

  std::string origin = scheme + "://" + asciiLower(host);
  if (!port.empty()) {
    origin += ':';
    origin += port;
  }
  return origin;
}

bool fitForOpenURL(std::string_view address) {
  // The update check's rule for an address given to the interpreter, and no
  // control character or invalid UTF-8 either.
  if (!usableAddress(address)) return false;
  for (std::size_t pos = 0; pos < address.size();) {
    const Utf8Char c = decodeUtf8(address, pos);
    if (c.code == kReplacementChar || c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0)) return false;
    pos += c.length;
  }
  return true;
}

}  // namespace krn
