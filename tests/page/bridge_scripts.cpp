// Prints the scripts the bridge adds to every document, as the Windows host
// adds them (posting through window.chrome.webview), as one JSON array of
// strings. The page tests run them in Chromium, which, like WebView2, runs a
// context's init scripts in every frame.
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge.hpp"

namespace {

class ScriptView final : public krn::WebView {
 public:
  std::vector<std::string> scripts;
  void addInitScript(const std::string& js) override { scripts.push_back(js); }
  std::string postMessageFunction() const override { return "window.chrome.webview.postMessage"; }
  void onMessage(std::function<void(const std::string&, const std::string&)>) override {}
  void onNewDocument(std::function<void()>) override {}
  void eval(const std::string&) override {}
  void setHtml(std::string_view) override {}
  void* nativeHandle() override { return nullptr; }
  void run() override {}
  void dispatch(std::function<void()>) override {}
  void destroy() override {}
};

}  // namespace

int main() {
  ScriptView view;
  {
    krn::Bridge bridge(view, [](const std::string&) {});
    bridge.bindTyped<std::string>("krnRun", [](std::string, krn::Completion done) { done.resolve("ok"); });
    bridge.bindTyped<>("krnCheckUpdate", [](krn::Completion done) { done.resolve(nullptr); });
  }
  std::printf("%s\n", nlohmann::json(view.scripts).dump().c_str());
  return 0;
}
