#pragma once
// Font aliases for the web process: the page's missing families handed
// straight to the fonts they fall back to (see font_stacks.hpp).
#include <string>
#include <string_view>

typedef struct _WebKitSettings WebKitSettings;

namespace krn::gtk {

// Writes the fontconfig configuration for the font stacks of `html` to
// `folder`/fontconfig.conf (only when its text changed) and returns its path;
// empty when no family is missing or the file cannot be written. The engine's
// own families for the generic names come from `settings`.
std::string writeFontAliases(const std::string& folder, std::string_view html, WebKitSettings* settings);

// Sets FONTCONFIG_FILE to a path for as long as it lives (nothing for an
// empty path), then restores what was there: the web process reads the
// variable when it starts, and programs the launcher starts later must not.
class FontConfigFileScope {
 public:
  explicit FontConfigFileScope(const std::string& path);
  ~FontConfigFileScope();
  FontConfigFileScope(const FontConfigFileScope&) = delete;
  FontConfigFileScope& operator=(const FontConfigFileScope&) = delete;

 private:
  bool set = false;
  bool had = false;
  std::string previous;
};

}  // namespace krn::gtk
