#pragma once
#include <string>
#include <string_view>

#include "host.hpp"

namespace krn::gtk {

// The line under a shown command that says how Windows would start it, by the
// core's console rule.
inline constexpr std::string_view kConsoleSentence = "Windows runs it in a console window that stays open.";
inline constexpr std::string_view kWindowlessSentence = "Windows starts it without a window.";

// The shell script a terminal runs in place of a Windows command line. The
// command line is the script's first positional parameter and the sentence on
// how Windows starts it the second (never spliced into this text); both are
// printed with printf '%s\n', which expands nothing, and nothing else runs.
// The window stays until Enter (or until it is closed).
//   xterm -e /bin/sh -c '<this>' sh 'del /q %temp%\*' 'Windows runs it in a console window that stays open.'
// shows
//   Windows command (not run on Linux):
//   del /q %temp%\*
//   Windows runs it in a console window that stays open.
//   Press Enter to close.
inline constexpr std::string_view kShowCommandScript =
    "printf '%s\\n' 'Windows command (not run on Linux):' \"$1\" \"$2\" 'Press Enter to close.'; read -r reply";

// Starts a classified command on Linux; the error text, empty once started.
// The panel's commands are Windows command lines, and on Linux the same words
// can name unrelated programs, so none is ever executed:
//   an http:// or https:// address: xdg-open gets it as one argument;
//   anything else (ms-settings:, microsoft-edge: and other Windows addresses
//   included): a terminal window ($TERMINAL, x-terminal-emulator, then common
//   terminals on PATH) shows the command line verbatim and how Windows would
//   start it, and stays until Enter. The command is an argument of the
//   terminal's script, printed and never evaluated.
// The started program runs in a session of its own and is not waited for (it
// is reaped off the caller's thread when it ends); "started" means its
// program has been executed.
std::string startCommand(const LaunchRequest& request);

// Whether the command is a web address for xdg-open: "http://" or "https://"
// (in any case) with at least one character after it, and no white space or
// control character anywhere, which no address holds.
//   isWebAddress("HTTPS://maker.example/") == true
//   isWebAddress("ms-settings:display") == false
bool isWebAddress(std::string_view command);

}  // namespace krn::gtk
