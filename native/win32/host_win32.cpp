#include "host_win32.hpp"

#include <windows.h>

#include <shellapi.h>

#include "http_winhttp.hpp"
#include "launch_win32.hpp"
#include "launcher.hpp"
#include "paths.hpp"
#include "system_win32.hpp"
#include "webview_win32.hpp"
#include "wide.hpp"
#include "window_win32.hpp"

namespace krn::win32 {

namespace {

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

Win32Host::Win32Host() = default;
Win32Host::~Win32Host() = default;

std::string Win32Host::dataFolder() { return windowsDataFolder(env("LOCALAPPDATA").value_or("")); }

bool Win32Host::makeDirs(const std::string& path) {
  const auto wide = toWide(path);
  if (!wide || wide->empty()) return false;
  // Each folder from the top down; the ones that exist (and the volume or
  // share parts, which cannot be made) simply fail. The relative "Kestrune"
  // of an empty LOCALAPPDATA works too, which the shell's tree maker refuses.
  for (std::size_t i = 1; i < wide->size(); ++i) {
    if ((*wide)[i] == L'\\' || (*wide)[i] == L'/') CreateDirectoryW(wide->substr(0, i).c_str(), nullptr);
  }
  CreateDirectoryW(wide->c_str(), nullptr);
  return isDirectory(*wide);
}

std::unique_ptr<WebView> Win32Host::create(const WindowOptions& options) {
  auto window = MainWindow::create(options);
  if (!window) return nullptr;
  auto view = std::make_unique<Win32WebView>(std::move(window), options,
                                             [this](const std::string& address) { openURL(address); });
  if (view->attach()) return view;
  windowWithoutView = view->releaseWindow();
  return nullptr;
}

void Win32Host::setWindowIcon(void* window) {
  if (!window) return;
  // The path as the system gives it is UTF-16 already; one with a NUL in it
  // cannot be passed on.
  const auto path = executablePath();
  if (!path || path->find(L'\0') != std::wstring::npos) return;
  HICON large = nullptr;
  HICON small = nullptr;
  if (ExtractIconExW(path->c_str(), 0, &large, &small, 1) == 0) return;
  // The handles are never destroyed: the window uses them for the process's life.
  HWND hwnd = static_cast<HWND>(window);
  if (large) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
  if (small) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void Win32Host::messageBox(const std::string& text, const std::string& caption) {
  const auto wideText = toWide(text);
  const auto wideCaption = toWide(caption);
  MessageBoxW(nullptr, wideText ? wideText->c_str() : nullptr, wideCaption ? wideCaption->c_str() : nullptr,
              MB_OK | MB_ICONINFORMATION);
}

void Win32Host::openURL(const std::string& address) {
  // A hidden interpreter hands the address to its start command, which opens
  // the default browser; the launcher's start of a command that is not a
  // console command is exactly that:
  //   C:\Windows\System32\cmd.exe /c start "" https://example.invalid/page
  startCommand(addressRequest(*this, address));
}

std::optional<std::string> Win32Host::env(const std::string& name) { return environmentVariable(name); }

std::string Win32Host::startCommand(const LaunchRequest& request) { return krn::win32::startCommand(request); }

HttpOutcome Win32Host::httpGet(const std::string& url) { return krn::win32::httpGet(url, http); }

}  // namespace krn::win32
