#pragma once
// The command launcher: trims a command, classifies it and has the host start
// the interpreter for it.
#include <string>
#include <string_view>

#include "host.hpp"

namespace krn {

// Starts the command; the error text, empty once the interpreter has started.
std::string launch(Host& host, std::string_view command);

}  // namespace krn
