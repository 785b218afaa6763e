#pragma once
// The command launcher: trims a command, decides whether it is a console
// command, and has the host start the interpreter for it.
#include <span>
#include <string>
#include <string_view>

#include "host.hpp"

namespace krn {

// The interpreter when ComSpec is unset or empty.
inline constexpr std::string_view kDefaultInterpreter = "C:\\Windows\\System32\\cmd.exe";
// The error for a command that is empty once trimmed.
inline constexpr std::string_view kInvalidArgument = "invalid argument";

// What must follow an alternative's word for the alternative to fit.
enum class Follow {
  Anything,      // nothing in particular: any text, letters included
  WordBoundary,  // the end, or a character that is no ASCII letter, digit or '_'
  OneSpace,      // one of space, tab, LF, CR, FF (a vertical tab is none of them)
  SpacesThen,    // one or more of those, then `then`
};

// One alternative of the pattern. `word` and `then` are lower-case ASCII.
struct ConsoleAlternative {
  std::string_view word;
  Follow follow = Follow::Anything;
  std::string_view then = {};
};

// The test that decides whether a command is a console command: whether any
// alternative fits at the command's first character (only a beginning is
// tested; anything may follow). Letters compare under Unicode simple case
// folding. Immutable, so any thread may use it.
class ConsolePattern {
 public:
  constexpr explicit ConsolePattern(std::span<const ConsoleAlternative> alternatives)
      : alternatives(alternatives) {}
  bool matches(std::string_view command) const;

 private:
  std::span<const ConsoleAlternative> alternatives;
};

// The console pattern, constant-initialised from a fixed table: it exists
// before any code runs (so before the window) and never changes.
extern const ConsolePattern consolePattern;

// ComSpec as it is, or kDefaultInterpreter when unset or empty. Read anew at
// every call: the user may change it while the panel runs.
std::string interpreterPath(Host& host);

// The interpreter path as it stands on the command line: between one pair of
// double quotes when it holds a space or a tab, else unchanged. Quotes already
// in it are neither detected nor escaped.
std::string quoteInterpreter(std::string_view path);

// The interpreter's command line, the pieces joined without separators:
//   console:  <path> /k <command>
//             "C:\Program Files\sh\cmd.exe" /k ipconfig /flushdns
//   other:    <path> /c start "" <command>
//             C:\Windows\System32\cmd.exe /c start "" ms-settings:display
// The command is used verbatim: no quotes, no escaping, no expansion. The
// empty pair is `start`'s window title, always present so that the command's
// own first token, quoted or not, is what `start` opens.
std::string buildCommandLine(std::string_view interpreter, std::string_view command, bool console);

// The start of an address by the interpreter's `start`, as the host's openURL
// does it: the address unchanged, a hidden interpreter.
LaunchRequest addressRequest(Host& host, std::string_view address);

// Starts the command; the error text, empty once the interpreter has started.
// An empty or all-white-space command gives kInvalidArgument and starts nothing.
std::string launch(Host& host, std::string_view command);

}  // namespace krn
