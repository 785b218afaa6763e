#pragma once
#include <string>

#include "host.hpp"
#include "http_settings.hpp"

namespace krn::win32 {

// One GET under the update check's limits, with WinHTTP. Thread-safe.
HttpOutcome httpGet(const std::string& url, const HttpSettings& settings);

}  // namespace krn::win32
