#include "runtime_search.hpp"

#include "paths.hpp"

namespace krn {

namespace {

// The runtime's release channels, most stable first. The Edge browser's own
// client entry is deliberately absent: it cannot host a web view.
struct Channel {
  std::string_view name;
  std::string_view guid;
};
constexpr Channel kChannels[] = {
    {"Stable", "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {"Beta", "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {"Dev", "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {"Canary", "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
};

constexpr std::string_view kClientStateKey = "Software\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr std::string_view kPolicyKey = "Software\\Policies\\Microsoft\\Edge\\WebView2\\";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\x", "C:x", "\x" and "\\server\share" are not relative to the executable.
bool isRelative(std::string_view path) {
  if (!path.empty() && isSeparator(path[0])) return false;
  return !(path.size() >= 2 && path[1] == ':');
}

std::optional<std::string> nonEmpty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::string folderOf(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string fileNameOf(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Whether a policy may name every executable with "*". The user data folder
// may not be set for every program at once: the platform's loader refuses it.
enum class AnyExecutable { Allowed, Refused };

// A setting given to the runtime by policy: the value named after the
// executable, else (where allowed) the one named "*", per machine before per
// user.
std::optional<std::string> policy(const RuntimeLookup& lookup, std::string_view setting, AnyExecutable any) {
  if (!lookup.registry) return std::nullopt;
  const std::string key = std::string(kPolicyKey) + std::string(setting);
  const std::string exeName = fileNameOf(lookup.exePath);
  const std::string anyName = any == AnyExecutable::Allowed ? "*" : "";
  for (RegistryRoot root : {RegistryRoot::Machine, RegistryRoot::User}) {
    for (const std::string& name : {exeName, anyName}) {
      if (name.empty()) continue;
      if (auto value = nonEmpty(lookup.registry(root, key, name))) return value;
    }
  }
  return std::nullopt;
}

std::optional<std::string> envValue(const RuntimeLookup& lookup, std::string_view name) {
  if (!lookup.env) return std::nullopt;
  return nonEmpty(lookup.env(std::string(name)));
}

bool exists(const RuntimeLookup& lookup, const std::string& path) {
  return lookup.fileExists && lookup.fileExists(path);
}

// The installed runtime: per channel, the machine-wide install before the
// user's own. An install counts when its folder value names a folder whose
// client library is really there; a broken one gives way to the next. The
// updater's version value under Clients is not read: the runtime starts
// without it, some installers never wrote it, and one left behind by an
// uninstall names files that are gone.
std::optional<RuntimeChoice> installedRuntime(const RuntimeLookup& lookup) {
  if (!lookup.registry) return std::nullopt;
  for (const Channel& channel : kChannels) {
    for (RegistryRoot root : {RegistryRoot::Machine32, RegistryRoot::User}) {
      const auto folder =
          nonEmpty(lookup.registry(root, std::string(kClientStateKey) + std::string(channel.guid), "EBWebView"));
      if (!folder) continue;
      RuntimeChoice choice;
      choice.clientDll = runtimeClientDll(*folder);
      if (!exists(lookup, choice.clientDll)) continue;
      choice.runtimeType = 0;
      choice.version = runtimeFolderVersion(*folder);
      return choice;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string runtimeClientDll(std::string_view runtimeFolder) {
  return windowsJoin(runtimeFolder, "EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

std::string runtimeFolderVersion(std::string_view runtimeFolder) {
  while (!runtimeFolder.empty() && isSeparator(runtimeFolder.back())) runtimeFolder.remove_suffix(1);
  return fileNameOf(runtimeFolder);
}

std::optional<RuntimeChoice> findRuntime(const RuntimeLookup& lookup, const std::string& dataFolder) {
  std::optional<RuntimeChoice> choice;

  // A fixed-version folder, from the environment before policy, replaces the
  // installed runtime altogether: when its library is missing there is no
  // runtime, as with the platform's own loader.
  auto fixed = envValue(lookup, kBrowserFolderVariable);
  if (!fixed) fixed = policy(lookup, "BrowserExecutableFolder", AnyExecutable::Allowed);
  if (fixed) {
    const std::string folder = isRelative(*fixed) ? windowsJoin(folderOf(lookup.exePath), *fixed) : *fixed;
    RuntimeChoice fixedChoice;
    fixedChoice.clientDll = runtimeClientDll(folder);
    fixedChoice.runtimeType = 1;
    if (!exists(lookup, fixedChoice.clientDll)) return std::nullopt;
    choice = std::move(fixedChoice);
  } else {
    choice = installedRuntime(lookup);
    if (!choice) return std::nullopt;
  }

  auto userData = envValue(lookup, kUserDataVariable);
  if (!userData) userData = policy(lookup, "UserDataFolder", AnyExecutable::Refused);
  choice->userDataFolder = userData ? *userData : dataFolder;
  return choice;
}

}  // namespace krn
