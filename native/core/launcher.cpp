#include "launcher.hpp"

namespace krn {

// Placeholder until the launcher lands: nothing is started.
std::string launch(Host&, std::string_view) { return "not available yet"; }

}  // namespace krn
