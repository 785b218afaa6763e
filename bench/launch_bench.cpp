// The cost of krnRun's native part against starting the same stand-in program
// directly, measured alternately in one run.
//   build/linux/bench/bench-launch [runs]
// The stand-in is /bin/true as TERMINAL: it is started like a terminal for the
// console command "ipconfig /flushdns", runs nothing and exits at once.
//   bridge   a krnRun call record through the bridge, launch and the host to
//            its answer script (everything but the web engine)
//   launch   launch() alone: trim, pattern, ComSpec, terminal lookup along
//            PATH, the detached start up to the program's exec
//   direct   posix_spawn of the same program and arguments (it too returns
//            once the program has been executed); reaped outside the timing
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge.hpp"
#include "host_gtk.hpp"
#include "launch_gtk.hpp"
#include "launcher.hpp"

extern char** environ;

namespace {

// A web view that only keeps the last answer script.
class NullView : public krn::WebView {
 public:
  std::string last;
  void addInitScript(const std::string&) override {}
  std::string postMessageFunction() const override { return "function(s){}"; }
  void onMessage(std::function<void(const std::string&, const std::string&)>) override {}
  void onNewDocument(std::function<void()>) override {}
  void eval(const std::string& js) override { last = js; }
  void setHtml(std::string_view) override {}
  void* nativeHandle() override { return nullptr; }
  void run() override {}
  void dispatch(std::function<void()> fn) override { fn(); }
  void destroy() override {}
};

using Clock = std::chrono::steady_clock;
double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Stats {
  std::vector<double> us;
  void print(const char* name) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double x : us) sum += x;
    std::printf("%-8s median %8.1f us   p10 %8.1f   p90 %8.1f   mean %8.1f   (n=%zu)\n", name, us[us.size() / 2],
                us[us.size() / 10], us[us.size() * 9 / 10], sum / us.size(), us.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  const std::string standIn = "/bin/true";
  const std::string command = "ipconfig /flushdns";
  setenv("TERMINAL", standIn.c_str(), 1);

  krn::gtk::GtkHost host;
  NullView view;
  krn::Bridge bridge(view);
  bridge.bindTyped<std::string>("krnRun", [&host](std::string cmd, krn::Completion done) {
    const std::string error = krn::launch(host, cmd);
    if (error.empty()) done.resolve("ok");
    else done.reject(error);
  });
  const std::string okAnswer = krn::answerScript(1, true, "ok");
  const std::string record = nlohmann::ordered_json{{"id", 1}, {"method", "krnRun"}, {"params", {command}}}.dump();

  // The direct start: the very argument vector the launcher gives the terminal.
  std::vector<std::string> args = {standIn, "-e", "/bin/sh", "-c", std::string(krn::gtk::kShowCommandScript), "sh", command,
                                   std::string(krn::gtk::kConsoleSentence)};
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  Stats viaBridge, viaLaunch, direct;
  for (int i = 0; i < runs + 10; ++i) {  // the first 10 rounds warm up
    auto t0 = Clock::now();
    bridge.handleMessage(record, std::string(krn::kAppOrigin));
    auto t1 = Clock::now();
    if (view.last != okAnswer) {
      std::fprintf(stderr, "unexpected answer: %s\n", view.last.c_str());
      return 1;
    }

    auto t2 = Clock::now();
    const std::string error = krn::launch(host, command);
    auto t3 = Clock::now();
    if (!error.empty()) {
      std::fprintf(stderr, "launch failed: %s\n", error.c_str());
      return 1;
    }

    pid_t pid = 0;
    auto t4 = Clock::now();
    const int rc = posix_spawn(&pid, standIn.c_str(), nullptr, nullptr, cargs.data(), environ);
    auto t5 = Clock::now();
    if (rc != 0) return 1;
    waitpid(pid, nullptr, 0);

    if (i < 10) continue;
    viaBridge.us.push_back(micros(t1 - t0));
    viaLaunch.us.push_back(micros(t3 - t2));
    direct.us.push_back(micros(t5 - t4));
  }
  std::printf("one start of %s (stand-in terminal) for \"%s\", %d rounds, alternating:\n", standIn.c_str(),
              command.c_str(), runs);
  viaBridge.print("bridge");
  viaLaunch.print("launch");
  direct.print("direct");
  std::sort(viaBridge.us.begin(), viaBridge.us.end());
  std::printf("bridge/direct median ratio %.2f\n", viaBridge.us[viaBridge.us.size() / 2] / direct.us[direct.us.size() / 2]);
  return 0;
}
