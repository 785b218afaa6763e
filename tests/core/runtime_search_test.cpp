#include "runtime_search.hpp"

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

using krn::RegistryRoot;

constexpr RegistryRoot M32 = RegistryRoot::Machine32;
constexpr RegistryRoot M64 = RegistryRoot::Machine;
constexpr RegistryRoot U = RegistryRoot::User;

const std::string kStable = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string kBeta = "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
const std::string kEdgeBrowser = "{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}";
const std::string kClients = "Software\\Microsoft\\EdgeUpdate\\Clients\\";
const std::string kState = "Software\\Microsoft\\EdgeUpdate\\ClientState\\";
const std::string kPolicy = "Software\\Policies\\Microsoft\\Edge\\WebView2\\";
const std::string kDll = "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

const std::string kMachineFolder = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
const std::string kUserFolder = "C:\\Users\\ann\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\121.0.2277.4";
const std::string kExe = "C:\\Apps\\Kestrune\\Kestrune.exe";
const std::string kData = "C:\\Users\\ann\\AppData\\Local\\Kestrune";

struct Value {
  RegistryRoot root;
  std::string key;
  std::string name;
  std::string data;
};

// An install of `guid` in `root`: the updater's version value (none when
// empty) and the folder value.
std::vector<Value> install(RegistryRoot root, const std::string& guid, const std::string& pv,
                           const std::string& folder) {
  std::vector<Value> values = {{root, kState + guid, "EBWebView", folder}};
  if (!pv.empty()) values.push_back({root, kClients + guid, "pv", pv});
  return values;
}

struct Case {
  const char* what;
  std::vector<std::vector<Value>> registry;
  std::map<std::string, std::string> env;
  std::set<std::string> files;
  // Expected: an empty dll means no runtime.
  std::string dll;
  int type = 0;
  std::string version;
  std::string userData = kData;
};

TEST(RuntimeSearch, OverridesRegistryAndOrder) {
  const std::string machineDll = kMachineFolder + kDll;
  const std::string userDll = kUserFolder + kDll;
  const Case cases[] = {
      {"nothing installed", {}, {}, {}, ""},
      {"stable per machine", {install(M32, kStable, "120.0.2210.91", kMachineFolder)}, {}, {machineDll},
       machineDll, 0, "120.0.2210.91"},
      {"a trailing separator on the folder value",
       {install(M32, kStable, "120.0.2210.91", kMachineFolder + "\\")}, {}, {machineDll},
       machineDll, 0, "120.0.2210.91"},
      // The updater's version value is never the test: the folder and its library are.
      {"no Clients key: the folder value counts", {install(M32, kStable, "", kMachineFolder)}, {}, {machineDll},
       machineDll, 0, "120.0.2210.91"},
      {"a version of 0.0.0.0 does not hide a working install", {install(M32, kStable, "0.0.0.0", kMachineFolder)},
       {}, {machineDll}, machineDll, 0, "120.0.2210.91"},
      {"a version without a folder", {{{M32, kClients + kStable, "pv", "120.0.2210.91"}}}, {}, {machineDll}, ""},
      {"a version left by an uninstall, its library gone",
       {install(M32, kStable, "120.0.2210.91", kMachineFolder)}, {}, {}, ""},
      {"a folder without its library, no version", {install(U, kStable, "", kUserFolder)}, {}, {}, ""},
      {"an empty folder value", {install(M32, kStable, "120.0.2210.91", "")}, {}, {kDll, "EBWebView\\x64\\EmbeddedBrowserWebView.dll"}, ""},
      {"the machine's 64-bit view is not read", {install(M64, kStable, "120.0.2210.91", kMachineFolder)}, {},
       {machineDll}, ""},
      {"the Edge browser itself never serves", {install(M32, kEdgeBrowser, "120.0.2210.91", kMachineFolder)},
       {}, {machineDll}, ""},
      {"per machine before per user",
       {install(U, kStable, "121.0.2277.4", kUserFolder), install(M32, kStable, "120.0.2210.91", kMachineFolder)},
       {}, {machineDll, userDll}, machineDll, 0, "120.0.2210.91"},
      {"per user when the machine's install is broken",
       {install(M32, kStable, "120.0.2210.91", kMachineFolder), install(U, kStable, "121.0.2277.4", kUserFolder)},
       {}, {userDll}, userDll, 0, "121.0.2277.4"},
      {"per user when the machine's has only a stale version",
       {{{M32, kClients + kStable, "pv", "120.0.2210.91"}}, install(U, kStable, "", kUserFolder)},
       {}, {machineDll, userDll}, userDll, 0, "121.0.2277.4"},
      {"stable per user before a preview per machine",
       {install(M32, kBeta, "120.0.2210.91", kMachineFolder), install(U, kStable, "121.0.2277.4", kUserFolder)},
       {}, {machineDll, userDll}, userDll, 0, "121.0.2277.4"},
      {"a preview channel alone serves", {install(M32, kBeta, "120.0.2210.91", kMachineFolder)}, {},
       {machineDll}, machineDll, 0, "120.0.2210.91"},
      {"the environment's fixed folder wins over the installed runtime",
       {install(M32, kStable, "120.0.2210.91", kMachineFolder)},
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "D:\\Fixed\\130.0.1.2"}},
       {machineDll, "D:\\Fixed\\130.0.1.2" + kDll}, "D:\\Fixed\\130.0.1.2" + kDll, 1, ""},
      {"a relative fixed folder is relative to the executable", {},
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "runtime\\.\\fixed"}},
       {"C:\\Apps\\Kestrune\\runtime\\fixed" + kDll}, "C:\\Apps\\Kestrune\\runtime\\fixed" + kDll, 1, ""},
      {"a relative fixed folder may climb", {}, {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "..\\rt"}},
       {"C:\\Apps\\rt" + kDll}, "C:\\Apps\\rt" + kDll, 1, ""},
      {"a fixed folder without its library means no runtime, not a fallback",
       {install(M32, kStable, "120.0.2210.91", kMachineFolder)},
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "D:\\Fixed"}}, {machineDll}, ""},
      {"an empty variable is no override", {install(M32, kStable, "120.0.2210.91", kMachineFolder)},
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", ""}, {"WEBVIEW2_USER_DATA_FOLDER", ""}}, {machineDll},
       machineDll, 0, "120.0.2210.91"},
      {"policy for this executable", {{{M64, kPolicy + "BrowserExecutableFolder", "Kestrune.exe", "D:\\P"},
                                       {M64, kPolicy + "BrowserExecutableFolder", "*", "D:\\Any"}}},
       {}, {"D:\\P" + kDll, "D:\\Any" + kDll}, "D:\\P" + kDll, 1, ""},
      {"policy for every executable, per user", {{{U, kPolicy + "BrowserExecutableFolder", "*", "D:\\Any"}}},
       {}, {"D:\\Any" + kDll}, "D:\\Any" + kDll, 1, ""},
      {"policy per machine before per user", {{{U, kPolicy + "BrowserExecutableFolder", "Kestrune.exe", "D:\\U"},
                                               {M64, kPolicy + "BrowserExecutableFolder", "*", "D:\\M"}}},
       {}, {"D:\\U" + kDll, "D:\\M" + kDll}, "D:\\M" + kDll, 1, ""},
      {"the environment before policy", {{{M64, kPolicy + "BrowserExecutableFolder", "*", "D:\\P"}}},
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "D:\\E"}}, {"D:\\P" + kDll, "D:\\E" + kDll}, "D:\\E" + kDll, 1,
       ""},
      {"the user data folder from the environment",
       {install(M32, kStable, "120.0.2210.91", kMachineFolder),
        {{M64, kPolicy + "UserDataFolder", "*", "D:\\PolicyData"}}},
       {{"WEBVIEW2_USER_DATA_FOLDER", "D:\\Data"}}, {machineDll}, machineDll, 0, "120.0.2210.91", "D:\\Data"},
      {"the user data folder from policy",
       {install(M32, kStable, "120.0.2210.91", kMachineFolder),
        {{U, kPolicy + "UserDataFolder", "Kestrune.exe", "D:\\PolicyData"}}},
       {}, {machineDll}, machineDll, 0, "120.0.2210.91", "D:\\PolicyData"},
      // "*" names every executable for the other settings, never for the data folder.
      {"a user data folder policy for every executable is ignored",
       {install(M32, kStable, "120.0.2210.91", kMachineFolder),
        {{M64, kPolicy + "UserDataFolder", "*", "D:\\Any"}, {U, kPolicy + "UserDataFolder", "*", "D:\\AnyU"}}},
       {}, {machineDll}, machineDll, 0, "120.0.2210.91", kData},
      {"this executable's user data folder per user over one for every executable per machine",
       {install(M32, kStable, "120.0.2210.91", kMachineFolder),
        {{M64, kPolicy + "UserDataFolder", "*", "D:\\Any"},
         {U, kPolicy + "UserDataFolder", "Kestrune.exe", "D:\\Mine"}}},
       {}, {machineDll}, machineDll, 0, "120.0.2210.91", "D:\\Mine"},
  };

  for (const Case& c : cases) {
    std::map<std::tuple<RegistryRoot, std::string, std::string>, std::string> values;
    for (const auto& group : c.registry)
      for (const Value& v : group) values[{v.root, v.key, v.name}] = v.data;

    krn::RuntimeLookup lookup;
    lookup.exePath = kExe;
    lookup.env = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    lookup.registry = [&](RegistryRoot root, const std::string& key,
                          const std::string& name) -> std::optional<std::string> {
      auto it = values.find({root, key, name});
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
    lookup.fileExists = [&](const std::string& path) { return c.files.count(path) > 0; };

    const auto found = krn::findRuntime(lookup, kData);
    if (c.dll.empty()) {
      EXPECT_FALSE(found) << c.what << ": found " << found->clientDll;
      continue;
    }
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->clientDll, c.dll) << c.what;
    EXPECT_EQ(found->runtimeType, c.type) << c.what;
    EXPECT_EQ(found->version, c.version) << c.what;
    EXPECT_EQ(found->userDataFolder, c.userData) << c.what;
  }
}

}  // namespace
