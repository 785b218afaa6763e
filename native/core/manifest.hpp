#pragma once
// The update manifest: a small XML document on the maker's site that names the
// latest version, its download page and a note on the release.
#include <optional>
#include <string>
#include <string_view>

namespace krn {

// The manifest as read: the character data of the root's children `version`,
// `url` and `about`, untrimmed; empty when the element is missing.
struct appInfo {
  std::string Version;
  std::string URL;
  std::string About;
};

// Reads a manifest; nothing when it is not one (see manifest.cpp for the format).
std::optional<appInfo> readManifest(std::string_view document);

}  // namespace krn
