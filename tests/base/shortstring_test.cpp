// ShortString<N>: cutting, Windows-1252 conversion, raw bytes with a clamped length byte.
#include <base/shortstring.h>

#include <gtest/gtest.h>

#include <array>

namespace orv {
namespace {

TEST(ShortStringTest, AssignConvertsAndCuts) {
  struct Row {
    std::string in;
    std::string str;  // UTF-8 read back
    std::size_t length;
  };
  const Row rows[] = {
      {"", "", 0},
      {"Wien", "Wien", 4},
      {"M\xC3\xBCnchen", "M\xC3\xBCnchen", 7},       // ü is one character
      {"abcdefghijklmnopq", "abcdefghijklmno", 15},  // cut to 15
      {"\xE2\x82\xAC"
       "100",
       "\xE2\x82\xAC"
       "100",
       4},                                    // € is in Windows-1252
      {"\xE4\xB8\xAD\xE6\x96\x87", "??", 2},  // Chinese is not
      {"ab\xC3", "ab?", 3},                   // malformed UTF-8
      {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
       "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
       "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
       8},
  };
  for (const Row& r : rows) {
    ShortString<15> s(r.in);
    EXPECT_EQ(s.Str(), r.str) << r.in;
    EXPECT_EQ(s.Length(), r.length) << r.in;
  }
  // Cutting counts characters, not UTF-8 bytes: 20 × 'ä' keeps 15.
  std::string many;
  for (int i = 0; i < 20; ++i) many += "\xC3\xA4";
  ShortString<15> s(many);
  EXPECT_EQ(s.Length(), 15u);
  EXPECT_EQ(s.Str().size(), 30u);
}

TEST(ShortStringTest, BytesLayoutAndClampedLoad) {
  ShortString<5> s("Gr\xC3\xBC\xC3\x9F");  // "Grüß"
  const auto& b = s.Bytes();
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[1], 'G');
  EXPECT_EQ(b[3], 0xFC);
  EXPECT_EQ(b[4], 0xDF);
  EXPECT_EQ(b[5], 0);  // padding is zero

  // A damaged record with length byte 200 stays inside its 5 characters.
  const std::array<std::uint8_t, 6> raw = {200, 'a', 'b', 'c', 'd', 'e'};
  const auto t = ShortString<5>::FromBytes(raw.data());
  EXPECT_EQ(t.Length(), 5u);
  EXPECT_EQ(t.Str(), "abcde");
  EXPECT_EQ(t.Bytes()[0], 5);

  // Round trip through raw bytes keeps every Windows-1252 character.
  ShortString<5> u;
  u.LoadBytes(s.Bytes().data());
  EXPECT_EQ(u, s);
  EXPECT_EQ(u.Str(), "Gr\xC3\xBC\xC3\x9F");
}

TEST(ShortStringTest, ClearPadsAndComparisonsIgnorePadding) {
  ShortString<8> a;
  a.Clear(' ');
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(a.Bytes()[8], ' ');
  ShortString<8> b("");
  EXPECT_EQ(a, b);  // padding differs, texts are equal
  ShortString<8> x("abc"), y("abd"), z("ab");
  EXPECT_LT(x, y);
  EXPECT_LT(z, x);
  EXPECT_NE(x, y);
  EXPECT_EQ(x, ShortString<8>("abc"));
}

}  // namespace
}  // namespace orv
