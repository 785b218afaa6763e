#pragma once
// The Windows host: what the core's start-up and services ask of Windows.
#include <memory>

#include "host.hpp"
#include "http_settings.hpp"

namespace krn::win32 {

class MainWindow;

class Win32Host final : public Host {
 public:
  Win32Host();
  ~Win32Host() override;

  HttpSettings http;  // the update check's limits

  std::string dataFolder() override;
  bool makeDirs(const std::string& path) override;
  std::unique_ptr<WebView> create(const WindowOptions& options) override;
  void setWindowIcon(void* window) override;
  void messageBox(const std::string& text, const std::string& caption) override;
  void openURL(const std::string& address) override;
  std::optional<std::string> env(const std::string& name) override;
  std::string startCommand(const LaunchRequest& request) override;
  HttpOutcome httpGet(const std::string& url) override;

 private:
  // A window whose web view could not be attached: it stays on screen behind
  // the missing-runtime notice until the process ends.
  std::unique_ptr<MainWindow> windowWithoutView;
};

}  // namespace krn::win32
