#include "http_winhttp.hpp"

namespace krn::win32 {

// Placeholder until the update check lands.
HttpOutcome httpGet(const std::string&, const HttpSettings&) { return {}; }

}  // namespace krn::win32
