#include "http_rules.hpp"

#include <cstddef>
#include <vector>

#include "text.hpp"

namespace krn {

namespace {

// RFC 3986's parts of any reference: [scheme:][//authority]path[?query][#fragment]
struct Parts {
  std::optional<std::string> scheme, authority, query, fragment;
  std::string path;
};

Parts split(std::string_view s) {
  Parts p;
  if (const std::size_t hash = s.find('#'); hash != std::string_view::npos) {
    p.fragment = std::string(s.substr(hash));
    s = s.substr(0, hash);
  }
  if (const std::size_t q = s.find('?'); q != std::string_view::npos) {
    p.query = std::string(s.substr(q));
    s = s.substr(0, q);
  }
  const std::size_t colon = s.find(':');
  if (colon != std::string_view::npos && colon > 0 && s.substr(0, colon).find('/') == std::string_view::npos) {
    p.scheme = asciiLower(s.substr(0, colon));
    s.remove_prefix(colon + 1);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    const std::size_t slash = s.find('/');
    p.authority = std::string(s.substr(0, slash));
    s = slash == std::string_view::npos ? std::string_view{} : s.substr(slash);
  }
  p.path = std::string(s);
  return p;
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string_view in) {
  std::vector<std::string_view> out;
  const bool absolute = in.starts_with("/");
  std::size_t i = absolute ? 1 : 0;
  bool trailing = false;
  while (i <= in.size()) {
    const std::size_t slash = std::min(in.find('/', i), in.size());
    const std::string_view segment = in.substr(i, slash - i);
    trailing = false;
    if (segment == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else if (segment == ".") {
      trailing = true;
    } else {
      out.push_back(segment);
    }
    i = slash + 1;
  }
  std::string path = absolute ? "/" : "";
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k) path += '/';
    path += out[k];
  }
  if (trailing && !out.empty()) path += '/';
  return path;
}

std::string join(const Parts& p) {
  std::string s = *p.scheme + ":";
  if (p.authority) s += "//" + *p.authority;
  s += p.path;
  if (p.query) s += *p.query;
  if (p.fragment) s += *p.fragment;
  return s;
}

bool parsePort(std::string_view digits, int& port) {
  if (digits.empty() || digits.size() > 5) return false;
  port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port <= 65535;
}

// "host", "host:port", "[v6]", "[v6]:port"; port -1 when none.
bool splitHostPort(std::string_view s, std::string& host, int& port) {
  port = -1;
  if (s.starts_with("[")) {
    const std::size_t close = s.find(']');
    if (close == std::string_view::npos) return false;
    host = asciiLower(s.substr(1, close - 1));
    s.remove_prefix(close + 1);
    if (s.empty()) return true;
    return s[0] == ':' && (s.size() == 1 || parsePort(s.substr(1), port));
  }
  const std::size_t colon = s.rfind(':');
  host = asciiLower(s.substr(0, colon));
  if (colon == std::string_view::npos) return true;
  return colon + 1 == s.size() || parsePort(s.substr(colon + 1), port);
}

std::optional<std::string> envAny(const EnvLookup& env, const std::string& upper, const std::string& lowerName) {
  for (const std::string* name : {&upper, &lowerName}) {
    std::optional<std::string> value = env(*name);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

bool excluded(const WebAddress& a, std::string_view noProxy) {
  std::size_t i = 0;
  while (i < noProxy.size()) {
    const std::size_t end = std::min(noProxy.find_first_of(", \t", i), noProxy.size());
    std::string_view entry = noProxy.substr(i, end - i);
    i = end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    std::string host;
    int port = -1;
    if (!splitHostPort(entry, host, port)) continue;
    if (port >= 0 && port != a.port) continue;
    std::string_view name = host;
    if (name.starts_with("*.")) name.remove_prefix(2);
    else if (name.starts_with(".")) name.remove_prefix(1);
    if (name.empty()) continue;
    if (a.host == name) return true;
    if (a.host.size() > name.size() && a.host.ends_with(name) && a.host[a.host.size() - name.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<WebAddress> parseWebAddress(std::string_view address) {
  const Parts p = split(address);
  if (!p.scheme || (*p.scheme != "http" && *p.scheme != "https") || !p.authority) return std::nullopt;
  WebAddress a;
  a.scheme = *p.scheme;
  a.authority = *p.authority;
  std::string_view hostPort = a.authority;
  if (const std::size_t at = hostPort.rfind('@'); at != std::string_view::npos) hostPort.remove_prefix(at + 1);
  int port = -1;
  if (!splitHostPort(hostPort, a.host, port) || a.host.empty()) return std::nullopt;
  a.port = port >= 0 ? port : (a.scheme == "https" ? 443 : 80);
  a.path = p.path.empty() ? "/" : p.path;
  a.query = p.query.value_or("");
  a.fragment = p.fragment.value_or("");
  return a;
}

std::string resolveReference(std::string_view base, std::string_view reference) {
  const Parts b = split(base);
  Parts r = split(reference);
  Parts t;
  if (!b.scheme) return "";
  if (r.scheme) {
    t = r;
    t.path = removeDotSegments(r.path);
  } else {
    t.scheme = b.scheme;
    if (r.authority) {
      t.authority = r.authority;
      t.path = removeDotSegments(r.path);
      t.query = r.query;
    } else {
      t.authority = b.authority;
      if (r.path.empty()) {
        t.path = b.path;
        t.query = r.query ? r.query : b.query;
      } else {
        if (r.path.starts_with("/")) {
          t.path = removeDotSegments(r.path);
        } else if (b.authority && b.path.empty()) {
          t.path = removeDotSegments("/" + r.path);
        } else {
          const std::size_t slash = b.path.rfind('/');
          const std::string merged = (slash == std::string::npos ? "" : b.path.substr(0, slash + 1)) + r.path;
          t.path = removeDotSegments(merged);
        }
        t.query = r.query;
      }
    }
    t.fragment = r.fragment;
  }
  const std::string target = join(t);
  return parseWebAddress(target) ? target : "";
}

std::string referrerFor(std::string_view from, std::string_view to) {
  const std::optional<WebAddress> a = parseWebAddress(from);
  const std::optional<WebAddress> b = parseWebAddress(to);
  if (!a || !b || (a->scheme == "https" && b->scheme == "http")) return "";
  std::string_view authority = a->authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return a->scheme + "://" + std::string(authority) + a->path + a->query;
}

std::string proxyFor(std::string_view address, const EnvLookup& env) {
  const std::optional<WebAddress> a = parseWebAddress(address);
  if (!a) return "";
  const std::optional<std::string> proxy =
      a->scheme == "https" ? envAny(env, "HTTPS_PROXY", "https_proxy") : envAny(env, "HTTP_PROXY", "http_proxy");
  if (!proxy) return "";
  const std::optional<std::string> noProxy = envAny(env, "NO_PROXY", "no_proxy");
  if (noProxy && excluded(*a, *noProxy)) return "";
  return *proxy;
}

std::string_view reasonPhrase(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string statusText(int code, std::string_view phrase) {
  std::string text = std::to_string(code);
  if (!phrase.empty()) {
    text += ' ';
    text += phrase;
  }
  return text;
}

}  // namespace krn
