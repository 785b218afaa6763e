#pragma once
// UTF-8 (the core's strings) to UTF-16 (the Win32 edge) and back.
#include <optional>
#include <string>
#include <string_view>

namespace krn::win32 {

// Nothing for text that is not valid UTF-8 or that holds a NUL character, which
// no NUL-terminated Win32 string can carry.
std::optional<std::wstring> toWide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::wstring_view wide);

}  // namespace krn::win32
