#pragma once
// Rules of the update check's HTTP exchange that both HTTP layers share:
// addresses, redirects, the referrer, proxies from the environment and the
// status text. Pure functions, so both clients behave alike and are tested once.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace krn {

// An absolute address split into its parts (RFC 3986):
//   https://ann@host.example:8443/a/b?q=1#f
//   scheme "https", authority "ann@host.example:8443", host "host.example",
//   port 8443, path "/a/b", query "?q=1", fragment "#f"
struct WebAddress {
  std::string scheme;     // lower case
  std::string authority;  // as written
  std::string host;       // lower case, IPv6 without brackets
  int port = 0;           // the explicit port, or the scheme's default
  std::string path;       // "/" when empty
  std::string query;      // with its "?", or empty
  std::string fragment;   // with its "#", or empty
};

// Splits an absolute http or https address; nothing for anything else.
std::optional<WebAddress> parseWebAddress(std::string_view address);

// The address that `reference` (a Location header) names when read against
// `base`, as RFC 3986 resolves references; "" when it is unusable.
std::string resolveReference(std::string_view base, std::string_view reference);

// The Referer header for a request to `to` redirected from `from`: `from`
// without its fragment and user information; "" from https to http.
std::string referrerFor(std::string_view from, std::string_view to);

// The proxy for a request to `address`, as the environment names it:
// HTTPS_PROXY for https, HTTP_PROXY for http (either in upper or lower case,
// upper first), unless NO_PROXY (likewise) excludes the host. "" means a
// direct connection.
//
// NO_PROXY is a list separated by commas or blanks: "*" for every host; a
// host name, matching it and its subdomains (".example.com" and
// "*.example.com" alike); an IP address; each optionally with ":port".
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
std::string proxyFor(std::string_view address, const EnvLookup& env);

// The standard reason phrase of a status code ("Not Found"), "" when unknown.
std::string_view reasonPhrase(int code);

// The status text of a response: the code, and a blank and the phrase when
// there is one ("404 Not Found", "599").
std::string statusText(int code, std::string_view phrase);

}  // namespace krn
