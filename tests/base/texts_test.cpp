// Number and angle texts: Hex, ScanHex, StringIx, DegreeToStr, Round125, BRandom, file names.
#include <base/angletext.h>
#include <base/filenames.h>
#include <base/numbers.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orv {
namespace {

// Hex writes upper-case digits, zero-padded to the digit count. The count is only a minimum
// (0x1234 with 2 gives four digits) and is capped at 16, so 20 still yields 16 characters. A count
// of 0 still writes "0".
TEST(HexTest, HexTable) {
  struct Row {
    std::uint64_t v;
    int digits;
    const char* text;
  };
  const Row rows[] = {
      {0x008000, 8, "00008000"},
      {255, 2, "FF"},
      {0x1234, 2, "1234"},
      {0, 1, "0"},
      {0, 0, "0"},
      {0xFFFFFFFFu, 8, "FFFFFFFF"},
      {0xABCDEF, 20, "0000000000ABCDEF"},
  };
  for (const Row& r : rows) EXPECT_EQ(Hex(r.v, r.digits), r.text);
  EXPECT_EQ(Hex(static_cast<std::uint32_t>(-1), 8), "FFFFFFFF");
}

TEST(HexTest, ScanHexTable) {
  struct Row {
    const char* text;
    int pos;
    std::uint32_t value;
    int posAfter;
  };
  // Positions count from 1. Leading blanks are skipped, a "$", "#" or "0x" prefix is accepted, and
  // digits of either case are read. pos is left on the first character after the digits: "  1a2B
  // zz" from 1 reads 3..6 and ends at 7, the blank. Nine digits keep only the low 32 bits.
  const Row rows[] = {
      {"FF", 1, 255, 3},
      {"  1a2B zz", 1, 0x1A2B, 7},
      {"00008000", 1, 0x8000, 9},
      {"ffFFffFF", 1, 0xFFFFFFFF, 9},
      {"$ff", 1, 255, 4},
      {"#0000FF", 1, 255, 8},
      {"0x10", 1, 16, 5},
      {"0xg", 1, 0, 2},  // the "0" is a digit; "x" ends it
      {"abc", 2, 0xBC, 4},
      {"abc", 0, 0xABC, 4},              // positions below 1 count as 1
      {"123456789", 1, 0x23456789, 10},  // low 32 bits
      {"", 1, 0, 1},                     // no digit: 0, position unchanged
      {"xyz", 1, 0, 1},
      {"   ", 1, 0, 1},
      {"ab", 100, 0, 100},  // beyond the text
  };
  for (const Row& r : rows) {
    int pos = r.pos;
    EXPECT_EQ(ScanHex(r.text, pos), r.value) << r.text;
    EXPECT_EQ(pos, r.posAfter) << r.text;
  }
  // A written colour reads back.
  int pos = 1;
  // Writing with Hex and scanning back gives the same value, a check that the two functions agree.
  EXPECT_EQ(ScanHex(Hex(0x00C0FFEE, 8), pos), 0x00C0FFEEu);
}

// StringIx returns the 1-based position of an exact match among entries 0..high, or 0 when absent.
// A high past the last index is limited to it, and a negative high matches nothing.
TEST(StringIxTest, PositionFromOneZeroWhenAbsent) {
  const std::array<std::string_view, 3> sv = {"a", "bb", "c"};
  EXPECT_EQ(StringIx("bb", sv, 2), 2);
  EXPECT_EQ(StringIx("a", sv, 2), 1);
  EXPECT_EQ(StringIx("BB", sv, 2), 0);  // exact comparison
  EXPECT_EQ(StringIx("d", sv, 2), 0);
  EXPECT_EQ(StringIx("c", sv, 1), 0);   // beyond high
  EXPECT_EQ(StringIx("c", sv, 99), 3);  // high limited to the list
  EXPECT_EQ(StringIx("a", sv, -1), 0);
  const std::vector<std::string> s = {"x", "", "y"};
  // An empty string matches an empty entry in the std::string form.
  EXPECT_EQ(StringIx("", s, 2), 2);
  const std::array<const char*, 3> cs = {"p", nullptr, "q"};
  EXPECT_EQ(StringIx("q", cs, 2), 3);
  EXPECT_EQ(StringIx("", cs, 2), 0);  // a null entry never matches
}

TEST(DegreeToStrTest, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double v;
    TDegreeFormat f;
    int dec;
    const char* text;
  };
  // Worked case: 47.123456 gives 0.123456 * 60 = 7.40736 minutes, and 0.40736 * 60 = 24.44
  // seconds, printed as 07' and 24.4". Rounding at the last shown decimal carries into minutes and
  // degrees. A negative value whose degrees are 0 keeps its sign, but one that rounds to zero does
  // not.
  const Row rows[] = {
      {12.5, dfDecDeg, 2, "12.50\xC2\xB0"},
      {12, dfDecDeg, 0, "12\xC2\xB0"},
      {12.5, dfDegMin, 1,
       "12\xC2\xB0"
       "30.0'"},
      {12.5, dfDegMinSec, 0,
       "12\xC2\xB0"
       "30'00\""},
      {47.123456, dfDegMinSec, 1,
       "47\xC2\xB0"
       "07'24.4\""},
      {12.99999, dfDegMin, 0,
       "13\xC2\xB0"
       "00'"},  // carry into the degrees
      {59.999999, dfDegMinSec, 2,
       "60\xC2\xB0"
       "00'00.00\""},
      {-0.5, dfDegMin, 0,
       "-0\xC2\xB0"
       "30'"},
      {-1e-7, dfDecDeg, 2, "0.00\xC2\xB0"},  // rounds to zero: no sign
      {180, dfDegMinSec, 0,
       "180\xC2\xB0"
       "00'00\""},
      {1.25, dfDecDeg, 1, "1.2\xC2\xB0"},          // halves to even
      {0.1, dfDecDeg, 20, "0.100000000\xC2\xB0"},  // decimals limited to 9
      {nan, dfDegMin, 2, "NaN"},
      {inf, dfDecDeg, 2, "Inf"},
      {-inf, dfDegMinSec, 2, "-Inf"},
  };
  for (const Row& r : rows) EXPECT_EQ(DegreeToStr(r.v, r.f, r.dec), r.text) << r.v;
  // Huge values do not overflow the integer split.
  EXPECT_EQ(DegreeToStr(1e300, dfDegMinSec, 9).substr(0, 3), "100");
}

TEST(Round125Test, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double v, r;
  };
  // Values are rounded to 1, 2 or 5 times a power of ten. Below 1.5 gives 1, below 3.5 gives 2,
  // below 7.5 gives 5, and from 7.5 up gives 10. So 0.3 becomes 0.2 and 0.07 becomes 0.05. The
  // sign is kept (-3.6 to -5), and the smallest subnormal still rounds to 5e-324.
  const Row rows[] = {
      {0.3, 0.2},     {1, 1},     {1.49, 1}, {1.5, 2},         {3.49, 2},          {3.5, 5},
      {7.49, 5},      {7.5, 10},  {8, 10},   {1000, 1000},     {1234, 1000},       {0.07, 0.05},
      {0.001, 0.001}, {-3.6, -5}, {0, 0},    {1e-300, 1e-300}, {4.9e-324, 5e-324},
  };
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(Round125(r.v), r.r) << r.v;
  EXPECT_TRUE(std::isnan(Round125(nan)));
  EXPECT_EQ(Round125(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(BRandomTest, EdgesAreCertainAndHalfIsAboutHalf) {
  // A probability of 1 or more is true on every one of the 1000 tries. A probability of 0, below 0
  // or NaN is false on every try.
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(BRandom(1));
    EXPECT_TRUE(BRandom(1.5));
    EXPECT_FALSE(BRandom(0));
    EXPECT_FALSE(BRandom(-1));
    EXPECT_FALSE(BRandom(std::numeric_limits<double>::quiet_NaN()));
  }
  int hits = 0;
  for (int i = 0; i < 20000; ++i) hits += BRandom(0.25);
  EXPECT_NEAR(hits / 20000.0, 0.25, 0.03);  // 9 standard deviations
}

TEST(FileNamesTest, Table) {
  struct Row {
    const char* name;
    const char* noPath;
    const char* noExt;
    const char* ext;
    const char* dir;
  };
  // Both '/' and '\\' separate folders. The extension starts at the last '.' after the last
  // separator, so "dir.d/file" has none. A leading dot, as in ".profile", is not an extension,
  // while "a." has "." as its extension. The folder part keeps its trailing separator.
  const Row rows[] = {
      {"/maps/alps.jpg", "alps.jpg", "/maps/alps", ".jpg", "/maps/"},
      {"C:\\maps\\Alps.JPG", "Alps.JPG", "C:\\maps\\Alps", ".JPG", "C:\\maps\\"},
      {"x.tar.gz", "x.tar.gz", "x.tar", ".gz", ""},
      {"dir.d/file", "file", "dir.d/file", "", "dir.d/"},
      {".profile", ".profile", ".profile", "", ""},
      {"a/.profile", ".profile", "a/.profile", "", "a/"},
      {"a.", "a.", "a", ".", ""},
      {"dir/", "", "dir/", "", "dir/"},
      {"", "", "", "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(StripPath(r.name), r.noPath) << r.name;
    EXPECT_EQ(ExtractFileName(r.name), r.noPath) << r.name;
    EXPECT_EQ(StripExtension(r.name), r.noExt) << r.name;
    EXPECT_EQ(ExtractFileExt(r.name), r.ext) << r.name;
    EXPECT_EQ(ExtractFilePath(r.name), r.dir) << r.name;
  }
}

TEST(FileNamesTest, ReduceToShortFileNameCharacters) {
  struct Row {
    const char* in;
    const char* out;
  };
  // Letters, digits, '.' and the punctuation in the second row are kept. Blanks, separators, ':',
  // '*', '?', quotes, '<', '>', '|' and bytes above 127 are dropped, and a result made only of
  // dots becomes empty.
  const Row rows[] = {
      {"Alps map: 1/2 \xC3\xBC*?.jpg", "Alpsmap12.jpg"},
      {"a!#$%&'()-@^_`{}~b", "a!#$%&'()-@^_`{}~b"},
      {"..", ""},
      {"../..", ""},
      {"../../etc/passwd", "....etcpasswd"},  // no separator survives
      {"C:\\x\"<>|.txt", "Cx.txt"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(ReduceStringToFN83CompliantChars(r.in), r.out) << r.in;
}

}  // namespace
}  // namespace orv
