// Tests of the XML text helpers: formats, search, trimming, attributes, stream lines and the scanners.
#include <base/tagreader.h>
#include <geomap/calib/xmltext_p.h>
#include <platform/core/streams.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace orv {
namespace {

TEST(XmlText, FormatFixedTable) {
  struct Row {
    double value;
    int width, decimals;
    const char* expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {0.0, 1, 5, "0.00000"},
      {1234.5, 1, 3, "1234.500"},
      {-12.5, 1, 5, "-12.50000"},
      {-3.5, -8, 2, "-0003.50"},
      {3.5, 8, 2, "    3.50"},
      {3.5, -8, 2, "00003.50"},
      {0.125, 1, 2, "0.12"},  // exact binary half: to even
      {227.7399999, 1, 3, "227.740"},
      {std::nan(""), 1, 5, "0.00000"},  // a non-finite value must still read back
      {inf, 1, 3, "0.000"},
      {-inf, 1, 0, "0"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FormatFixed(r.value, r.width, r.decimals), r.expected)
        << r.value << " " << r.width << " " << r.decimals;
}

TEST(XmlText, FormatFixedIgnoresLocaleAndScientificExponentRule) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // A locale whose decimal separator is a comma (scripts/install-deps.sh generates it).
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
  EXPECT_EQ(FormatFixed(1.5, 1, 2), "1.50");
  std::setlocale(LC_NUMERIC, saved.c_str());
  const std::string sci = FormatFixed(1.5e12, 10, -2);
  EXPECT_NE(sci.find("E+12"), std::string::npos) << sci;
  EXPECT_EQ(sci.size(), 10u);  // the four-digit exponent form in 12 characters, less two digits
  const std::string big = FormatFixed(1.5e123, 10, -2);
  EXPECT_EQ(big.find_first_not_of('*'), std::string::npos) << big;
}

// Scientific notation: the field of |width| + 2 characters holds a four-digit exponent, whose
// first two digits are then removed, so |width| characters remain (asterisks included).
TEST(XmlText, FormatFixedScientificTable) {
  struct Row {
    double value;
    int width;
    const char* expected;
  };
  const Row rows[] = {
      {1.5e12, 10, " 1.500E+12"},
      {-1.5e12, 10, "-1.500E+12"},
      {1.5e-12, 10, " 1.500E-12"},
      {0.0, 10, " 0.000E+00"},
      {std::nan(""), 10, " 0.000E+00"},
      {123456.0, 12, " 1.23456E+05"},
      {9.9994e99, 10, " 9.999E+99"},
      {1.5e12, 1, " 1.5E+12"},  // the shortest mantissa widens a narrow field
      {-2.5e5, -12, "-2.50000E+05"},
      {1.5e12, -12, "01.50000E+12"},  // zero fill takes the blank of the sign position
      {1e300, 12, "************"},
      {1.5e123, 10, "**********"},
      {9.9996e99, 10, "**********"},  // rounds up to a three-digit exponent
      {1e-100, 10, "**********"},
  };
  for (const Row& r : rows) {
    const std::string got = FormatFixed(r.value, r.width, -2);
    EXPECT_EQ(got, r.expected) << r.value << " " << r.width;
    if (r.width >= 8) {
      EXPECT_EQ(got.size(), static_cast<std::size_t>(r.width)) << r.value;
    }
  }
}

TEST(XmlText, BoolTextStyles) {
  const char* t[] = {"TRUE", "T", ".T.", "1", "-1", "FF", "YES", "GOOD"};
  const char* f[] = {"FALSE", "F", ".F.", "0", "0", "00", "NO", "BAD"};
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(BoolText(true, s), t[s]);
    EXPECT_EQ(BoolText(false, s), f[s]);
  }
  EXPECT_EQ(BoolText(true, 9), "TRUE");
  EXPECT_EQ(BoolText(false, -1), "FALSE");
}

TEST(XmlText, FindNthSubstringTable) {
  struct Row {
    const char* sub;
    const char* text;
    int start, n;
    bool ignoreCase;
    int expected;
  };
  const Row rows[] = {
      {"\"", "a=\"x\" b=\"y\"", 1, 2, false, 5},  // closing quote of the first value
      {"\"", "a=\"x\" b=\"y\"", 1, 4, false, 11},
      {"\"", "a=\"x\" b=\"y\"", 1, 5, false, 0},
      {"\"", "a=\"x\" b=\"y\"", -3, 1, false, 3},  // start below 1 counts as 1
      {"\"", "a=\"x\" b=\"y\"", 4, 1, false, 5},
      {"ab", "xABxab", 1, 1, true, 2},
      {"ab", "xABxab", 1, 1, false, 5},
      {"aa", "aaaa", 1, 2, false, 3},  // the next search starts behind the previous occurrence
      {"x", "abc", 1, 0, false, 0},
      {"", "abc", 1, 1, false, 0},
      {"x", "abc", 99, 1, false, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FindNthSubstring(r.sub, r.text, r.start, r.n, r.ignoreCase), r.expected)
        << r.sub << " in " << r.text;
}

TEST(XmlText, TrimBlanksOnlySpaces) {
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks("\tA"), "\tA");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks(""), "");
}

TEST(XmlText, AttributesAndStatuses) {
  const std::string attrs = "LAT=\"48.1\" long = \"11.5\"";
  EXPECT_EQ(AttributeValue(attrs, "lat"), "48.1");
  EXPECT_EQ(AttributeValue(attrs, "long"), "11.5");
  EXPECT_EQ(AttributeValue(attrs, "alt"), "");
  EXPECT_EQ(AttributeValue("a\"x\" b=\"1\"", "b"), "");  // status 1 at the first pair stops the search
  EXPECT_EQ(AttributeValue("a=1 b=2", "b"), "2");        // bare values

  struct Row {
    const char* text;
    int status;
    const char* name;
    const char* value;
  };
  const Row rows[] = {
      {"a\"x\"", 1, "a", ""},   {"a==1", 2, "a", ""},
      {"a=b=c", 3, "a", "b"},   {"name=\"x = y\"", 0, "name", "x = y"},
      {" n =v w", 0, "n", "v"},
  };
  for (const Row& r : rows) {
    int pos = 1;
    std::string n, v;
    EXPECT_EQ(NextAttribute(r.text, pos, n, v), r.status) << r.text;
    EXPECT_EQ(n, r.name) << r.text;
    EXPECT_EQ(v, r.value) << r.text;
  }
  int pos = 5;
  std::string n, v;
  EXPECT_EQ(NextAttribute("a=1", pos, n, v), 4);
}

TEST(XmlText, ScanIntegerTable) {
  struct Row {
    const char* text;
    int start;
    std::int32_t value;
    int endPos;
  };
  const Row rows[] = {
      {"  -42x", 1, -42, 6},
      {"+7", 1, 7, 3},
      {"", 1, 0, 1},
      {"   ", 1, 0, 3},  // blanks are skipped only up to the last character
      {"12", 5, 0, 5},   // beyond the text: nothing read
      {"99999999999999999999", 1, 2147483647, 21},
      {"-99999999999999999999", 1, -2147483647 - 1, 22},
      {"2147483648", 1, 2147483647, 11},
      {"-2147483648", 1, -2147483647 - 1, 12},
      {"-", 1, 0, 2},
  };
  for (const Row& r : rows) {
    int pos = r.start;
    EXPECT_EQ(ScanInteger(r.text, pos), r.value) << r.text;
    EXPECT_EQ(pos, r.endPos) << r.text;
  }
}

TEST(XmlText, ScanNumberTable) {
  struct Row {
    const char* text;
    bool exponent;
    int mode;
    double value;
    int endPos;
  };
  const Row rows[] = {
      {"12,5", true, 3, 12.5, 5},
      {"12,5", true, 1, 12.0, 3},  // the comma ends the number
      {"12.5", true, 2, 12.0, 3},
      {"1.5e3", true, 3, 1500.0, 6},
      {"1.5e3", false, 3, 1.5, 4},  // rests on the e
      {"-", true, 3, 0.0, 2},
      {"", true, 3, 0.0, 1},
      {"--1", true, 3, 0.0, 2},
      {"7.", true, 3, 7.0, 3},
      {"  -3.25 x", true, 3, -3.25, 8},
      {"1e", true, 3, 1.0, 2},  // exponent without digits: longest valid prefix
      {"2.5E+", true, 3, 2.5, 4},
      {"-.e5", true, 3, 0.0, 3},  // no mantissa digits: the exponent is not taken
      {".5", true, 3, 0.5, 3},
      {"1e400", true, 3, std::numeric_limits<double>::max(), 6},
      {"-1e400", true, 3, -std::numeric_limits<double>::max(), 7},
      {"1e-400", true, 3, 0.0, 7},
      {"1e99999", true, 3, std::numeric_limits<double>::max(), 8},
      {"1.2.3", true, 3, 0.0, 4},  // a second separator is an error
      {"5e+2,", true, 3, 500.0, 5},
  };
  for (const Row& r : rows) {
    int pos = 1;
    const double v = ScanNumber(r.text, r.exponent, r.mode, pos);
    EXPECT_EQ(v, r.value) << r.text;
    EXPECT_FALSE(std::signbit(v) && v == 0.0) << r.text;
    EXPECT_EQ(pos, r.endPos) << r.text;
  }
}

TEST(XmlText, ScanNumberIgnoresLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // A locale whose decimal separator is a comma (scripts/install-deps.sh generates it).
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
  int pos = 1;
  const double v = ScanNumber("48.125", true, 3, pos);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(v, 48.125);
}

TEST(XmlText, ReadStreamLineModes) {
  struct Row {
    int mode;
    const char* bytes;
    const char* first;
    const char* second;
  };
  const Row rows[] = {
      {0, "ab\r\ncd", "ab", "cd"},     {1, "ab\rcd", "ab", "cd"},       {2, "ab\ncd", "ab", "cd"},
      {3, "a\rb\n\rcd", "a\rb", "cd"}, {4, "a\nb\r\ncd", "a\nb", "cd"},
  };
  for (const Row& r : rows) {
    TMemoryStream s;
    const std::string bytes = r.bytes;
    s.Write(bytes.data(), bytes.size());
    s.SetPosition(0);
    bool eof = true;
    EXPECT_EQ(ReadStreamLine(s, eof, r.mode), r.first) << r.mode;
    EXPECT_FALSE(eof);
    EXPECT_EQ(ReadStreamLine(s, eof, r.mode), r.second) << r.mode;
    EXPECT_TRUE(eof);
  }
}

// The block-reading line reader of the tag reader gives ReadStreamLine's lines (mode 0), its end
// flag and its stream positions, also where a line or a CR LF straddles a 1024-byte block.
TEST(XmlText, ReadLnStreamAgreesWithReadStreamLine) {
  const std::string longLine(1023, 'x');
  const std::string inputs[] = {
      "",
      "\n",
      "ab\r\ncd",
      "ab\ncd\n",
      "a\rb\r\r\nc\n\r",
      "\r\n\r\nlast\r",
      longLine + "\r\nnext",
      longLine + "y\nnext",
      longLine + longLine + "\n" + longLine,
      std::string("nul\0inside\nz", 13),
  };
  for (const std::string& in : inputs) {
    TMemoryStream a, b;
    a.Write(in.data(), in.size());
    b.Write(in.data(), in.size());
    a.SetPosition(0);
    b.SetPosition(0);
    for (int line = 0; line < 8; ++line) {
      bool eofA = false, eofB = false;
      const std::string expected = ReadStreamLine(a, eofA, 0);
      EXPECT_EQ(ReadLnStream(b, eofB), expected) << in.size() << " line " << line;
      EXPECT_EQ(eofB, eofA) << in.size() << " line " << line;
      EXPECT_EQ(b.Position(), a.Position()) << in.size() << " line " << line;
    }
  }
}

}  // namespace
}  // namespace orv
