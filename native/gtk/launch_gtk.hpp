#pragma once
#include <string>

#include "host.hpp"

namespace krn::gtk {

// Starts a classified command on Linux; the error text, empty once started.
std::string startCommand(const LaunchRequest& request);

}  // namespace krn::gtk
