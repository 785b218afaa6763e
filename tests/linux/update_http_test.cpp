// The update check over libcurl against a local HTTPS server (see
// tests/support/update_server.mjs), each case checked as the whole record the
// page would receive, plus the requests the server saw.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fake_host.hpp"
#include "http_curl.hpp"
#include "update.hpp"

namespace {

using json = nlohmann::ordered_json;

json readJsonFile(const std::string& path) {
  std::ifstream in(path);
  return json::parse(in);
}

struct Server {
  json description;
  Server() {
    const char* path = std::getenv("KRN_UPDATE_SERVER");
    if (!path) throw std::runtime_error("run under tests/support/with_update_server.sh");
    description = readJsonFile(path);
  }
  std::string url(const std::string& port, const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(description["ports"][port].get<int>()) + path;
  }
  std::string ca() const { return description["ca"]; }
  // The requests seen since the last call, as "port METHOD path" plus headers.
  std::vector<json> takeRequests() const {
    const std::string log = description["log"];
    std::vector<json> requests;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) requests.push_back(json::parse(line));
    std::ofstream(log, std::ios::trunc);
    return requests;
  }
};

const Server& server() {
  static const Server s;
  return s;
}

// The product's check with a local manifest address, over the real client.
struct CurlHost : krn::test::FakeHost {
  krn::HttpSettings http;
  krn::HttpOutcome httpGet(const std::string& url) override { return krn::gtk::httpGet(url, http); }
};

json check(const std::string& manifestUrl, std::chrono::milliseconds timeout = std::chrono::seconds(4),
           bool trustTestCa = true) {
  CurlHost host;
  host.http.timeout = timeout;
  if (trustTestCa) host.http.extraCaFile = server().ca();
  krn::UpdateSettings settings = krn::defaultUpdateSettings();
  settings.manifestUrl = manifestUrl;
  return krn::toJson(krn::checkUpdate(host, settings));
}

const std::string kPage = krn::defaultUpdateSettings().productPageUrl;

json success(const std::string& latest, bool newer = true,
             const std::string& url = "https://orvalith.example/kestrune/download",
             const std::string& about = "A test release.") {
  return {{"ok", true}, {"current", "8.0.0.0"}, {"latest", latest}, {"url", url}, {"about", about}, {"newer", newer}};
}

json failure(const std::string& error) {
  return {{"ok", false}, {"current", "8.0.0.0"}, {"latest", ""}, {"url", kPage}, {"about", ""}, {"newer", false},
          {"error", error}};
}

const std::string kNoResponse = "Couldn't reach the update server. Check your connection and try again.";
const std::string kUnreadable = "Couldn't read the update information.";
const std::string kNotUnderstood = "Couldn't understand the update information.";

std::vector<std::string> summary(const std::vector<json>& requests) {
  std::vector<std::string> lines;
  for (const auto& r : requests) lines.push_back(r["port"].get<std::string>() + " " + r["method"].get<std::string>() + " " + r["path"].get<std::string>());
  return lines;
}

class UpdateOverHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy",
                             "ALL_PROXY", "all_proxy"}) {
      unsetenv(name);
    }
    server().takeRequests();
  }
};

TEST_F(UpdateOverHttps, EveryServerCaseAnswersItsRecord) {
  const auto& s = server();
  struct Case {
    const char* name;
    std::string url;
    json expected;
    std::vector<std::string> requests;  // what the server saw, in order
    std::chrono::milliseconds timeout = std::chrono::seconds(4);
  };
  std::vector<std::string> nine;
  for (int n = 9; n >= 1; --n) nine.push_back("h2 GET /redirect/" + std::to_string(n));
  nine.push_back("h2 GET /ok");
  std::vector<std::string> ten;
  for (int n = 10; n >= 1; --n) ten.push_back("h2 GET /redirect/" + std::to_string(n));

  const Case cases[] = {
      {"success over HTTP/2", s.url("h2", "/ok"), success("8.1.0.0"), {"h2 GET /ok"}},
      {"success over HTTP/1.1", s.url("h1", "/ok"), success("8.1.0.0"), {"h1 GET /ok"}},
      {"404 with the server's phrase", s.url("h1", "/404"), failure("Update server returned 404 Not Here Today"),
       {"h1 GET /404"}},
      {"404 over HTTP/2, the standard phrase", s.url("h2", "/404"), failure("Update server returned 404 Not Found"),
       {"h2 GET /404"}},
      {"204", s.url("h2", "/204"), failure("Update server returned 204 No Content"), {"h2 GET /204"}},
      {"empty body", s.url("h2", "/empty"), failure(kNotUnderstood), {"h2 GET /empty"}},
      {"nine redirects", s.url("h2", "/redirect/9"), success("8.1.0.0"), nine},
      {"the tenth response a redirect too", s.url("h2", "/redirect/10"), failure(kNoResponse), ten},
      {"https to http redirect", s.url("h2", "/to-http"), success("8.1.0.0"), {"h2 GET /to-http", "plain GET /ok"}},
      {"gzip", s.url("h2", "/gzip"), success("8.5"), {"h2 GET /gzip"}},
      {"gzip counted decompressed", s.url("h2", "/gzip-past-limit"), failure(kNotUnderstood), {"h2 GET /gzip-past-limit"}},
      {"MiBs, root closed in the first", s.url("h2", "/big-closed"), success("8.2"), {"h2 GET /big-closed"}},
      {"MiBs, root open at the limit", s.url("h1", "/big-open"), failure(kNotUnderstood), {"h1 GET /big-open"}},
      {"stalled body", s.url("h1", "/stall-body"), failure(kUnreadable), {"h1 GET /stall-body"}, std::chrono::seconds(2)},
      {"body shorter than declared", s.url("h1", "/short-body"), failure(kUnreadable), {"h1 GET /short-body"}},
      {"headers never come", s.url("h2", "/never"), failure(kNoResponse), {"h2 GET /never"}, std::chrono::seconds(2)},
      {"a server that never answers", s.url("silent", "/ok"), failure(kNoResponse), {}, std::chrono::seconds(2)},
      {"certificate for another host", s.url("wronghost", "/ok"), failure(kNoResponse), {}},
      {"certificate from an untrusted CA", s.url("untrusted", "/ok"), failure(kNoResponse), {}},
      {"nobody listening", "https://127.0.0.1:1/ok", failure(kNoResponse), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check(c.url, c.timeout).dump(), c.expected.dump()) << c.name;
    EXPECT_EQ(summary(s.takeRequests()), c.requests) << c.name;
  }
}

TEST_F(UpdateOverHttps, TheRequestCarriesNoHeaderOfOurOwn) {
  const auto& s = server();
  // Over HTTP/1.1 and HTTP/2 alike: the host, the client's identification, its
  // accept-all and the gzip offer; nothing else (no cookie from the redirect).
  for (const char* port : {"h1", "h2"}) {
    ASSERT_EQ(check(s.url(port, "/redirect/1")).dump(), success("8.1.0.0").dump());
    const auto requests = s.takeRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
      std::vector<std::string> names;
      for (const auto& [name, value] : r["headers"].items()) {
        if (name[0] != ':') names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      std::vector<std::string> expected = {"accept", "accept-encoding", "user-agent"};
      if (r["path"] == "/ok") expected.push_back("referer");
      if (std::string(port) == "h1") expected.push_back("host");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected) << port << " " << r.dump();
      EXPECT_EQ(r["headers"]["accept-encoding"], "gzip") << port;
      EXPECT_FALSE(r["headers"]["user-agent"].get<std::string>().empty());
    }
    // The referrer is the previous address.
    EXPECT_EQ(requests[1]["headers"]["referer"], s.url(port, "/redirect/1")) << port;
  }
  // From https to http, no referrer.
  ASSERT_EQ(check(s.url("h2", "/to-http")).dump(), success("8.1.0.0").dump());
  const auto requests = s.takeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[1]["headers"].contains("referer")) << requests[1].dump();
}

TEST_F(UpdateOverHttps, ProxiesComeFromTheEnvironmentOnly) {
  const auto& s = server();
  const std::string proxy = "http://127.0.0.1:" + std::to_string(s.description["ports"]["proxy"].get<int>());
  const std::string dead = "http://127.0.0.1:" + std::to_string(s.description["ports"]["silent"].get<int>());
  const std::string target = "127.0.0.1:" + std::to_string(s.description["ports"]["h2"].get<int>());
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> env;
    std::vector<std::string> requests;
  };
  const std::vector<std::string> viaProxy = {"proxy CONNECT " + target, "h2 GET /ok"};
  const std::vector<std::string> direct = {"h2 GET /ok"};
  const Case cases[] = {
      {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy}}, viaProxy},
      {"https_proxy", {{"https_proxy", proxy}}, viaProxy},
      {"upper case first", {{"HTTPS_PROXY", proxy}, {"https_proxy", dead}}, viaProxy},
      {"NO_PROXY excludes the host", {{"HTTPS_PROXY", dead}, {"NO_PROXY", "example.com, 127.0.0.1"}}, direct},
      {"no_proxy excludes the host", {{"https_proxy", dead}, {"no_proxy", "*"}}, direct},
      {"HTTP_PROXY is not for https", {{"HTTP_PROXY", dead}, {"http_proxy", dead}}, direct},
      {"ALL_PROXY is not read", {{"ALL_PROXY", dead}, {"all_proxy", dead}}, direct},
  };
  for (const auto& c : cases) {
    for (const auto& [name, value] : c.env) setenv(name, value.c_str(), 1);
    EXPECT_EQ(check(s.url("h2", "/ok")).dump(), success("8.1.0.0").dump()) << c.name;
    EXPECT_EQ(summary(s.takeRequests()), c.requests) << c.name;
    for (const auto& [name, value] : c.env) unsetenv(name);
  }
  // A plain-http hop goes through HTTP_PROXY, lower case too.
  setenv("http_proxy", proxy.c_str(), 1);
  EXPECT_EQ(check(s.url("h2", "/to-http")).dump(), success("8.1.0.0").dump());
  const auto hops = summary(s.takeRequests());
  ASSERT_EQ(hops.size(), 3u);
  EXPECT_EQ(hops[1].substr(0, 10), "proxy GET ");
  unsetenv("http_proxy");
}

TEST_F(UpdateOverHttps, TheLimitEndsTheReadWithoutWaitingForTheRest) {
  // 1.5 MiB of a longer body arrive, then the server stalls: the check is
  // done once the first MiB is in, long before its time limit.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(check(server().url("h2", "/big-closed-then-stall"), std::chrono::seconds(10)).dump(),
            success("8.2").dump());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(UpdateOverHttps, WithoutTheTestCaNothingIsTrusted) {
  // Verification is real: the system's roots alone do not know the test CA.
  EXPECT_EQ(check(server().url("h2", "/ok"), std::chrono::seconds(4), false).dump(), failure(kNoResponse).dump());
}

}  // namespace
