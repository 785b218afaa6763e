// The whole update check (libcurl client, manifest reader, record) against the
// curl command fetching the same manifest from the same local HTTPS server,
// alternately in the same run; prints medians and their ratio.
//   tests/support/with_update_server.sh build/linux/bench/bench-update-check [runs]
// Both make a fresh connection and TLS handshake each time and trust the same
// roots (the system's and the test CA, which is what loading costs most); the
// curl figure includes starting its process, as a user's command would. A
// second curl figure trusts the test CA alone, to show what the roots cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_gtk.hpp"
#include "update.hpp"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const char* described = std::getenv("KRN_UPDATE_SERVER");
  if (!described) {
    std::fprintf(stderr, "run under tests/support/with_update_server.sh\n");
    return 2;
  }
  std::ifstream in(described);
  const auto server = nlohmann::json::parse(in);
  const std::string ca = server["ca"];
  const std::string url = "https://127.0.0.1:" + std::to_string(server["ports"]["h2"].get<int>()) + "/ok";

  krn::gtk::GtkHost host;
  host.http.extraCaFile = ca;
  krn::UpdateSettings settings = krn::defaultUpdateSettings();
  settings.manifestUrl = url;
  // The same trust for curl: the system's bundle and the test CA.
  const std::string bundle = ca + ".with-system.pem";
  {
    std::ifstream system("/etc/ssl/certs/ca-certificates.crt", std::ios::binary), test(ca, std::ios::binary);
    std::ofstream out(bundle, std::ios::binary);
    out << system.rdbuf() << "\n" << test.rdbuf();
  }
  const auto curlWith = [&](const std::string& roots) {
    return "curl -sS --fail --cacert '" + roots + "' -o /dev/null '" + url + "'";
  };
  const std::string command = curlWith(bundle);
  const std::string commandTestCaOnly = curlWith(ca);

  // One of each first, to warm caches and check that both work.
  if (!krn::checkUpdate(host, settings).OK || std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "the check or curl failed against %s\n", url.c_str());
    return 1;
  }
  std::vector<double> check, curl, curlTestCaOnly;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    const bool ok = krn::checkUpdate(host, settings).OK;
    check.push_back(msSince(start));
    start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    curl.push_back(msSince(start));
    start = std::chrono::steady_clock::now();
    rc |= std::system(commandTestCaOnly.c_str());
    curlTestCaOnly.push_back(msSince(start));
    if (!ok || rc != 0) return 1;
  }
  const double a = median(check), b = median(curl);
  std::printf("update check (libcurl, parse, record): median %.2f ms, worst %.2f ms\n", a,
              *std::max_element(check.begin(), check.end()));
  std::printf("curl command, same manifest:          median %.2f ms, worst %.2f ms\n", b,
              *std::max_element(curl.begin(), curl.end()));
  std::printf("ratio check / curl: %.2f (%d runs each, alternating)\n", a / b, runs);
  std::printf("(curl trusting the test CA alone: median %.2f ms)\n", median(curlTestCaOnly));
  return 0;
}
