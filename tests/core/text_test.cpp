#include "text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, DecodeUtf8TakesValidFormsAndReplacesEveryInvalidByteAlone) {
  struct Case {
    std::string text;
    char32_t code;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC2\xA0", 0xA0, 2},
      {"\xC5\xBF", 0x17F, 2},
      {"\xE2\x84\xAA", 0x212A, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\x80", 0xFFFD, 1},              // a lone continuation byte
      {"\xC0\xA0", 0xFFFD, 1},          // overlong space
      {"\xE0\x80\x80", 0xFFFD, 1},      // overlong NUL
      {"\xED\xA0\x80", 0xFFFD, 1},      // a surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xE2\x84", 0xFFFD, 1},          // cut off
      {"\xE2" "a", 0xFFFD, 1},          // a lead byte without its continuation
      {"\xFF", 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    const krn::Utf8Char got = krn::decodeUtf8(c.text, 0);
    EXPECT_EQ(got.code, c.code) << testing::PrintToString(c.text);
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.text);
  }
}

TEST(Text, TrimSpaceRemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  ipconfig /all  ", "ipconfig /all"},
      {"\t\n\v\f\r ipconfig\r\n\v", "ipconfig"},
      // U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A" "x"
       "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
       "x"},
      {"a \xC2\xA0 b", "a \xC2\xA0 b"},                       // inner space stays
      {"\xE2\x80\x8B" "x\xE2\x80\x8B", "\xE2\x80\x8B" "x\xE2\x80\x8B"},  // U+200B is no white space
      {"\xE1\xA0\x8E" "x", "\xE1\xA0\x8E" "x"},               // nor is U+180E
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                     // nor the BOM
      {"   ", ""},
      {"\xC2\xA0\xE3\x80\x80", ""},
      {"", ""},
      {" \x80 ", "\x80"},                                     // invalid bytes are kept
      {"x\xA0", "x\xA0"},                                     // a bare 0xA0 byte is not U+00A0
      {"x\xC2", "x\xC2"},
      {"\xE2\x80\x80\xA0", "\xA0"},                          // U+2000, then a stray byte
      {"\xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(krn::trimSpace(c.in), c.out) << testing::PrintToString(c.in);
  }
}

TEST(Text, FoldToAsciiFoldsExactlyTheCharactersWhoseFoldIsAscii) {
  EXPECT_EQ(krn::foldToAscii(U'A'), U'a');
  EXPECT_EQ(krn::foldToAscii(U'Z'), U'z');
  EXPECT_EQ(krn::foldToAscii(U'z'), U'z');
  EXPECT_EQ(krn::foldToAscii(0x017F), U's');  // long s
  EXPECT_EQ(krn::foldToAscii(0x212A), U'k');  // Kelvin sign
  // Not under simple folding: the dotted capital I folds to i only in full or
  // Turkic folding, the dotless i and the Angstrom sign not into ASCII at all.
  EXPECT_EQ(krn::foldToAscii(0x0130), 0x0130u);
  EXPECT_EQ(krn::foldToAscii(0x0131), 0x0131u);
  EXPECT_EQ(krn::foldToAscii(0x212B), 0x212Bu);
  EXPECT_EQ(krn::foldToAscii(U'@'), U'@');
  EXPECT_EQ(krn::foldToAscii(U'['), U'[');
}

}  // namespace
