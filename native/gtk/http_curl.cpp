#include "http_curl.hpp"

namespace krn::gtk {

// Placeholder until the update check lands.
HttpOutcome httpGet(const std::string&, const HttpSettings&) { return {}; }

}  // namespace krn::gtk
