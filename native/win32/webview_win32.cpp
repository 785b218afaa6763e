#include "webview_win32.hpp"

#include <windows.h>

#include "handles.hpp"
#include "loader.hpp"
#include "webview2.hpp"

namespace krn::win32 {

namespace {

// After the runtime has started, a failure leaves no way to show the page;
// the process ends at once, without a notice.
[[noreturn]] void failAttach() { ExitProcess(1); }

// What the environment's completion handler reports, shared with it: the
// runtime may call it after attach() has given up waiting.
struct EnvironmentResult {
  bool done = false;
  HRESULT result = E_PENDING;
  ComPtr<ICoreWebView2Environment> environment;
};

}  // namespace

struct Win32WebView::Engine {
  ComPtr<ICoreWebView2Environment> environment;
};

Win32WebView::Win32WebView(std::unique_ptr<MainWindow> w, WindowOptions o)
    : window(std::move(w)), options(std::move(o)) {}

Win32WebView::~Win32WebView() { destroy(); }

bool Win32WebView::attach() {
  auto state = std::make_shared<EnvironmentResult>();
  auto completed = makeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>(
      [state](HRESULT result, ICoreWebView2Environment* environment) {
        state->done = true;
        state->result = result;
        state->environment = ComPtr<ICoreWebView2Environment>(environment);
        return S_OK;
      });
  // Not even started: there is no runtime to use, and the caller says so.
  if (FAILED(startEnvironment(options.dataFolder, completed.get()))) return false;

  if (!window->pumpUntil([&state] { return state->done; })) return true;  // closed meanwhile
  if (FAILED(state->result) || !state->environment) failAttach();

  engine = std::make_unique<Engine>();
  engine->environment = state->environment;
  // Placeholder until the engine lands: the controller, its settings, the
  // document scripts and the navigation are not attached yet.
  failAttach();
}

std::unique_ptr<MainWindow> Win32WebView::releaseWindow() { return std::move(window); }

void Win32WebView::addInitScript(const std::string& js) { initScripts.push_back(js); }

std::string Win32WebView::postMessageFunction() const { return "window.chrome.webview.postMessage"; }

void Win32WebView::onMessage(std::function<void(const std::string&, const std::string&)> handler) {
  messageHandler = std::move(handler);
}

void Win32WebView::eval(const std::string&) {}

void Win32WebView::setHtml(std::string_view) {}

void* Win32WebView::nativeHandle() { return window ? window->handle() : nullptr; }

void Win32WebView::run() {
  if (window) window->run();
}

void Win32WebView::dispatch(std::function<void()> fn) {
  if (window) window->dispatch(std::move(fn));
}

void Win32WebView::destroy() {
  engine.reset();
  if (window) window->close();
}

}  // namespace krn::win32
