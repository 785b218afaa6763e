#pragma once
#include <string>

#include "host.hpp"

namespace krn::win32 {

// Starts the interpreter for a classified command with CreateProcessW; the
// system's error text, empty once the process exists.
std::string startCommand(const LaunchRequest& request);

}  // namespace krn::win32
