#include "paths.hpp"

#include <vector>

namespace krn {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Splits "C:\a\b", "\\server\share\x" or "\a" into the part that ".." can never
// remove (the volume and the root separator) and the rest.
std::string_view takeRoot(std::string_view& path, std::string& root) {
  std::size_t used = 0;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // A UNC path: \\server\share stays whole.
    std::size_t pos = 2;
    for (int part = 0; part < 2 && pos <= path.size(); ++part) {
      while (pos < path.size() && !isSeparator(path[pos])) ++pos;
      if (part == 0 && pos < path.size()) ++pos;
    }
    used = pos;
    root.assign(path.substr(0, used));
    for (char& c : root) if (c == '/') c = '\\';
  } else if (path.size() >= 2 && path[1] == ':') {
    used = 2;
    root = std::string(path.substr(0, 2));  // assign() here draws a false GCC 12 warning
  }
  path.remove_prefix(used);
  if (!path.empty() && isSeparator(path[0])) {
    root.push_back('\\');
    while (!path.empty() && isSeparator(path[0])) path.remove_prefix(1);
  }
  return root;
}

}  // namespace

std::string windowsJoin(std::string_view base, std::string_view name) {
  std::string joined;
  if (!base.empty()) joined.append(base);
  if (!name.empty()) {
    // A bare drive ("C:") joins without a separator: "C:Kestrune" is
    // relative to that drive's working folder, as the ordinary join makes it.
    const bool bareDrive = joined.size() == 2 && joined[1] == ':';
    if (!joined.empty() && !bareDrive) joined.push_back('\\');
    joined.append(name);
  }
  if (joined.empty()) return ".";

  std::string_view rest = joined;
  std::string root;
  takeRoot(rest, root);
  const bool rooted = !root.empty() && root.back() == '\\';

  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end);
    while (!rest.empty() && isSeparator(rest[0])) rest.remove_prefix(1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path keeps its leading ".."
      }
      continue;
    }
    parts.push_back(part);
  }

  std::string out = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out.append(parts[i]);
  }
  if (out.empty()) return ".";
  return out;
}

std::string windowsDataFolder(std::string_view localAppData) {
  return windowsJoin(localAppData, kDataFolderName);
}

}  // namespace krn
