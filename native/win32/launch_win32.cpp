#include "launch_win32.hpp"

namespace krn::win32 {

// Placeholder until the launcher lands.
std::string startCommand(const LaunchRequest&) { return "not available yet"; }

}  // namespace krn::win32
