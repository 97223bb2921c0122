// UTF-8 <-> Windows-1252: the 0x80-0x9F block, unmappable characters, malformed UTF-8.
#include <platform/core/codepage.h>

#include <gtest/gtest.h>

namespace orv {
namespace {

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

TEST(CodePageTest, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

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

}  // namespace
}  // namespace orv
