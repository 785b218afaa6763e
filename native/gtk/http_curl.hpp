#pragma once
#include <string>

#include "host.hpp"
#include "http_settings.hpp"

namespace krn::gtk {

// One GET under the update check's limits, with libcurl. Thread-safe.
HttpOutcome httpGet(const std::string& url, const HttpSettings& settings);

}  // namespace krn::gtk
