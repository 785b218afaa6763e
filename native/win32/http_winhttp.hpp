#pragma once
#include <string>

#include "host.hpp"
#include "http_settings.hpp"

namespace krn::win32 {

// One GET under the update check's limits, with WinHTTP (loaded from System32
// on first use). Thread-safe. It answers by the limit, however slowly the
// server sends: at the limit it closes the request and answers no response,
// or a read failure once a 200 response has begun.
// Trust comes from the system's certificate stores alone: settings.extraCaFile
// is not read here (tests add their CA to a scratch Wine prefix's root store).
HttpOutcome httpGet(const std::string& url, const HttpSettings& settings);

}  // namespace krn::win32
