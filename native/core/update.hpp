#pragma once
// The update check: fetches the manifest and says whether a newer version exists.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "host.hpp"

namespace krn {

struct updateResult {
  bool OK = false;
  std::string Current;
  std::string Latest;
  std::string URL;
  std::string About;
  bool Newer = false;
  std::string Error;
};

// The whole check, over the host's HTTP GET. Never fails: a failure is a record.
updateResult checkUpdate(Host& host);

// The record as the page receives it: keys in field order, "error" left out
// when empty.
nlohmann::ordered_json toJson(const updateResult& result);

}  // namespace krn
