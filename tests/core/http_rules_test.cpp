#include "http_rules.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(HttpRules, ResolvesRedirectTargets) {
  struct Case {
    const char* base;
    const char* reference;
    const char* target;
  };
  const Case cases[] = {
      {"https://a.example/b/c/d;p?q", "g", "https://a.example/b/c/g"},
      {"https://a.example/b/c/d;p?q", "./g/", "https://a.example/b/c/g/"},
      {"https://a.example/b/c/d;p?q", "/g", "https://a.example/g"},
      {"https://a.example/b/c/d;p?q", "//g.example/x", "https://g.example/x"},
      {"https://a.example/b/c/d;p?q", "?y", "https://a.example/b/c/d;p?y"},
      {"https://a.example/b/c/d;p?q", "g?y#s", "https://a.example/b/c/g?y#s"},
      {"https://a.example/b/c/d;p?q", "../../../g", "https://a.example/g"},
      {"https://a.example/b/c/d;p?q", "../..", "https://a.example/"},
      {"https://a.example/b/c/d;p?q", "/./g/../h", "https://a.example/h"},
      {"https://a.example", "x", "https://a.example/x"},
      {"https://a.example/b", "http://c.example:8080/d", "http://c.example:8080/d"},
      {"https://a.example/b", "HTTPS://C.example/", "https://C.example/"},
      {"https://a.example/b", "ftp://c.example/f", ""},    // not ours to follow
      {"https://a.example/b", "https:///nohost", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(krn::resolveReference(c.base, c.reference), c.target) << c.reference;
}

TEST(HttpRules, ReferrerDropsFragmentUserAndHttpsToHttp) {
  EXPECT_EQ(krn::referrerFor("https://ann:pw@a.example:8443/b?q#f", "https://c.example/"),
            "https://a.example:8443/b?q");
  EXPECT_EQ(krn::referrerFor("http://a.example/b", "https://c.example/"), "http://a.example/b");
  EXPECT_EQ(krn::referrerFor("http://a.example", "http://c.example/"), "http://a.example/");
  EXPECT_EQ(krn::referrerFor("https://a.example/b", "http://c.example/"), "");
}

TEST(HttpRules, ProxyFromTheEnvironment) {
  struct Case {
    const char* name;
    const char* address;
    std::map<std::string, std::string> env;
    const char* proxy;
  };
  const Case cases[] = {
      {"none", "https://a.example/", {}, ""},
      {"HTTPS_PROXY", "https://a.example/", {{"HTTPS_PROXY", "p:1"}}, "p:1"},
      {"https_proxy", "https://a.example/", {{"https_proxy", "p:2"}}, "p:2"},
      {"upper first", "https://a.example/", {{"HTTPS_PROXY", "p:1"}, {"https_proxy", "p:2"}}, "p:1"},
      {"empty upper falls to lower", "https://a.example/", {{"HTTPS_PROXY", ""}, {"https_proxy", "p:2"}}, "p:2"},
      {"HTTP_PROXY not for https", "https://a.example/", {{"HTTP_PROXY", "p:3"}}, ""},
      {"HTTP_PROXY for http", "http://a.example/", {{"HTTP_PROXY", "p:3"}}, "p:3"},
      {"http_proxy for http", "http://a.example/", {{"http_proxy", "p:4"}}, "p:4"},
      {"ALL_PROXY is not read", "https://a.example/", {{"ALL_PROXY", "p:5"}}, ""},
      {"NO_PROXY host", "https://a.example/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "x.example,a.example"}}, ""},
      {"no_proxy subdomain", "https://b.a.example/", {{"HTTPS_PROXY", "p:1"}, {"no_proxy", "a.example"}}, ""},
      {"leading dot", "https://b.a.example/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", ".a.example"}}, ""},
      {"star dot", "https://b.a.example/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "*.a.example"}}, ""},
      {"suffix is no subdomain", "https://ba.example/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "a.example"}}, "p:1"},
      {"star", "https://a.example/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "*"}}, ""},
      {"case-insensitive host", "https://A.Example/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "a.EXAMPLE"}}, ""},
      {"port must match", "https://a.example:8443/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "a.example:443"}}, "p:1"},
      {"default port matches", "https://a.example/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "a.example:443"}}, ""},
      {"IP address", "https://127.0.0.1:9/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "10.0.0.1 127.0.0.1"}}, ""},
      {"IPv6", "https://[::1]:9/", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "[::1]"}}, ""},
  };
  for (const auto& c : cases) {
    const krn::EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(krn::proxyFor(c.address, env), c.proxy) << c.name;
  }
}

TEST(HttpRules, StatusText) {
  EXPECT_EQ(krn::statusText(404, "Not Here Today"), "404 Not Here Today");
  EXPECT_EQ(krn::statusText(404, krn::reasonPhrase(404)), "404 Not Found");
  EXPECT_EQ(krn::statusText(204, krn::reasonPhrase(204)), "204 No Content");
  EXPECT_EQ(krn::statusText(599, krn::reasonPhrase(599)), "599");
}

}  // namespace
