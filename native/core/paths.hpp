#pragma once
#include <string>
#include <string_view>

namespace krn {

// The folder name under the user's local application data.
inline constexpr std::string_view kDataFolderName = "Kestrune";

// An ordinary Windows path join and clean: one backslash between the parts,
// forward slashes read as backslashes, repeated separators collapsed, "."
// elements dropped and ".." removing the element before it. An empty part is
// skipped, so an empty LOCALAPPDATA leaves the relative "Kestrune".
//   windowsJoin("C:\\Users\\a\\AppData\\Local\\", "Kestrune")
//     == "C:\\Users\\a\\AppData\\Local\\Kestrune"
std::string windowsJoin(std::string_view base, std::string_view name);

// The data folder on Windows: LOCALAPPDATA joined with "Kestrune".
std::string windowsDataFolder(std::string_view localAppData);

}  // namespace krn
