#include "loader.hpp"

#include <windows.h>

#include "handles.hpp"
#include "system_win32.hpp"
#include "webview2.hpp"
#include "wide.hpp"

namespace krn::win32 {

namespace {

// The runtime client library's creation export. Its first parameter is a C++
// bool (one byte), not a BOOL:
//   HRESULT CreateWebViewEnvironmentWithOptionsInternal(bool checkRunningInstance,
//       int runtimeType, PCWSTR userDataFolder, IUnknown* options, handler*)
using CreateEnvironmentExport = HRESULT(STDMETHODCALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

std::optional<std::string> registryString(RegistryRoot root, const std::string& key, const std::string& name) {
  const auto wideKey = toWide(key);
  const auto wideName = toWide(name);
  if (!wideKey || !wideName) return std::nullopt;
  HKEY hive = root == RegistryRoot::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  REGSAM access = KEY_QUERY_VALUE;
  if (root == RegistryRoot::Machine32) access |= KEY_WOW64_32KEY;
  UniqueKey opened;
  if (RegOpenKeyExW(hive, wideKey->c_str(), 0, access, opened.put()) != ERROR_SUCCESS) return std::nullopt;

  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(opened.get(), wideName->c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  // A stored string need not end in a terminator: read into a buffer with
  // room for one and cut at the first NUL.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(opened.get(), wideName->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                       &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  value.resize(std::min<std::size_t>(value.size(), bytes / sizeof(wchar_t)));
  if (const auto end = value.find(L'\0'); end != std::wstring::npos) value.resize(end);
  return toUtf8(value);
}

bool fileExists(const std::string& path) {
  const auto wide = toWide(path);
  if (!wide) return false;
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

RuntimeLookup systemLookup() {
  RuntimeLookup lookup;
  lookup.env = [](const std::string& name) { return environmentVariable(name); };
  lookup.registry = registryString;
  lookup.fileExists = fileExists;
  if (const auto exe = executablePath()) lookup.exePath = toUtf8(*exe);
  return lookup;
}

long startEnvironment(const std::string& dataFolder,
                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const auto runtime = findRuntime(systemLookup(), dataFolder);
  if (!runtime) return kNoRuntime;
  const auto dll = toWide(runtime->clientDll);
  const auto userData = toWide(runtime->userDataFolder);
  if (!dll || !userData) return kNoRuntime;

  // The library's own dependencies lie beside it, so its folder is searched
  // for them, then System32; never our own folder (a Downloads folder may hold
  // anything), which the "default directories" flag would add back. It stays
  // loaded for the process's life: the environment and everything made from
  // it live in it.
  HMODULE module =
      LoadLibraryExW(dll->c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return kNoRuntime;
  const auto create = reinterpret_cast<CreateEnvironmentExport>(
      reinterpret_cast<void*>(GetProcAddress(module, kCreateEnvironmentExport)));
  if (!create) return kNoRuntime;
  return create(true, runtime->runtimeType, userData->c_str(), nullptr, handler);
}

}  // namespace krn::win32
