#include "http_curl.hpp"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include "http_rules.hpp"

namespace krn::gtk {

namespace {

// What the header and body callbacks learn of one response.
struct Response {
  int code = 0;
  std::string phrase;     // as the server sent it (HTTP/1.x only)
  bool http2 = false;
  bool headersDone = false;
  std::optional<std::string> location;  // a Location header, as sent
  std::string body;
  std::size_t maxBody = 0;
  bool full = false;       // the body reached the limit; the rest is left unread

  // Forgets everything but the limit, for the next response.
  void reset() {
    const std::size_t limit = maxBody;
    *this = Response();
    maxBody = limit;
  }
};

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Each header line, the status lines of interim (1xx) and final responses
// among them:  "HTTP/1.1 404 Not Found\r\n"  "HTTP/2 200 \r\n"  "\r\n"
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& r = *static_cast<Response*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    r.reset();
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return size * count;
    r.http2 = line.substr(0, space) != "HTTP/1.0" && line.substr(0, space) != "HTTP/1.1";
    std::string_view rest = line.substr(space + 1);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (end != 3) return size * count;  // not a status line: no response
    for (char c : rest.substr(0, end)) {
      if (c < '0' || c > '9') {
        r.code = 0;
        return size * count;
      }
      r.code = r.code * 10 + (c - '0');
    }
    if (end < rest.size()) r.phrase = std::string(rest.substr(end + 1));
  } else if (line.empty() && r.code >= 200) {
    r.headersDone = true;
  } else if (line.size() > 9 && equalsIgnoreCase(line.substr(0, 9), "location:")) {
    std::string_view value = line.substr(9);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    r.location = std::string(value);
  }
  return size * count;
}

// The body, decompressed, up to the limit. Only a 200's body is wanted: any
// other ends the transfer at once (returning less than given aborts it).
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& r = *static_cast<Response*>(user);
  const std::size_t length = size * count;
  if (r.code != 200) return 0;
  const std::size_t take = std::min(length, r.maxBody - r.body.size());
  r.body.append(data, take);
  if (r.body.size() >= r.maxBody) r.full = true;
  return take;  // less than given once the limit is reached, which ends the transfer
}

bool isRedirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

}  // namespace

HttpOutcome httpGet(const std::string& url, const HttpSettings& settings) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + settings.timeout;

  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return {};
  CURL* h = handle.get();
  Response response;
  response.maxBody = settings.maxBody;

  // No signals (worker threads); only http and https; redirects are ours to
  // follow, so the count, the referrer and the proxy of each hop are right.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");  // offered, and decoded before onBody
  // libcurl sends no identification unless given one; it is the library's own.
  const std::string agent = std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's CONNECT answer is not ours
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);

  // A test CA is trusted beside the system's roots, never instead of them.
  curl_blob roots{};
  std::string bundle;
  if (!settings.extraCaFile.empty()) {
    char* systemBundle = nullptr;
    curl_easy_getinfo(h, CURLINFO_CAINFO, &systemBundle);
    if (systemBundle) bundle = readFile(systemBundle) + "\n";
    bundle += readFile(settings.extraCaFile.c_str());
    roots = {bundle.data(), bundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
    curl_easy_setopt(h, CURLOPT_PROXY_CAINFO_BLOB, &roots);
  }

  const EnvLookup env = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };

  std::string current = url;
  std::string referrer;
  for (int request = 1; request <= 10; ++request) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return {};
    curl_easy_setopt(h, CURLOPT_URL, current.c_str());
    curl_easy_setopt(h, CURLOPT_REFERER, referrer.empty() ? nullptr : referrer.c_str());
    // The proxy comes from our reading of the environment alone; "" turns
    // libcurl's own reading (ALL_PROXY, lower-case http_proxy only) off.
    const std::string proxy = proxyFor(current, env);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left.count()));
    response.reset();

    const CURLcode rc = curl_easy_perform(h);
    if (!response.headersDone) return {};  // no complete response arrived

    // A redirect without a Location is a final response; one to nowhere
    // usable (another scheme, no host) fails like no response.
    if (isRedirect(response.code) && response.location) {
      const std::string target = resolveReference(current, *response.location);
      if (target.empty()) return {};
      referrer = referrerFor(current, target);
      current = target;
      continue;
    }
    if (response.code != 200) {
      return {HttpOutcome::Kind::Status,
              statusText(response.code, response.http2 ? reasonPhrase(response.code) : std::string_view(response.phrase)),
              ""};
    }
    if (rc == CURLE_OK || response.full) return {HttpOutcome::Kind::Body, "", std::move(response.body)};
    return {HttpOutcome::Kind::ReadFailure, "", ""};
  }
  return {};  // the tenth response was a redirect too
}

}  // namespace krn::gtk
