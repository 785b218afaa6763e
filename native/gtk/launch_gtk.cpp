#include "launch_gtk.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

extern char** environ;

namespace krn::gtk {

namespace {

// The shell script a terminal runs: the command, verbatim, as the shell's
// first positional parameter (never spliced into this text), then a shell
// that stays open so the output remains readable.
//   xterm -e /bin/sh -c 'eval "$1"; exec /bin/sh' sh 'ipconfig /flushdns'
constexpr const char* kKeepOpenScript = "eval \"$1\"; exec /bin/sh";

// How a terminal takes a program with its arguments. Terminals whose -e takes
// one command string (and would split ours) are left out.
struct TerminalKind {
  const char* name;
  std::vector<const char*> execArgs;
};

const std::vector<TerminalKind>& knownTerminals() {
  // The order after x-terminal-emulator (the system's choice) is the search
  // order when neither TERMINAL nor it is there.
  static const std::vector<TerminalKind> terminals = {
      {"x-terminal-emulator", {"-e"}}, {"gnome-terminal", {"--"}}, {"konsole", {"-e"}},
      {"xfce4-terminal", {"-x"}},      {"mate-terminal", {"-x"}},  {"kitty", {}},
      {"alacritty", {"-e"}},           {"foot", {}},               {"wezterm", {"start", "--"}},
      {"terminator", {"-x"}},          {"xterm", {"-e"}},          {"urxvt", {"-e"}},
      {"st", {"-e"}},
  };
  return terminals;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path: as given when it holds a slash, else the first
// executable file of that name along PATH.
std::optional<std::string> findProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return std::nullopt;
  }
  const char* pathVar = std::getenv("PATH");
  const std::string path = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The terminal's argument vector up to the program it is to run.
std::optional<std::vector<std::string>> findTerminal() {
  const auto withArgs = [](const std::string& path, const std::vector<const char*>& execArgs) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), execArgs.begin(), execArgs.end());
    return argv;
  };
  // TERMINAL names one program; a terminal we know gets its own switch, any
  // other the usual -e.
  if (const char* chosen = std::getenv("TERMINAL"); chosen && *chosen) {
    if (auto path = findProgram(chosen)) {
      const std::string base = baseName(*path);
      for (const auto& t : knownTerminals()) {
        if (base == t.name) return withArgs(*path, t.execArgs);
      }
      return withArgs(*path, {"-e"});
    }
  }
  for (const auto& t : knownTerminals()) {
    if (auto path = findProgram(t.name)) return withArgs(*path, t.execArgs);
  }
  return std::nullopt;
}

void writeAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Starts argv[0] with the host's environment and directory, as no child of
// ours: an intermediate child starts a new session, forks the program and
// exits at once, so the program is re-parented and never becomes a zombie
// here. A close-on-exec pipe tells whether the program was executed: it
// closes unread on success and carries errno when execve fails. Only that is
// awaited, never the program itself.
std::string spawnDetached(const std::vector<std::string>& args) {
  // Everything the children need is made before fork: after it, with the
  // host's other threads gone from the copy, only async-signal-safe calls.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string& program = args[0];
  const auto failure = [&program](int err) { return "cannot start " + program + ": " + std::strerror(err); };

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return failure(errno);
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

  const pid_t middle = fork();
  if (middle < 0) {
    const int err = errno;
    close(report[0]);
    close(report[1]);
    if (devNull >= 0) close(devNull);
    return failure(err);
  }
  if (middle == 0) {
    setsid();
    const pid_t child = fork();
    if (child < 0) {
      const int err = errno;
      writeAll(report[1], &err, sizeof err);
      _exit(1);
    }
    if (child > 0) _exit(0);
    // The program gets default signal handling, an empty signal mask, no
    // stray descriptors of the host and no input of the host's.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(argv[0], argv.data(), environ);
    const int err = errno;
    writeAll(report[1], &err, sizeof err);
    _exit(127);
  }

  close(report[1]);
  if (devNull >= 0) close(devNull);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) return failure(err);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "cannot start " + program;
  return "";
}

}  // namespace

bool isAddress(std::string_view command) {
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (command.empty() || !isAlpha(command[0])) return false;
  std::size_t i = 1;
  while (i < command.size() &&
         (isAlpha(command[i]) || isDigit(command[i]) || command[i] == '+' || command[i] == '-' || command[i] == '.')) {
    ++i;
  }
  return i >= 2 && i < command.size() && command[i] == ':';
}

std::string startCommand(const LaunchRequest& request) {
  if (request.command.empty() || request.command.find('\0') != std::string::npos) return "invalid argument";

  if (request.console) {
    auto argv = findTerminal();
    if (!argv) return "no terminal program found: set TERMINAL or install x-terminal-emulator";
    argv->insert(argv->end(), {"/bin/sh", "-c", kKeepOpenScript, "sh", request.command});
    return spawnDetached(*argv);
  }
  if (isAddress(request.command)) {
    auto opener = findProgram("xdg-open");
    if (!opener) return "xdg-open not found: cannot open " + request.command;
    return spawnDetached({*opener, request.command});
  }
  return spawnDetached({"/bin/sh", "-c", request.command});
}

}  // namespace krn::gtk
