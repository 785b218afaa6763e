#pragma once
// Font aliases for the web process: the page's missing families handed
// straight to the fonts they fall back to (see font_stacks.hpp).
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitSettings WebKitSettings;

namespace krn::gtk {

// Writes the fontconfig configuration for the font stacks of `html` to
// `folder`/fontconfig.conf (only when its text changed) and returns its path;
// empty when no family is missing or the file cannot be written. The engine's
// own families for the generic names come from `settings`.
std::string writeFontAliases(const std::string& folder, std::string_view html, WebKitSettings* settings);

// Sets environment variables for as long as it lives, then restores what was
// there: the web process reads its settings from the environment when it
// starts, and programs the launcher starts later must not inherit them. An
// empty value leaves the variable alone; so does `keepExisting` when the
// variable is already set (the user's own choice stands).
class EnvironmentScope {
 public:
  EnvironmentScope() = default;
  ~EnvironmentScope();
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

  void set(const char* name, const std::string& value, bool keepExisting = false);

 private:
  struct Saved {
    std::string name;
    bool had = false;
    std::string previous;
  };
  std::vector<Saved> saved;
};

}  // namespace krn::gtk
