#pragma once
// The page's font stacks and the font aliases that spare the engine a search
// for every family a machine lacks. On Linux the Windows families the page
// names first ("Segoe UI", "Cascadia Code", ...) are missing, and the engine
// asks fontconfig for each of them, once per size and weight, before it falls
// back. An alias that hands each missing family straight to the font it falls
// back to anyway keeps every glyph the same and skips the searches.
#include <string>
#include <string_view>
#include <vector>

namespace krn {

// One font stack: the families of a CSS font-family list in order, unquoted,
// ending with a generic family ("sans-serif", "monospace", ...).
using FontStack = std::vector<std::string>;

// The font stacks of the document's style elements: every `font-family`
// declaration and every custom property whose value is a plain comma-separated
// list of families ending with a generic family. Values with functions
// (var(), etc.), shorthands and lists without a generic end are left out.
std::vector<FontStack> fontStacks(std::string_view html);

// True for the CSS generic family keywords.
bool isGenericFamily(std::string_view family);

// A family the engine will not find, and the family of the font it falls back to.
struct FontAlias {
  std::string family;
  std::string fallsBackTo;
};

// A fontconfig configuration: the file `include` (the configuration the
// process would otherwise load) first, then one rule per alias. Format:
//
//   <?xml version="1.0"?>
//   <!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
//   <fontconfig>
//     <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
//     <match target="pattern">
//       <test qual="first" name="family"><string>Segoe UI</string></test>
//       <edit name="family" mode="append_last" binding="strong"><string>DejaVu Sans</string></edit>
//     </match>
//   </fontconfig>
//
// A rule fires only when its family leads the pattern (the family asked for,
// or the one the system's configuration puts before it, as it does for
// system-ui), and runs after the system's own rules, so their aliases (metric-
// compatible stand-ins, say) keep their place before it. The fallback joins
// with a strong binding: the engine accepts a strongly bound family as the
// family it asked for. (A "same" binding on an appended value turns weak.)
std::string fontAliasConfig(const std::string& include, const std::vector<FontAlias>& aliases);

}  // namespace krn
