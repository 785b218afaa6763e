#include "launcher.hpp"

#include "text.hpp"

namespace krn {

namespace {

// The console alternatives, in the order the panel's pattern lists them:
//   (?i)^(ipconfig|systeminfo|driverquery|tasklist|gpresult|set\b|assoc|ver\b|
//   netstat|arp\b|route\b|getmac|net\s|netsh|sfc\b|dism\b|chkdsk|manage-bde|
//   winget|nslookup|ping\b|tracert|openfiles|winmgmt|del\b|powercfg\s+/energy|
//   powercfg\s+/battery)
// "\b" words must end there ("setx" and "verifier" are no console commands);
// plain words take any continuation ("tasklistx" is one); "net" needs white
// space after it so that "netplwiz" is not one.
constexpr ConsoleAlternative kConsoleAlternatives[] = {
    {"ipconfig"},
    {"systeminfo"},
    {"driverquery"},
    {"tasklist"},
    {"gpresult"},
    {"set", Follow::WordBoundary},
    {"assoc"},
    {"ver", Follow::WordBoundary},
    {"netstat"},
    {"arp", Follow::WordBoundary},
    {"route", Follow::WordBoundary},
    {"getmac"},
    {"net", Follow::OneSpace},
    {"netsh"},
    {"sfc", Follow::WordBoundary},
    {"dism", Follow::WordBoundary},
    {"chkdsk"},
    {"manage-bde"},
    {"winget"},
    {"nslookup"},
    {"ping", Follow::WordBoundary},
    {"tracert"},
    {"openfiles"},
    {"winmgmt"},
    {"del", Follow::WordBoundary},
    {"powercfg", Follow::SpacesThen, "/energy"},
    {"powercfg", Follow::SpacesThen, "/battery"},
};

// The pattern's "\s": ASCII white space without the vertical tab.
bool isPatternSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isAsciiWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Compares `word` (lower-case ASCII) with the text at `pos` under case folding,
// character by character: U+017F is two bytes and U+212A three, yet each
// stands for one letter. Moves `pos` past the match.
bool matchFolded(std::string_view text, std::size_t& pos, std::string_view word) {
  std::size_t at = pos;
  for (char w : word) {
    if (at >= text.size()) return false;
    const Utf8Char c = decodeUtf8(text, at);
    if (foldToAscii(c.code) != static_cast<unsigned char>(w)) return false;
    at += c.length;
  }
  pos = at;
  return true;
}

bool fits(const ConsoleAlternative& alt, std::string_view text) {
  std::size_t pos = 0;
  if (!matchFolded(text, pos, alt.word)) return false;
  switch (alt.follow) {
    case Follow::Anything:
      return true;
    case Follow::WordBoundary:
      // A byte of a non-ASCII character is no ASCII word character either.
      return pos == text.size() || !isAsciiWordChar(text[pos]);
    case Follow::OneSpace:
      return pos < text.size() && isPatternSpace(text[pos]);
    case Follow::SpacesThen: {
      const std::size_t start = pos;
      while (pos < text.size() && isPatternSpace(text[pos])) ++pos;
      return pos > start && matchFolded(text, pos, alt.then);
    }
  }
  return false;
}

}  // namespace

constinit const ConsolePattern consolePattern{kConsoleAlternatives};

bool ConsolePattern::matches(std::string_view command) const {
  for (const ConsoleAlternative& alt : alternatives) {
    if (fits(alt, command)) return true;
  }
  return false;
}

std::string interpreterPath(Host& host) {
  std::optional<std::string> value = host.env("ComSpec");
  if (!value || value->empty()) return std::string(kDefaultInterpreter);
  return *value;
}

std::string quoteInterpreter(std::string_view path) {
  if (path.find_first_of(" \t") == std::string_view::npos) return std::string(path);
  std::string quoted;
  quoted.reserve(path.size() + 2);
  quoted += '"';
  quoted += path;
  quoted += '"';
  return quoted;
}

std::string buildCommandLine(std::string_view interpreter, std::string_view command, bool console) {
  std::string line = quoteInterpreter(interpreter);
  line += console ? " /k " : " /c start \"\" ";
  line += command;
  return line;
}

LaunchRequest addressRequest(Host& host, std::string_view address) {
  LaunchRequest request;
  request.command = std::string(address);
  request.console = false;
  request.interpreter = interpreterPath(host);
  return request;
}

std::string launch(Host& host, std::string_view command) {
  const std::string_view trimmed = trimSpace(command);
  // No process-creation layer can carry a NUL: it would silently cut the
  // command short, and a shorter command than the user's must not run.
  if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
    return std::string(kInvalidArgument);
  }
  LaunchRequest request;
  request.command = std::string(trimmed);
  request.console = consolePattern.matches(trimmed);
  request.interpreter = interpreterPath(host);
  return host.startCommand(request);
}

}  // namespace krn
