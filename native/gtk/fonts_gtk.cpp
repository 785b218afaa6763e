#include "fonts_gtk.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <sstream>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <webkit2/webkit2.h>

#include "font_stacks.hpp"
#include "text.hpp"

namespace krn::gtk {

namespace {

std::string firstFamily(FcPattern* p) {
  FcChar8* s = nullptr;
  return FcPatternGetString(p, FC_FAMILY, 0, &s) == FcResultMatch ? reinterpret_cast<const char*>(s) : "";
}

// A family configured and matched as the engine does it.
struct Lookup {
  std::string configured;  // the first family after configuration
  std::string matched;     // the family of the font fontconfig matches
  bool found = false;      // whether the engine takes that font
};

bool sameFamily(std::string_view a, std::string_view b) { return !a.empty() && asciiLower(a) == asciiLower(b); }

FcPattern* configuredPattern(FcConfig* config, const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// Whether the configuration binds `alias` strongly to `family` (a metric-
// compatible stand-in, say): weak bindings are only fallbacks.
bool stronglyAliased(FcConfig* config, const std::string& family, const std::string& alias) {
  FcPattern* pattern = configuredPattern(config, family);
  bool strong = false;
  FcPatternIter it;
  if (FcPatternFindIter(pattern, &it, FC_FAMILY)) {
    for (int i = 0, n = FcPatternIterValueCount(pattern, &it); i < n && !strong; ++i) {
      FcValue v;
      FcValueBinding binding;
      strong = FcPatternIterGetValue(pattern, &it, i, &v, &binding) == FcResultMatch && v.type == FcTypeString &&
               binding != FcValueBindingWeak && sameFamily(reinterpret_cast<const char*>(v.u.s), alias);
    }
  }
  FcPatternDestroy(pattern);
  return strong;
}

// The engine asks fontconfig for each family of a stack in turn and takes the
// match only when it is the family asked for after configuration, when it
// asked for one of the common generic names, or when the configuration binds
// the match strongly to what it asked for. Anything else is a miss: it moves
// on to the next family.
Lookup lookUp(FcConfig* config, const std::string& family) {
  Lookup l;
  FcPattern* pattern = configuredPattern(config, family);
  l.configured = firstFamily(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    l.matched = firstFamily(match);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  static constexpr std::string_view kCommon[] = {"sans", "sans-serif", "serif", "monospace", "fantasy", "cursive"};
  bool common = false;
  for (auto c : kCommon) common = common || sameFamily(family, c);
  l.found = !l.matched.empty() && (sameFamily(l.configured, l.matched) || common ||
                                   stronglyAliased(config, l.configured, l.matched));
  return l;
}

// The name the engine hands to fontconfig for a generic family: its own
// setting for the five it has settings for; nothing for the others.
std::optional<std::string> settingFor(WebKitSettings* settings, const std::string& generic) {
  const std::string g = asciiLower(generic);
  const gchar* name = g == "sans-serif" ? webkit_settings_get_sans_serif_font_family(settings)
                      : g == "monospace" ? webkit_settings_get_monospace_font_family(settings)
                      : g == "serif"     ? webkit_settings_get_serif_font_family(settings)
                      : g == "cursive"   ? webkit_settings_get_cursive_font_family(settings)
                      : g == "fantasy"   ? webkit_settings_get_fantasy_font_family(settings)
                                         : nullptr;
  if (!name || !*name) return std::nullopt;
  return std::string(name);
}

// Walks one stack as the engine does: the families before the first one it
// finds are misses. Each miss gets an alias to the font that one gives, keyed
// on the family its lookup starts with after configuration (the family itself,
// unless the system's configuration puts others before it).
void aliasesFor(FcConfig* config, WebKitSettings* settings, const FontStack& stack, std::vector<FontAlias>& out) {
  std::vector<std::string> missing;
  for (const auto& family : stack) {
    const auto setting = settingFor(settings, family);
    const Lookup l = lookUp(config, setting ? *setting : family);
    if (l.found) {
      for (auto& m : missing) out.push_back({std::move(m), l.matched});
      return;
    }
    if (setting || l.configured.empty()) return;  // the engine's own default takes over: leave it be
    missing.push_back(l.configured);
  }
}

}  // namespace

std::string writeFontAliases(const std::string& folder, std::string_view html, WebKitSettings* settings) {
  if (!FcInit()) return {};
  FcConfig* config = FcConfigGetCurrent();
  std::vector<FontAlias> aliases;
  for (const auto& stack : fontStacks(html)) aliasesFor(config, settings, stack, aliases);
  if (aliases.empty()) return {};
  // The configuration the web process would load without us, included first.
  FcChar8* base = FcConfigFilename(nullptr);
  const std::string include = base ? reinterpret_cast<const char*>(base) : "";
  if (base) FcStrFree(base);
  const std::string text = fontAliasConfig(include, aliases);

  const std::string path = folder + "/fontconfig.conf";
  std::ifstream in(path, std::ios::binary);
  std::stringstream old;
  old << in.rdbuf();
  if (old.str() == text) return path;
  const std::string temp = path + ".new";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f.flush()) return {};
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) return {};
  return path;
}

void EnvironmentScope::set(const char* name, const std::string& value, bool keepExisting) {
  if (value.empty()) return;
  const char* old = std::getenv(name);
  if (old && keepExisting) return;
  Saved s{name, old != nullptr, old ? old : ""};
  if (setenv(name, value.c_str(), 1) == 0) saved.push_back(std::move(s));
}

EnvironmentScope::~EnvironmentScope() {
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    if (it->had) setenv(it->name.c_str(), it->previous.c_str(), 1);
    else unsetenv(it->name.c_str());
  }
}

}  // namespace krn::gtk
