#include "http_winhttp.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "http_rules.hpp"

namespace krn::win32 {

namespace {

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A WinHTTP handle, closed when it goes out of scope.
class Internet {
 public:
  explicit Internet(HINTERNET h = nullptr) : h(h) {}
  ~Internet() { reset(); }
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  void reset(HINTERNET next = nullptr) {
    if (h) WinHttpCloseHandle(h);
    h = next;
  }
  HINTERNET get() const { return h; }
  explicit operator bool() const { return h != nullptr; }

 private:
  HINTERNET h;
};

std::optional<std::string> environment(const std::string& name) {
  const std::wstring wide = widen(name);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(length);
  return narrow(value);
}

// A proxy as the environment writes it ("http://p.example:3128/", "p:3128")
// in WinHTTP's form, "p.example:3128" (WinHTTP speaks plain HTTP to it).
std::wstring proxyServer(const std::string& proxy) {
  if (const auto a = parseWebAddress(proxy)) {
    const std::string host = a->host.find(':') != std::string::npos ? "[" + a->host + "]" : a->host;
    return widen(host + ":" + std::to_string(a->port));
  }
  return widen(proxy);
}

std::optional<std::wstring> header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

bool isRedirect(DWORD code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

using Clock = std::chrono::steady_clock;

// The client's identification: WinHTTP has none of its own.
constexpr const wchar_t* kAgent = L"WinHTTP";

// The time left before the deadline, in whole milliseconds (0 when past).
int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
}

// Every wait of the request ends by the deadline. WinHTTP's limits are per
// operation, so they are renewed with the time left before each one.
bool limitTo(HINTERNET request, Clock::time_point deadline) {
  const int left = msLeft(deadline);
  if (left <= 0) return false;
  // The wait for the response headers has a limit of its own (90 s unless set).
  DWORD headers = static_cast<DWORD>(left);
  return WinHttpSetTimeouts(request, left, left, left, left) &&
         WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers, sizeof headers);
}

}  // namespace

HttpOutcome httpGet(const std::string& url, const HttpSettings& settings) {
  const Clock::time_point deadline = Clock::now() + settings.timeout;

  std::string current = url;
  std::string referrer;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    const std::optional<WebAddress> address = parseWebAddress(current);
    if (!address || msLeft(deadline) <= 0) return {};
    const bool secure = address->scheme == "https";

    // A session of each request's own, with the proxy that the environment
    // names for its address (set per session, which every WinHTTP honours);
    // WinHTTP's own proxy settings are never consulted. Nothing is shared
    // between threads or checks.
    const std::string proxy = proxyFor(current, environment);
    const std::wstring proxyName = proxyServer(proxy);
    Internet session(proxy.empty() ? WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                                 WINHTTP_NO_PROXY_BYPASS, 0)
                                   : WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxyName.c_str(),
                                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return {};
    DWORD gzip = WINHTTP_DECOMPRESSION_FLAG_GZIP;  // offered, and decoded before we read
    WinHttpSetOption(session.get(), WINHTTP_OPTION_DECOMPRESSION, &gzip, sizeof gzip);
    DWORD http2 = WINHTTP_PROTOCOL_FLAG_HTTP2;     // when the system has it
    WinHttpSetOption(session.get(), WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &http2, sizeof http2);

    Internet connection(WinHttpConnect(session.get(), widen(address->host).c_str(),
                                       static_cast<INTERNET_PORT>(address->port), 0));
    if (!connection) return {};
    const std::wstring object = widen(address->path + address->query);
    Internet request(WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return {};
    // The referrer of a redirected request, as a header: not every WinHTTP
    // sends the one given to WinHttpOpenRequest.
    if (!referrer.empty()) {
      const std::wstring line = L"Referer: " + widen(referrer);
      WinHttpAddRequestHeaders(request.get(), line.c_str(), static_cast<DWORD>(-1L),
                               WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    }

    // Redirects are ours to follow (the count, the referrer, each hop's
    // proxy); no cookies.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);

    if (!limitTo(request.get(), deadline) ||
        !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !limitTo(request.get(), deadline) || !WinHttpReceiveResponse(request.get(), nullptr)) {
      return {};  // no connection, TLS or certificate failure, or out of time
    }

    DWORD code = 0;
    DWORD size = sizeof code;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
      return {};
    }

    // A redirect without a Location is a final response; one to nowhere
    // usable fails like no response.
    if (isRedirect(code)) {
      if (const auto location = header(request.get(), WINHTTP_QUERY_LOCATION)) {
        const std::string target = resolveReference(current, narrow(*location));
        if (target.empty()) return {};
        referrer = referrerFor(current, target);
        current = target;
        continue;
      }
    }

    if (code != 200) {
      // HTTP/2 carries no phrase: the standard one stands in.
      DWORD used = 0;
      DWORD usedSize = sizeof used;
      const bool overHttp2 = WinHttpQueryOption(request.get(), WINHTTP_OPTION_HTTP_PROTOCOL_USED, &used, &usedSize) &&
                             (used & WINHTTP_PROTOCOL_FLAG_HTTP2);
      std::string phrase;
      if (overHttp2) {
        phrase = reasonPhrase(static_cast<int>(code));
      } else if (const auto text = header(request.get(), WINHTTP_QUERY_STATUS_TEXT)) {
        phrase = narrow(*text);
      }
      return {HttpOutcome::Kind::Status, statusText(static_cast<int>(code), phrase), ""};
    }

    // The body, decompressed, up to the limit; the rest is never read (closing
    // the request drops the connection).
    std::string body;
    while (body.size() < settings.maxBody) {
      const std::size_t want = std::min<std::size_t>(65536, settings.maxBody - body.size());
      const std::size_t at = body.size();
      body.resize(at + want);
      DWORD read = 0;
      if (!limitTo(request.get(), deadline) ||
          !WinHttpReadData(request.get(), body.data() + at, static_cast<DWORD>(want), &read)) {
        return {HttpOutcome::Kind::ReadFailure, "", ""};
      }
      body.resize(at + read);
      if (read == 0) break;  // the end of the body
    }
    // A body that ended before its declared length was cut off, whatever the
    // connection claimed (the length counts the bytes on the wire, so only
    // an uncompressed body is compared).
    if (body.size() < settings.maxBody && !header(request.get(), WINHTTP_QUERY_CONTENT_ENCODING)) {
      DWORD declared = 0;
      DWORD declaredSize = sizeof declared;
      if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &declared, &declaredSize, WINHTTP_NO_HEADER_INDEX) &&
          body.size() < declared) {
        return {HttpOutcome::Kind::ReadFailure, "", ""};
      }
    }
    return {HttpOutcome::Kind::Body, "", std::move(body)};
  }
  return {};  // the tenth response was a redirect too
}

}  // namespace krn::win32
