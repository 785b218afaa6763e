#pragma once
// Finding the installed web view runtime without the platform's loader
// library: the same overrides, registry places and order that it uses, written
// against a small lookup interface so that the rules run (and are tested)
// without Windows.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace krn {

// The registry views the search reads.
enum class RegistryRoot {
  Machine32,  // HKEY_LOCAL_MACHINE in its 32-bit view (WOW6432Node on 64-bit Windows)
  Machine,    // HKEY_LOCAL_MACHINE in the process's own view (policies)
  User,       // HKEY_CURRENT_USER
};

// What the search may look at. Every lookup answers nothing when the variable,
// key or value is missing.
struct RuntimeLookup {
  std::function<std::optional<std::string>(const std::string& name)> env;
  std::function<std::optional<std::string>(RegistryRoot root, const std::string& key,
                                           const std::string& value)> registry;
  std::function<bool(const std::string& path)> fileExists;
  std::string exePath;  // the running executable's full path
};

// How the runtime's creation export is to be called.
struct RuntimeChoice {
  std::string clientDll;        // full path of the runtime's client library
  int runtimeType = 0;          // 0 the installed runtime, 1 a fixed-version folder
  std::string version;          // the installed runtime's version; empty for a fixed folder
  std::string userDataFolder;   // the folder handed to the runtime
};

inline constexpr std::string_view kBrowserFolderVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
inline constexpr std::string_view kUserDataVariable = "WEBVIEW2_USER_DATA_FOLDER";

// The runtime to use with `dataFolder` as the user data folder, or nothing
// when none is usable.
std::optional<RuntimeChoice> findRuntime(const RuntimeLookup& lookup, const std::string& dataFolder);

// The client library inside a runtime folder:
//   "C:\...\Application\120.0.2210.91" → "C:\...\Application\120.0.2210.91\EBWebView\x64\EmbeddedBrowserWebView.dll"
std::string runtimeClientDll(std::string_view runtimeFolder);

// The version an installed runtime folder carries as its last element:
//   "C:\...\Application\120.0.2210.91\" → "120.0.2210.91"
std::string runtimeFolderVersion(std::string_view runtimeFolder);

}  // namespace krn
