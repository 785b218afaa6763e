#include "update.hpp"

#include <nlohmann/json.hpp>

namespace krn {

// Placeholder until the update check lands.
updateResult checkUpdate(Host&) {
  updateResult r;
  r.Current = "8.0.0.0";
  r.Error = "Couldn't reach the update server. Check your connection and try again.";
  return r;
}

nlohmann::ordered_json toJson(const updateResult& r) {
  nlohmann::ordered_json j;
  j["ok"] = r.OK;
  j["current"] = r.Current;
  j["latest"] = r.Latest;
  j["url"] = r.URL;
  j["about"] = r.About;
  j["newer"] = r.Newer;
  if (!r.Error.empty()) j["error"] = r.Error;
  return j;
}

}  // namespace krn
