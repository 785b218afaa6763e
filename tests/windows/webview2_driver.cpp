// A small host of the tests' own around the web view layer: a plain window,
// the layer on it, and the core's whole start-up sequence with the real page.
// It finds the runtime only through WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (a
// fake one in the tests) and writes what it is asked to open or start to the
// fake's log, KRN_FAKE_LOG. Exit status: runMain's, or 1 from the layer.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app.hpp"
#include "page.hpp"
#include "webview2_abi.hpp"
#include "webview2_view.hpp"

namespace {

using namespace krn;
using namespace krn::win32;

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::string> envVar(const std::string& name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(wide(name).c_str(), buffer, 4096);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return n < 4096 ? narrow(std::wstring(buffer, n)) : std::string();
}

void note(const std::string& line) {
  const auto path = envVar("KRN_FAKE_LOG");
  if (!path) return;
  if (FILE* log = _wfopen(wide(*path).c_str(), L"ab")) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
  }
}

using CreateEnvironmentExport = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

long startEnvironment(const std::string& dataFolder,
                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const auto folder = envVar("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
  if (!folder || folder->empty()) return static_cast<long>(0x80070002);
  const std::wstring dll = wide(*folder) + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  HMODULE module = LoadLibraryW(dll.c_str());
  if (!module) return static_cast<long>(0x80070002);
  auto create = reinterpret_cast<CreateEnvironmentExport>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) return static_cast<long>(0x80070002);
  return create(true, 1, wide(dataFolder).c_str(), nullptr, handler);
}

constexpr UINT kDispatch = WM_APP + 1;

class DriverView final : public WebView {
 public:
  explicit DriverView(const WindowOptions& options) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KrnDriverWindow";
    RegisterClassExW(&windowClass);
    window = CreateWindowExW(0, L"KrnDriverWindow", wide(options.title).c_str(), WS_OVERLAPPEDWINDOW, 100, 100,
                             options.width, options.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    WebView2Hooks hooks;
    hooks.startEnvironment = startEnvironment;
    hooks.pumpUntil = [this](const std::function<bool()>& done) { return pumpUntil(done); };
    hooks.openExternal = [](const std::string& address) { note("open " + address); };
    view = std::make_unique<WebView2View>(window, options.debug, options.focusOnActivate, std::move(hooks));
  }
  ~DriverView() override { destroy(); }

  WebView2View::Attached attach(const std::string& dataFolder) { return view->attach(dataFolder); }

  void addInitScript(const std::string& js) override { view->addInitScript(js); }
  std::string postMessageFunction() const override { return "window.chrome.webview.postMessage"; }
  void onMessage(std::function<void(const std::string&, const std::string&)> handler) override {
    view->onMessage(std::move(handler));
  }
  void eval(const std::string& js) override { view->eval(js); }
  void setHtml(std::string_view html) override { view->show(html); }
  void* nativeHandle() override { return window; }
  void run() override {
    MSG message;
    while (!quitSeen && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    quitSeen = true;
  }
  void dispatch(std::function<void()> fn) override {
    auto task = std::make_unique<std::function<void()>>(std::move(fn));
    if (window && PostMessageW(window, kDispatch, 0, reinterpret_cast<LPARAM>(task.get()))) task.release();
  }
  void destroy() override {
    if (view) view->close();
    if (window) DestroyWindow(window);
  }

 private:
  bool pumpUntil(const std::function<bool()>& done) {
    MSG message;
    while (!done() && window && !quitSeen) {
      if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        quitSeen = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return done();
  }

  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<DriverView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (self->view) self->view->windowMessage(message, wParam, lParam);
    switch (message) {
      case kDispatch: {
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
        (*task)();
        return 0;
      }
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      case WM_NCDESTROY:
        self->window = nullptr;
        break;
      default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND window = nullptr;
  std::unique_ptr<WebView2View> view;
  bool quitSeen = false;
};

class DriverHost final : public Host {
 public:
  std::string dataFolder() override { return envVar("KRN_DATA").value_or("data"); }
  bool makeDirs(const std::string& path) override { return CreateDirectoryW(wide(path).c_str(), nullptr); }
  std::unique_ptr<WebView> create(const WindowOptions& options) override {
    auto view = std::make_unique<DriverView>(options);
    switch (view->attach(options.dataFolder)) {
      case WebView2View::Attached::NoRuntime:
        note("attach: no runtime");
        kept = std::move(view);
        return nullptr;
      case WebView2View::Attached::WindowClosed:
        note("attach: window closed");
        return view;
      case WebView2View::Attached::Ready:
        break;
    }
    return view;
  }
  void setWindowIcon(void*) override {}
  void messageBox(const std::string& text, const std::string&) override { note("messagebox " + text); }
  void openURL(const std::string& address) override { note("openURL " + address); }
  std::optional<std::string> env(const std::string& name) override { return envVar(name); }
  std::string startCommand(const LaunchRequest& request) override {
    note("start " + request.command);
    return {};
  }
  HttpOutcome httpGet(const std::string&) override { return {}; }

 private:
  std::unique_ptr<DriverView> kept;
};

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  static DriverHost host;
  const int status = runMain(host, pageHtml());
  note("exit " + std::to_string(status));
  return status;
}
