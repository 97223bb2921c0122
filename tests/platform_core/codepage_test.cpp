// UTF-8 <-> Windows-1252: the 0x80-0x9F block, unmappable characters, malformed UTF-8.
#include <platform/core/codepage.h>

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

// Each row is converted both ways, so these characters must map one to one between the two
// encodings.
TEST(CodePageTest, ConvertsTheTableBothWays) {
  struct Row {
    std::string utf8;
    std::string cp1252;
  };
  const Row rows[] = {
      {"abc", "abc"},
      {"\xE2\x82\xAC", "\x80"},                      // euro sign
      {"\xC3\xA4\xC3\xB6\xC3\xBC", "\xE4\xF6\xFC"},  // äöü
      {"\xC5\x93", "\x9C"},                          // œ
      {"\xC5\xB8", "\x9F"},                          // Ÿ
      {"\xC2\xA0", "\xA0"},                          // no-break space
      {"\xC3\xBF", "\xFF"},                          // ÿ
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Utf8ToWin1252(r.utf8), r.cp1252) << r.utf8;
    EXPECT_EQ(Win1252ToUtf8(r.cp1252), r.utf8) << r.utf8;
  }
}

// All 256 byte values, including the control bytes and the 0x80-0x9F block, must survive a trip to
// UTF-8 and back unchanged.
TEST(CodePageTest, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

// The expected outputs show the counting rule: a whole valid but unmappable character, or one cut
// short, gives a single question mark, while overlong, surrogate and out-of-range sequences give
// one per byte.
TEST(CodePageTest, UnmappableAndMalformedInputBecomesQuestionMarks) {
  struct Row {
    std::string utf8;
    std::string cp1252;
  };
  const Row rows[] = {
      {"\xE4\xB8\xAD", "?"},          // CJK: valid but not in the code page
      {"x\xF0\x9F\x98\x80y", "x?y"},  // emoji
      {"\xC3", "?"},                  // cut short
      {"\xC3x", "?x"},                // continuation missing
      {"\x80", "?"},                  // stray continuation byte
      {"\xC0\xAF", "??"},             // overlong '/'
      {"\xED\xA0\x80", "???"},        // surrogate
      {"\xF4\x90\x80\x80", "????"},   // above U+10FFFF
      {"\xFF\xFE", "??"},
  };
  for (const Row& r : rows) EXPECT_EQ(Utf8ToWin1252(r.utf8), r.cp1252);
}

// Each row checks all four helpers. In an invalid row, each byte of a bad sequence counts as one
// character, is replaced by one fffd, and counts as one character for Utf8Prefix too.
TEST(CodePageTest, Utf8HelpersCountRepairAndCutByCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string text;
    bool valid;
    std::size_t chars;
    std::string repaired;
    std::string firstTwo;  // Utf8Prefix(text, 2)
  } rows[] = {
      {"", true, 0, "", ""},
      {"abc", true, 3, "abc", "ab"},
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA", true, 4, "\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC5\x81\xC3\xB3"},  // Łódź
      {"\xE6\x9D\xB1\xE4\xBA\xAC", true, 2, "\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC"},  // 東京
      {"\xF0\x9F\x98\x80x", true, 2, "\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80x"},                       // emoji
      {"\xFCx", false, 2, fffd + "x", "\xFCx"},                    // a Windows-1252 byte
      {"\xE6\x9D", false, 2, fffd + fffd, "\xE6\x9D"},             // cut short: two bytes on their own
      {"\xC0\x80", false, 2, fffd + fffd, "\xC0\x80"},             // overlong NUL
      {"\xED\xA0\x80", false, 3, fffd + fffd + fffd, "\xED\xA0"},  // a surrogate
      {"\xF4\x90\x80\x80", false, 4, fffd + fffd + fffd + fffd, "\xF4\x90"},  // above U+10FFFF
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Utf8Valid(r.text), r.valid) << r.text;
    EXPECT_EQ(Utf8CharCount(r.text), r.chars) << r.text;
    EXPECT_EQ(Utf8Sanitize(r.text), r.repaired) << r.text;
    EXPECT_EQ(Utf8Prefix(r.text, 2), r.firstTwo) << r.text;
  }
  // The code points need one, two, three and four bytes; the surrogate and the value past the last
  // code point each append one fffd.
  std::string out;
  for (const char32_t cp : {char32_t{0x41}, char32_t{0x142}, char32_t{0x6771}, char32_t{0x1F600},
                            char32_t{0xD800}, char32_t{0x110000}})
    AppendUtf8(out, cp);
  EXPECT_EQ(out, "A\xC5\x82\xE6\x9D\xB1\xF0\x9F\x98\x80" + fffd + fffd);
}

}  // namespace
}  // namespace orv
