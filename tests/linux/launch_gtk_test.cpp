// The Linux launcher with stand-ins: every program it may find along PATH is a
// recorder script in a folder of the test's own, and PATH holds nothing else,
// so no real terminal, browser or catalogue command can ever start.
#include "launch_gtk.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "launcher.hpp"

namespace {

namespace fs = std::filesystem;

// Writes its pid to $KRN_RECORD.pid, then its own path and arguments,
// NUL-separated, to $KRN_RECORD (whole, by a rename: the last file it writes). With KRN_RUN set, a terminal
// stand-in runs what follows its -e, as a terminal would (without a display);
// with KRN_LINGER set it stays alive afterwards.
constexpr const char* kRecorder = R"(#!/bin/sh
echo $$ > "$KRN_RECORD.pid"
printf '%s\0' "$0" "$@" > "$KRN_RECORD.tmp" && /bin/mv "$KRN_RECORD.tmp" "$KRN_RECORD"
if [ -n "$KRN_RUN" ] && [ "$1" = "-e" ]; then shift; "$@" < /dev/null; fi
if [ -n "$KRN_LINGER" ]; then exec /bin/sleep 30; fi
)";

struct LaunchGtk : ::testing::Test {
  fs::path dir;
  fs::path bin;
  fs::path record;

  void SetUp() override {
    char tmpl[] = "/tmp/krn-launch.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    bin = dir / "bin";
    fs::create_directory(bin);
    record = dir / "record";
    setenv("PATH", bin.c_str(), 1);
    setenv("KRN_RECORD", record.c_str(), 1);
    unsetenv("TERMINAL");
    unsetenv("KRN_RUN");
    unsetenv("KRN_LINGER");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  fs::path standIn(const std::string& name, const char* script = kRecorder) {
    const fs::path p = bin / name;
    std::ofstream(p) << script;
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }

  static std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Waits (a bounded time) for a file the started process writes.
  static bool waitFor(const fs::path& p) {
    for (int i = 0; i < 500; ++i) {
      if (fs::exists(p)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::vector<std::string> recorded() {
    EXPECT_TRUE(waitFor(record)) << "nothing was started";
    std::vector<std::string> args;
    std::string all = readFile(record);
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
      args.push_back(all.substr(start, end - start));
    }
    return args;
  }

  static krn::LaunchRequest request(const std::string& command, bool console) {
    return {command, console, std::string(krn::kDefaultInterpreter)};
  }
};

std::vector<std::string> keepOpen(std::vector<std::string> head, const std::string& command) {
  head.insert(head.end(), {"/bin/sh", "-c", "eval \"$1\"; exec /bin/sh", "sh", command});
  return head;
}

TEST_F(LaunchGtk, ConsoleCommandsOpenTheFirstTerminalFoundWithItsOwnSwitch) {
  struct Case {
    const char* terminalVar;  // TERMINAL, or nullptr
    std::vector<const char*> installed;
    std::string used;
    std::vector<std::string> execArgs;
  };
  const Case cases[] = {
      {"myterm", {"myterm", "x-terminal-emulator"}, "myterm", {"-e"}},
      {"gnome-terminal", {"gnome-terminal", "x-terminal-emulator"}, "gnome-terminal", {"--"}},
      {"missing-term", {"x-terminal-emulator"}, "x-terminal-emulator", {"-e"}},
      {"", {"x-terminal-emulator", "xterm"}, "x-terminal-emulator", {"-e"}},
      {nullptr, {"xterm", "gnome-terminal"}, "gnome-terminal", {"--"}},
      {nullptr, {"kitty"}, "kitty", {}},
      {nullptr, {"wezterm"}, "wezterm", {"start", "--"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(bin);
    fs::create_directory(bin);
    fs::remove(record);
    for (const char* name : c.installed) standIn(name);
    if (c.terminalVar) setenv("TERMINAL", c.terminalVar, 1); else unsetenv("TERMINAL");

    ASSERT_EQ(krn::gtk::startCommand(request("ipconfig /flushdns", true)), "") << c.used;
    std::vector<std::string> head{(bin / c.used).string()};
    head.insert(head.end(), c.execArgs.begin(), c.execArgs.end());
    EXPECT_EQ(recorded(), keepOpen(head, "ipconfig /flushdns")) << c.used;
  }
}

TEST_F(LaunchGtk, TheTerminalRunsTheCommandVerbatimThroughTheShell) {
  standIn("x-terminal-emulator");
  setenv("KRN_RUN", "1", 1);
  const fs::path marker = dir / "it's marked";
  // Quotes, a dollar, an ampersand and a glob reach /bin/sh untouched by us.
  const std::string command = "printf '%s|' \"a  b\" 'c\"d' $((6*7)) '*&' > \"" + marker.string() + "\"";
  ASSERT_EQ(krn::gtk::startCommand(request(command, true)), "");
  ASSERT_TRUE(waitFor(marker));
  for (int i = 0; i < 100 && readFile(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(readFile(marker), "a  b|c\"d|42|*&|");
}

TEST_F(LaunchGtk, AddressesGoToXdgOpenAsOneArgument) {
  standIn("xdg-open");
  standIn("x-terminal-emulator");
  for (const std::string address : {"ms-settings:display", "https://maker.example/a b?c=1&d='2'", "mailto:x@y.example"}) {
    fs::remove(record);
    ASSERT_EQ(krn::gtk::startCommand(request(address, false)), "") << address;
    EXPECT_EQ(recorded(), (std::vector<std::string>{(bin / "xdg-open").string(), address}));
  }
}

TEST_F(LaunchGtk, OtherCommandsRunDetachedThroughTheShellVerbatim) {
  const fs::path marker = dir / "plain";
  const std::string command = "printf '%s|' \"x  y\" $((2+3)) > '" + marker.string() + "'";
  ASSERT_EQ(krn::gtk::startCommand(request(command, false)), "");
  ASSERT_TRUE(waitFor(marker));
  for (int i = 0; i < 100 && readFile(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(readFile(marker), "x  y|5|");
}

TEST_F(LaunchGtk, NothingToStartGivesAnErrorText) {
  standIn("not-a-terminal");
  setenv("TERMINAL", (dir / "nowhere").c_str(), 1);
  const std::string noTerminal = krn::gtk::startCommand(request("ipconfig", true));
  EXPECT_NE(noTerminal.find("no terminal program found"), std::string::npos) << noTerminal;
  const std::string noOpener = krn::gtk::startCommand(request("https://maker.example/", false));
  EXPECT_NE(noOpener.find("xdg-open not found"), std::string::npos) << noOpener;

  // Found, but its program cannot be executed (a bad interpreter line): the
  // failure of execve comes back, not "ok".
  standIn("x-terminal-emulator", "#!/nonexistent/interpreter\n");
  const std::string badExec = krn::gtk::startCommand(request("ipconfig", true));
  EXPECT_NE(badExec.find("cannot start"), std::string::npos) << badExec;
  EXPECT_NE(badExec.find("No such file or directory"), std::string::npos) << badExec;
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(LaunchGtk, TheProgramGetsNoDescriptorOfOursAndNoInput) {
  // A descriptor the host left inheritable (not close-on-exec) at a number no
  // shell picks for itself.
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 50), 50);
  close(fd);
  standIn("x-terminal-emulator", R"(#!/bin/sh
{ if [ -e /proc/self/fd/50 ]; then echo leaked; else echo closed; fi; /bin/readlink /proc/self/fd/0; } > "$KRN_RECORD.tmp"
/bin/mv "$KRN_RECORD.tmp" "$KRN_RECORD"
)");
  const std::string error = krn::gtk::startCommand(request("ipconfig", true));
  close(50);
  ASSERT_EQ(error, "");
  ASSERT_TRUE(waitFor(record));
  EXPECT_EQ(readFile(record), "closed\n/dev/null\n");
}

// Whether the process is a zombie (ended, not reaped), by its /proc state.
bool isZombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z';
}

TEST_F(LaunchGtk, TheStartedProgramIsNotAwaitedRunsInItsOwnSessionAndIsReaped) {
  standIn("x-terminal-emulator");
  setenv("KRN_LINGER", "1", 1);
  ASSERT_EQ(krn::gtk::startCommand(request("ver", true)), "");
  ASSERT_TRUE(waitFor(record));
  pid_t pid = 0;
  std::ifstream(record.string() + ".pid") >> pid;
  ASSERT_GT(pid, 0);
  // Still running after startCommand has returned: it was not waited for.
  EXPECT_EQ(kill(pid, 0), 0) << "the stand-in should still be running";
  EXPECT_NE(getsid(pid), getsid(0));
  EXPECT_EQ(getpgid(pid), pid);

  // Once it ends it is reaped, without anyone here asking.
  kill(pid, SIGKILL);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = kill(pid, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << (isZombie(pid) ? "left as a zombie" : "still there");
}

TEST(LaunchGtkAddress, SchemeRule) {
  const std::pair<const char*, bool> cases[] = {
      {"https://maker.example/", true}, {"ms-settings:display", true}, {"shell:startup", true},
      {"x-y+z.w:1", true},              {"mailto:", true},             {"C:\\Windows", false},
      {"c:x", false},                   {"1ab:x", false},              {"ms settings:x", false},
      {":x", false},                    {"control", false},            {"ms-settings", false},
      {"chkdsk C:", false},             {"", false},                   {"http", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(krn::gtk::isAddress(text), expected) << text;
}

}  // namespace
