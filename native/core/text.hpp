#pragma once
// Small text helpers over UTF-8: decoding one character, Unicode white space,
// trimming and the case folding that the console pattern compares under.
#include <cstddef>
#include <string>
#include <string_view>

namespace krn {

// One decoded character and the number of bytes it took (1 to 4).
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;
};

// The replacement character, which a byte that starts no valid UTF-8 sequence
// decodes to (taking that one byte).
inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character that starts at text[pos] (pos < text.size()). Overlong
// forms, surrogates, values above U+10FFFF and cut-off sequences are invalid:
// they decode to U+FFFD with a length of 1, so that every byte is consumed and
// decoding always moves on.
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);

// The decoder's view of the character that ends at text[end - 1] (end > 0):
// its code and length. Used to trim from the back.
Utf8Char decodeUtf8Before(std::string_view text, std::size_t end);

// Unicode's White_Space property: tab, LF, VT, FF, CR, space, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool isUnicodeSpace(char32_t c);

// The text without the Unicode white space at either end. Bytes that are not
// valid UTF-8 are not white space and stay.
//   trimSpace("\u00A0 ipconfig /all\r\n") == "ipconfig /all"
std::string_view trimSpace(std::string_view text);

// Whether the text holds any Unicode white-space character.
bool containsSpace(std::string_view text);

// The text with A-Z in lower case and every other byte unchanged, for names
// that compare without regard to ASCII case (schemes, hosts, XML's "xml").
std::string asciiLower(std::string_view text);

// Unicode simple case folding for every character whose folded form is ASCII:
// A-Z fold to a-z, U+017F (long s) to 's' and U+212A (Kelvin sign) to 'k'. No
// other character folds into ASCII, so for text compared against ASCII (the
// console pattern is ASCII) this is exact; other characters come back as they
// are.
char32_t foldToAscii(char32_t c);

}  // namespace krn
