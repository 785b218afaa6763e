#pragma once
// The WebView of the Windows host: the main window with the runtime's web view
// attached to it through our own loader and web view layer.
#include <functional>
#include <memory>
#include <string>

#include "host.hpp"
#include "window_win32.hpp"

namespace krn::win32 {

class WebView2View;

class Win32WebView final : public WebView {
 public:
  // Hands an address the page asked to open, already found fit, to the
  // default browser.
  using OpenExternal = std::function<void(const std::string& address)>;

  // Takes over a window that is already shown.
  Win32WebView(std::unique_ptr<MainWindow> window, WindowOptions options, OpenExternal openExternal);
  ~Win32WebView() override;

  // Attaches the web view to the window, handling the window's messages while
  // the runtime works. False when no runtime can be started at all (nothing
  // was attached; the window stays open). A failure after the runtime has
  // started ends the process with exit status 1. When the user closes the
  // window meanwhile, answers true with the view closed: nothing is shown and
  // run() returns at once.
  bool attach();

  // The window, for the caller to keep when attach() has failed.
  std::unique_ptr<MainWindow> releaseWindow();

  void addInitScript(const std::string& js) override;
  std::string postMessageFunction() const override;
  void onMessage(std::function<void(const std::string& message, const std::string& origin)> handler) override;
  void onNewDocument(std::function<void()> handler) override;
  void eval(const std::string& js) override;
  void setHtml(std::string_view html) override;
  void* nativeHandle() override;
  void run() override;
  void dispatch(std::function<void()> fn) override;
  void destroy() override;

 private:
  void dropView();

  std::unique_ptr<MainWindow> window;
  WindowOptions options;
  OpenExternal openExternal;
  std::unique_ptr<WebView2View> view;
};

}  // namespace krn::win32
