#pragma once
// The panel page, carried in the executable as one constant string made from
// page/index.html at build time (cmake/Embed.cmake).
#include <cstddef>
#include <string_view>

namespace krn {
extern const unsigned char kPageHtml[];
extern const std::size_t kPageHtmlSize;

inline std::string_view pageHtml() {
  return {reinterpret_cast<const char*>(kPageHtml), kPageHtmlSize};
}
}  // namespace krn
