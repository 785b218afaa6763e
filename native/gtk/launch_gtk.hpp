#pragma once
#include <string>
#include <string_view>

#include "host.hpp"

namespace krn::gtk {

// Starts a classified command on Linux; the error text, empty once started.
//   console:   a terminal window ($TERMINAL, x-terminal-emulator, then common
//              terminals on PATH) runs the command through /bin/sh and then
//              keeps a shell open;
//   address:   xdg-open gets it as one argument;
//   otherwise: /bin/sh -c runs it, detached.
// The command is passed as one argument, never spliced into text of ours. The
// started program runs in a session of its own and is not waited for (it is
// reaped off the caller's thread when it ends); "started" means its program
// has been executed.
std::string startCommand(const LaunchRequest& request);

// Whether the command is an address for xdg-open: a URI scheme (a letter,
// then letters, digits, '+', '-' or '.'; two characters at least, so that a
// drive letter is no scheme) followed by ':'.
//   isAddress("ms-settings:display") == true, isAddress("C:\\x") == false
bool isAddress(std::string_view command);

}  // namespace krn::gtk
