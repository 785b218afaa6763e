#include "launch_gtk.hpp"

namespace krn::gtk {

// Placeholder until the launcher lands.
std::string startCommand(const LaunchRequest&) { return "not available yet"; }

}  // namespace krn::gtk
