// The tag reader on text files and streams: well-formed files, end of input, malformed input.
#include <base/errors.h>
#include <base/tagreader.h>

#include "tempdir.h"

#include <platform/core/streams.h>
#include <platform/core/textfile.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

// The tag list of the map files; "invalidtag" (index 15) is the end-of-input entry.
constexpr std::array<std::string_view, 16> kTags = {
    "geomap",       "/geomap",  "calline",   "corners",   "resolution", "gmlandmarks",
    "/gmlandmarks", "landmark", "calquads",  "lmsymbols", "/lmsymbols", "symbol",
    "utmzone",      "utmsouth", "ellipsoid", "invalidtag"};
// kHigh is the index of the last kTags entry and is passed as the high bound. A result of kHigh
// means no further listed tag was found before the input ended.
constexpr int kHigh = 15;

// One reader result: the returned list index, the text between the tag name and its '>', and the
// text up to the next '<'. The defaulted equality and the stream operator let gtest compare whole
// vectors and print the tags that differ.
struct Tag {
  int ix;
  std::string attributes, content;
  friend bool operator==(const Tag&, const Tag&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Tag& t) {
    return os << "{" << t.ix << ", [" << t.attributes << "], [" << t.content << "]}";
  }
};

// Reads tags from a stream until the end-of-input index; a bound on the calls catches a reader
// that stops making progress.
std::vector<Tag> AllTags(TStream& s) {
  std::vector<Tag> tags;
  // The inputs here are far shorter than 100000 calls could consume, so hitting the bound means
  // calls kept returning without moving through the input.
  for (int guard = 0; guard < 100000; ++guard) {
    Tag t;
    t.ix = ReadNextTagInStream(s, kTags, kHigh, t.attributes, t.content);
    // Every result must lie in 0..kHigh. The -1 result seen in ListLimits comes only from an empty
    // list or a negative high.
    EXPECT_GE(t.ix, 0);
    EXPECT_LE(t.ix, kHigh);
    // The end entry must come with cleared attributes. It is not pushed, so the returned vector
    // holds only the tags actually found.
    if (t.ix == kHigh) {
      EXPECT_TRUE(t.attributes.empty());
      return tags;
    }
    tags.push_back(t);
  }
  ADD_FAILURE() << "the reader never reached the end of the input";
  return tags;
}

// The text is written and then rewound to position 0. Without SetPosition(0) the reader would
// start at the end and report no tags.
std::vector<Tag> AllTags(const std::string& text) {
  TMemoryStream m;
  m.WriteBuffer(text.data(), text.size());
  m.SetPosition(0);
  return AllTags(m);
}

const char* const kCalibFile =
    "<?xml version=\"1.0\"?>\r\n"
    "\r\n"
    "<!-- TGeoMap Calibration / ORV Component Suite -->\r\n"
    "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"alps\" model=\"equirect\" map=\"alps.jpg\" "
    "caption=\"Alps\">\r\n"
    "<corners>\r\n"
    "[48.00000,10.00000] [46.00000,10.00000] \r\n"
    "</corners>\r\n"
    "<resolution>227.740</resolution>\r\n"
    "<ellipsoid>gelWGS84</ellipsoid>\r\n"
    "<calquads npoints=\"1\">\r\n"
    "[48.00000,10.00000,0,0] \r\n"
    "</calquads>\r\n"
    "</geomap>\r\n";

// The declaration and the comment line are skipped. Closing tags not in the list, such as
// "</corners>", are skipped together with their content. CR LF inside content comes back as LF,
// and attribute text keeps its leading space.
const std::vector<Tag> kCalibTags = {
    {0, " sig=\"DARIRudav\" vers=\"1.0\" id=\"alps\" model=\"equirect\" map=\"alps.jpg\" caption=\"Alps\"",
     "\n"},
    {3, "", "\n[48.00000,10.00000] [46.00000,10.00000] \n"},
    {4, "", "227.740"},
    {14, "", "gelWGS84"},
    {8, " npoints=\"1\"", "\n[48.00000,10.00000,0,0] \n"},
    {1, "", "\n"},
};

// The strings are pre-filled with "x" and "y" so the test can see that a call made after the end
// still returns kHigh and clears both outputs.
TEST(TagReaderTest, ReadsAWellFormedStreamThenReportsEndRepeatedly) {
  TMemoryStream m;
  m.WriteBuffer(kCalibFile, std::strlen(kCalibFile));
  m.SetPosition(0);
  EXPECT_EQ(AllTags(m), kCalibTags);
  std::string a = "x", c = "y";
  EXPECT_EQ(ReadNextTagInStream(m, kTags, kHigh, a, c), kHigh);
  EXPECT_EQ(a, "");
  EXPECT_EQ(c, "");
}

TEST(TagReaderTest, TextFileAfterAHeaderLineAndTheListForms) {
  const test::TempDir tmp("tagreader");
  const std::filesystem::path path = tmp.Path("calib.xml");
  std::ofstream(path, std::ios::binary) << kCalibFile;
  TTextFile f;
  f.OpenRead(path.string());
  // Callers find the header line by lines, then read tags from the next line on.
  std::string line;
  // ReadLn consumes the whole header line, so the tag reader starts at "<corners>". That is why
  // the expected list below drops the first entry of kCalibTags.
  do {
    line = f.ReadLn();
  } while (!f.Eof() && line.find("<geomap") == std::string::npos);
  std::vector<Tag> got;
  // The same names held in an owning vector of strings, which exercises the std::string list form.
  const std::vector<std::string> owned(kTags.begin(), kTags.end());
  for (;;) {
    Tag t;
    t.ix = ReadNextTagInTextFile(f, owned, kHigh, t.attributes, t.content);
    if (t.ix == kHigh) break;
    got.push_back(t);
  }
  EXPECT_EQ(got, std::vector<Tag>(kCalibTags.begin() + 1, kCalibTags.end()));
  f.Close();
  // C-string list form and the end of a text file.
  f.OpenRead(path.string());
  const std::array<const char*, 16> cs = {"geomap",     "/geomap",     "calline",      "corners",
                                          "resolution", "gmlandmarks", "/gmlandmarks", "landmark",
                                          "calquads",   "lmsymbols",   "/lmsymbols",   "symbol",
                                          "utmzone",    "utmsouth",    "ellipsoid",    "invalidtag"};
  std::string a, c;
  // After reopening, the first tag seen is the header itself, index 0, now read through the
  // C-string list form.
  EXPECT_EQ(ReadNextTagInTextFile(f, cs, kHigh, a, c), 0);
  std::filesystem::remove(path);
}

TEST(TagReaderTest, MalformedInputTable) {
  struct Row {
    const char* what;
    std::string input;
    std::vector<Tag> tags;
  };
  // Rules shown by the rows: a tag that reaches the end without '>' is dropped, and so is one cut
  // short by a new '<'. Quotes hide '<' and '>' until the line end. Names match without regard to
  // case but never by prefix. The end entry is never matched as text. Lone CR and CR LF become LF,
  // and NUL bytes pass through content.
  const std::vector<Row> rows = {
      {"empty input", "", {}},
      {"text without tags", "just text > and more", {}},
      {"unterminated tag at the end", "<geomap id=\"a\"", {}},
      {"name only at the end", "<resolution", {}},
      {"lone <", "<", {}},
      {"content to the end", "<resolution>1.5", {{4, "", "1.5"}}},
      {"tag without > followed by a tag", "<corners <resolution>2</resolution>", {{4, "", "2"}}},
      {"comment hides tags", "<!-- <geomap> --><utmzone>33</utmzone>", {{12, "", "33"}}},
      {"comment with dashes", "<!-- a -- b --->\n<utmsouth>TRUE", {{13, "", "TRUE"}}},
      {"unterminated comment", "<!-- <geomap>", {}},
      {"declaration skipped", "<?xml version=\"1.0\"?><!DOCTYPE x><geomap>", {{0, "", ""}}},
      {"> inside quotes", "<landmark captext=\"a>b\" lat=\"1\"/>", {{7, " captext=\"a>b\" lat=\"1\"/", ""}}},
      {"< inside quotes", "<landmark captext=\"a<b\" lat=\"1\">", {{7, " captext=\"a<b\" lat=\"1\"", ""}}},
      {"quote left open ends at the line end",
       "<landmark captext=\"oops>\n<landmark lat=\"2\"/>",
       {{7, " lat=\"2\"/", ""}}},
      {"quote left open, tag closed on the next line", "<landmark a=\"x\nb=1>c", {{7, " a=\"x\nb=1", "c"}}},
      {"letter case of names", "<GeoMap><CALLINE type=\"x\">", {{0, "", ""}, {2, " type=\"x\"", ""}}},
      {"end entry never matches", "<invalidtag><utmzone>1", {{12, "", "1"}}},
      {"unknown tags skipped with content", "<foo>bar</foo><ellipsoid>gelWGS84", {{14, "", "gelWGS84"}}},
      {"empty-element tag", "<symbol/><symbol />", {{11, "/", ""}, {11, " /", ""}}},
      {"closing tags", "</geomap></gmlandmarks>", {{1, "", ""}, {6, "", ""}}},
      {"name prefix is not a match", "<geomapx><geo>", {}},
      {"empty name", "< geomap>", {}},
      {"line ends normalised", "<corners>a\r\nb\rc\n</corners>", {{3, "", "a\nb\nc\n"}}},
      {"tab ends the name", "<calline\ttype=\"meridian\">", {{2, "\ttype=\"meridian\"", ""}}},
      {"NUL bytes",
       std::string("<utmzone>3\0"
                   "3</utmzone>",
                   21),
       {{12, "",
         std::string("3\0"
                     "3",
                     3)}}},
  };
  // r.what labels each failing row so the table stays readable.
  for (const Row& r : rows) EXPECT_EQ(AllTags(r.input), r.tags) << r.what;
}

TEST(TagReaderTest, StreamIsLeftOnTheNextTag) {
  const std::string text = "<utmzone>33</utmzone>\r\n<utmsouth>TRUE</utmsouth>";
  TMemoryStream m;
  m.WriteBuffer(text.data(), text.size());
  m.SetPosition(0);
  std::string a, c;
  ASSERT_EQ(ReadNextTagInStream(m, kTags, kHigh, a, c), 12);
  // After a tag the stream sits on the '<' that ended its content. "<utmzone>" is 9 bytes and "33"
  // adds 2, giving position 11.
  EXPECT_EQ(m.Position(), 11);  // on the '<' of "</utmzone>"
  ASSERT_EQ(ReadNextTagInStream(m, kTags, kHigh, a, c), 13);
  EXPECT_EQ(c, "TRUE");
  // The content "TRUE" stops at "</utmsouth>", and the stream is left on its '<'.
  EXPECT_EQ(m.Position(), static_cast<std::int64_t>(text.find("</utmsouth>")));
  EXPECT_EQ(ReadNextTagInStream(m, kTags, kHigh, a, c), kHigh);
  // Once the end is reported, the whole stream has been consumed.
  EXPECT_EQ(m.Position(), m.Size());
}

TEST(TagReaderTest, ListLimits) {
  TMemoryStream m;
  m.WriteBuffer("<a><b>", 6);
  std::string a, c;
  const std::array<std::string_view, 3> list = {"a", "b", "end"};
  m.SetPosition(0);
  // With three entries, a high of 99 becomes 2, so "end" is the end entry. The third call
  // therefore returns 2 without any "<end>" in the input.
  EXPECT_EQ(ReadNextTagInStream(m, list, 99, a, c), 0);  // high limited to the last index
  EXPECT_EQ(ReadNextTagInStream(m, list, 99, a, c), 1);
  EXPECT_EQ(ReadNextTagInStream(m, list, 99, a, c), 2);
  m.SetPosition(0);
  EXPECT_EQ(ReadNextTagInStream(m, list, 1, a, c), 0);  // with high 1, "b" is the end entry
  EXPECT_EQ(ReadNextTagInStream(m, list, 1, a, c), 1);
  // An empty list with high 0, and a negative high, both give -1 rather than an end index.
  EXPECT_EQ(ReadNextTagInStream(m, std::span<const std::string_view>(), 0, a, c), -1);
  EXPECT_EQ(ReadNextTagInStream(m, list, -1, a, c), -1);
}

TEST(TagReaderTest, HugeContentIsCutAndTheNextTagStillFound) {
  std::string text = "<resolution>";
  // The content is 1000 bytes longer than TagReaderMaxText. It is cut to exactly that length, yet
  // the reader still skips the rest and finds "<utmzone>".
  text.append(TagReaderMaxText + 1000, '7');
  text += "<utmzone>5";
  const auto tags = AllTags(text);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].content.size(), TagReaderMaxText);
  EXPECT_EQ(tags[1], (Tag{12, "", "5"}));
}

TEST(TagReaderTest, RandomJunkNeverBreaksTheReader) {
  // Bytes biased towards the characters the reader reacts to; the checks inside AllTags
  // (indexes in range, progress, an end) must hold for every input.
  std::mt19937 rng(12345);
  const std::string alphabet = "<>\"/!-\r\n geomapcallinesymbolGEOMAP=";
  for (int round = 0; round < 2000; ++round) {
    std::string junk(rng() % 300, ' ');
    // Three draws in four pick an alphabet character. The rest take any byte value, including NUL
    // and bytes above 127.
    for (char& ch : junk) ch = rng() % 4 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
    const auto tags = AllTags(junk);
    for (const Tag& t : tags) {
      // AllTags stops at kHigh, so every stored tag is below it. Attributes and content can never
      // be longer than the input itself.
      EXPECT_LT(t.ix, kHigh);
      EXPECT_LE(t.attributes.size(), junk.size());
      EXPECT_LE(t.content.size(), junk.size());
    }
  }
}

TEST(TagReaderTest, WriteLnStreamEndsWithCrLf) {
  TMemoryStream m;
  // Each call appends CR LF, even after an empty string, which yields the doubled line end below.
  WriteLnStream(m, "<geomap>");
  WriteLnStream(m, "");
  const auto& b = m.Bytes();
  EXPECT_EQ(std::string(b.begin(), b.end()), "<geomap>\r\n\r\n");
}

TEST(ReadLnStreamLimit, ALineBeyondTheTagReadersLimitIsAnError) {
  TMemoryStream s;
  const std::string longLine(TagReaderMaxText + 1, 'x');
  s.Write("ok\r\n", 4);
  s.Write(longLine.data(), longLine.size());
  s.SetPosition(0);
  bool eof = false;
  // The first line comes back without its CR LF. The second, one byte longer than
  // TagReaderMaxText, throws EORVError instead of being cut.
  EXPECT_EQ(ReadLnStream(s, eof), "ok");
  EXPECT_THROW(ReadLnStream(s, eof), EORVError);
}

}  // namespace
}  // namespace orv
