// The update check over libcurl against a local HTTPS server (see
// tests/support/update_server.mjs), each case checked as the whole record the
// page would receive, plus the requests the server saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "http_curl.hpp"
#include "update_cases.hpp"

namespace {

using namespace krn::test;

const UpdateServer& server() {
  static const UpdateServer s;
  return s;
}

json check(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(4),
           bool trustTestCa = true) {
  return checkWith(krn::gtk::httpGet, url, timeout, trustTestCa ? server().ca() : "");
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
  for (const auto& c : serverCases(server(), /*http2=*/true)) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(check(c.url, c.timeout).dump(), c.expected.dump()) << c.name;
    if (c.within.count() > 0) EXPECT_LE(std::chrono::steady_clock::now() - started, c.within) << c.name;
    EXPECT_EQ(summary(server().takeRequests()), c.requests) << c.name;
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
  const std::string proxy = "http://127.0.0.1:" + std::to_string(s.port("proxy"));
  const std::string dead = "http://127.0.0.1:" + std::to_string(s.port("silent"));
  const std::string target = "127.0.0.1:" + std::to_string(s.port("h2"));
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
