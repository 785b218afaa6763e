#include "testhost_extra.hpp"

#include <chrono>
#include <cstdlib>

#include "app.hpp"
#include "update.hpp"

namespace krn::test {

// With KRN_TEST_UPDATE_URL set, krnCheckUpdate fetches that manifest instead of
// the maker's, trusting the CA file in KRN_TEST_UPDATE_CA beside the system's
// roots, under KRN_TEST_UPDATE_TIMEOUT_MS when given.
void bindExtra(Bridge& bridge, WebView&, gtk::GtkHost& host) {
  const char* url = std::getenv("KRN_TEST_UPDATE_URL");
  if (!url || !*url) return;
  if (const char* ca = std::getenv("KRN_TEST_UPDATE_CA")) host.http.extraCaFile = ca;
  if (const char* ms = std::getenv("KRN_TEST_UPDATE_TIMEOUT_MS")) host.http.timeout = std::chrono::milliseconds(std::atoi(ms));
  UpdateSettings settings = defaultUpdateSettings();
  settings.manifestUrl = url;
  bindCheckUpdate(bridge, host, settings);
}

}  // namespace krn::test
