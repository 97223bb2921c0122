// The landmark reader's quick ways (plain tags from the read buffer, attributes in the writer's
// order) against the general tag reader and attribute split, over lines that leave the quick ways.
#include <geomap/core/landmarkfile.h>

#include <geomap/calib/calibfile.h>
#include <geomap/core/lmxml_p.h>

#include <base/errors.h>
#include <base/tagreader.h>
#include <platform/core/streams.h>
#include <platform/core/textfile.h>
#include "tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orv {
namespace {

// The attribute names in the order the writer writes them.
constexpr std::string_view kNames[] = {
    "lat",      "long",     "alti",      "class",  "usertag", "colorfg", "colorbg", "size",    "transp",
    "dir",      "leng",     "element",   "id",     "date",    "time",    "captext", "capsize", "capfnm",
    "capfgcol", "capbgcol", "captransp", "capdir", "capdx",   "capdy",   "caphal",  "capval",  "capfst"};

// A landmark line as the writer writes it, with a caption text and an identifier of choice.
std::string WriterLine(int tag, const std::string& caption = "Caption") {
  TLandMark lm = DefaultLandMark();
  lm.Latitude = -33.86882 + tag * 1e-5;
  lm.Longitude = 151.20929;
  lm.Tag = tag;
  lm.Identifier.Assign("id" + std::to_string(tag));
  lm.Caption.Text.Assign(caption);
  return LandMarkToXML(lm);
}

struct TCase {
  const char* Name;
  std::string Body;  // the lines between the header and the closing tag
};

// Lines that the quick ways must hand to the general ones, and lines they take themselves.
std::vector<TCase> Cases() {
  const std::string plain = WriterLine(1);
  std::string reordered = plain;
  {
    // "long" before "lat".
    const std::size_t lat = reordered.find(" lat=");
    const std::size_t lng = reordered.find(" long=");
    const std::size_t alti = reordered.find(" alti=");
    const std::string latText = reordered.substr(lat, lng - lat),
                      longText = reordered.substr(lng, alti - lng);
    reordered.replace(lat, alti - lat, longText + latText);
  }
  std::string upperNames = plain;
  upperNames.replace(upperNames.find(" lat="), 5, " LAT=");
  std::string missing = plain;
  missing.erase(missing.find(" usertag="), missing.find(" colorfg=") - missing.find(" usertag="));
  std::string unknown = plain;
  unknown.insert(unknown.find(" />"), " extra=\"1\"");
  std::string spaced = plain;
  spaced.replace(spaced.find(" lat=\""), 6, "  lat = \"");
  std::string noSlash = plain;
  noSlash.replace(noSlash.find(" />"), 3, ">");
  std::string duplicate = plain;
  duplicate.insert(duplicate.find(" />"), " lat=\"7\"");
  return {
      {"writer lines, CR LF", plain + "\r\n" + WriterLine(2) + "\r\n"},
      {"writer lines, LF", plain + "\n" + WriterLine(2) + "\n"},
      {"writer lines, CR", plain + "\r" + WriterLine(2) + "\r"},
      {"entities", WriterLine(3, "a \"b\" & <c> d\ne") + "\r\n"},
      {"stray ampersand", "<landmark lat=\"1\" captext=\"R&D &amp; &bogus; &#999;\" />\r\n"},
      {"extra spaces", spaced + "\r\n"},
      {"blanks before the name", "<landmark    lat=\"1\"   long=\"2\"   />\r\n"},
      {"tab after the tag name", "<landmark\tlat=\"1\" />\r\n"},
      {"another order", reordered + "\r\n"},
      {"missing attributes", missing + "\r\n"},
      {"only some attributes", "<landmark lat=\"1\" usertag=\"5\" />\r\n"},
      {"unknown attribute", unknown + "\r\n"},
      {"a name twice", duplicate + "\r\n"},
      {"upper-case attribute name", upperNames + "\r\n"},
      {"upper-case tag name", "<LANDMARK lat=\"1\" usertag=\"4\" />\r\n"},
      {"without the slash", noSlash + "\r\n"},
      {"empty element", "<landmark/>\r\n<landmark />\r\n"},
      {"line break inside the tag", "<landmark lat=\"1\"\r\n usertag=\"2\" />\r\n"},
      {"line break inside a value", "<landmark lat=\"1\" captext=\"a\r\nb\" usertag=\"2\" />\r\n"},
      {"'>' and '<' inside a value", "<landmark captext=\"a > b < c\" usertag=\"3\" />\r\n"},
      {"'>' inside a value", "<landmark captext=\"a > b\" usertag=\"3\" />\r\n"},
      {"a stray quote", "<landmark captext=\"a\"b\" usertag=\"3\" />\r\n" + plain + "\r\n"},
      {"quote left open", "<landmark usertag=\"3\" captext=\"open />\r\n<landmark usertag=\"4\" />\r\n"},
      {"tag without its '>'", "<landmark usertag=\"3\" \r\n<landmark usertag=\"4\" />\r\n"},
      {"comment holding a landmark", "<!-- <landmark usertag=\"9\" /> -->\r\n" + plain + "\r\n"},
      {"unknown tag between", "<other a=\"1\">text</other>\r\n" + plain + "\r\n"},
      {"content after the tag", plain + " some text\r\n more\r" + WriterLine(2) + "\r\n"},
      {"several on one line", plain + WriterLine(2) + WriterLine(3) + "\r\n"},
      {"nothing after the last tag", plain},
  };
}

// The whole sequence of tags, attributes and contents a reader gives.
struct TTag {
  int Index;
  std::string Attributes, Content;
  bool operator==(const TTag&) const = default;
};

std::vector<TTag> TagsOf(const std::function<int(std::string&, std::string&)>& next) {
  std::vector<TTag> tags;
  for (int guard = 0; guard < 100000; ++guard) {
    TTag t;
    t.Index = next(t.Attributes, t.Content);
    tags.push_back(t);
    if (t.Index == lmxml::tagEnd || t.Index < 0) break;
  }
  return tags;
}

std::string Shown(const std::vector<TTag>& tags) {
  std::string s;
  for (const TTag& t : tags) s += std::to_string(t.Index) + " [" + t.Attributes + "] [" + t.Content + "]\n";
  return s;
}

// Every landmark as the writer would write it (NaN compares equal that way).
std::vector<std::string> Lines(const TLandMarkList& list) {
  std::vector<std::string> lines;
  for (std::int32_t i = 1; i <= list.Count(); ++i) lines.push_back(LandMarkToXML(list.Item(i)));
  return lines;
}

class LandMarkFastPath : public test::TempDirTest {
 protected:
  static std::string SetFile(const std::string& body) {
    return "<?xml version=\"1.0\"?>\r\n<gmlandmarks sig=\"DARIRudav\" vers=\"1.0\" id=\"\">\r\n" + body +
           "</gmlandmarks>\r\n";
  }

  // The file's tags through the landmark reader's source and through the general tag reader.
  void ExpectSameTags(const std::string& content) {
    WriteBytes("tags.xml", content);
    TTextFile quick, general;
    quick.OpenRead(PathOf("tags.xml"));
    general.OpenRead(PathOf("tags.xml"));
    lmxml::TFileSource src(quick);
    const std::vector<TTag> a = TagsOf([&](std::string& at, std::string& co) { return src.NextTag(at, co); });
    const std::vector<TTag> b = TagsOf([&](std::string& at, std::string& co) {
      return ReadNextTagInTextFile(general, std::span<const std::string_view>(CalibTagList), lmxml::tagEnd,
                                   at, co);
    });
    EXPECT_EQ(Shown(a), Shown(b));
  }

  // The landmarks of a file read as a file and read through the stream reader (general tags).
  void ExpectSameLandmarks(const std::string& content, std::int32_t expectedCount) {
    WriteBytes("set.xml", content);
    TLandMarkList fromFile, fromStream;
    ASSERT_TRUE(LoadLandMarksFromFile(PathOf("set.xml"), "", fromFile));
    TFileStream s(PathOf("set.xml"), fmOpenRead);
    ASSERT_TRUE(ReadLandMarksFromStream(s, "", fromStream));
    EXPECT_EQ(fromFile.Count(), expectedCount);
    EXPECT_EQ(Lines(fromFile), Lines(fromStream));
  }
};

TEST_F(LandMarkFastPath, TagsMatchTheGeneralReader) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    ExpectSameTags(SetFile(c.Body));
  }
}

TEST_F(LandMarkFastPath, LandmarksMatchTheStreamReader) {
  const std::int32_t counts[] = {2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 2, 1, 0, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1};
  const std::vector<TCase> cases = Cases();
  ASSERT_EQ(cases.size(), std::size(counts));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    ExpectSameLandmarks(SetFile(cases[i].Body), counts[i]);
  }
}

// Attribute values through the ordered split and the general one: the same for every name asked
// (in the readers' order, out of order, in upper case, and names not written).
TEST(LandMarkAttributesInOrder, SameValuesAsTheGeneralSplit) {
  std::vector<std::string> texts;
  for (const TCase& c : Cases()) {
    const std::size_t b = c.Body.find("<landmark");
    if (b == std::string::npos) continue;
    const std::size_t e = c.Body.find('>', b);
    texts.push_back(c.Body.substr(b + 9, e - b - 9));
  }
  const std::string plain = WriterLine(5, "x &amp; y");
  const std::string plainAttrs = plain.substr(9, plain.size() - 10);  // up to the '>'
  texts.push_back(plainAttrs);
  texts.push_back(plainAttrs.substr(0, plainAttrs.size() - 2));  // without " /"
  texts.push_back(plainAttrs.substr(0, plainAttrs.size() - 1) + " / ");
  texts.push_back(plainAttrs.substr(0, plainAttrs.find(" capfst=")));  // the last one missing
  texts.push_back(plainAttrs.substr(0, plainAttrs.size() - 4));        // cut inside the last value
  texts.push_back("");

  std::vector<std::string> asked(std::begin(kNames), std::end(kNames));
  for (auto it = std::rbegin(kNames); it != std::rend(kNames); ++it) asked.emplace_back(*it);
  for (const char* extra : {"LAT", "CapText", "/", "", "extra", "latitude", "la"}) asked.emplace_back(extra);

  int taken = 0;
  lmxml::TAttributes quick(true, "landmark file", "test", "landmark");
  lmxml::TAttributes general(true, "landmark file", "test", "landmark");
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    general.Reset(text, 1);
    if (!quick.ResetInOrder(text, 1, kNames)) continue;
    ++taken;
    for (const std::string& name : asked) {
      EXPECT_EQ(quick.Raw(name), general.Raw(name)) << name;
      EXPECT_EQ(quick.Text(name), general.Text(name)) << name;
    }
  }
  // The writer's own lines (with or without the slash, entities in values) are taken: those of
  // nine cases and the two variants above; the others are not.
  EXPECT_EQ(taken, 11);
  EXPECT_TRUE(quick.ResetInOrder(plainAttrs, 1, kNames));
  const std::string shorter = plainAttrs.substr(0, plainAttrs.find(" capfst="));
  EXPECT_FALSE(quick.ResetInOrder(shorter, 1, kNames));
  // A refused text leaves no values of the element before.
  EXPECT_EQ(quick.Raw("lat"), "");
  EXPECT_EQ(quick.Raw("capfst"), "");
}

// Lines that cross the end of the read buffer (64 KiB) come out as the general reader gives them.
TEST_F(LandMarkFastPath, LinesAcrossTheReadBuffersEnd) {
  std::string body;
  int count = 0;
  bool crossed = false;
  const std::size_t headerSize = SetFile("").size() - std::string("</gmlandmarks>\r\n").size();
  while (body.size() < 300000) {
    const std::string line =
        WriterLine(count, std::string(static_cast<std::size_t>(count % 37), 'w')) + "\r\n";
    const std::size_t start = headerSize + body.size(), end = start + line.size();
    if (start / 65536 != (end - 1) / 65536) crossed = true;
    body += line;
    ++count;
  }
  ASSERT_TRUE(crossed);
  // A CR LF split by the buffer's end as well.
  std::string split = body;
  const std::size_t cr = split.find("\r\n", 65536 - headerSize - 600);
  split.insert(cr, std::string(65536 - headerSize - 1 - cr, 'c'));  // the CR is the buffer's last byte
  ASSERT_EQ(SetFile(split)[65535], '\r');
  for (const std::string* b : {&body, &split}) {
    ExpectSameTags(SetFile(*b));
    ExpectSameLandmarks(SetFile(*b), count);
  }
}

// A Windows-1252 file (no encoding named) converts its texts as before, entities included.
TEST_F(LandMarkFastPath, Windows1252TextsConvert) {
  std::string line = WriterLine(1, "CAPTION");
  line.replace(line.find("CAPTION"), 7, "Caf\xE9 &amp; cr\xEApe");
  WriteBytes("w.xml", SetFile(line + "\r\n"));
  TLandMarkList list;
  ASSERT_TRUE(LoadLandMarksFromFile(PathOf("w.xml"), "", list));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(1).Caption.Text.View(), "Caf\xC3\xA9 & cr\xC3\xAApe");
  ExpectSameLandmarks(SetFile(line + "\r\n"), 1);
}

// A bad value in a writer-format line: the same error as the general reader, the list untouched.
TEST_F(LandMarkFastPath, BadValueFailsWholeWithTheSameMessage) {
  std::string bad = WriterLine(2);
  bad.replace(bad.find(" alti=\""), 7, " alti=\"1e999");
  WriteBytes("bad.xml", SetFile(WriterLine(1) + "\r\n" + bad + "\r\n"));
  auto messageOf = [](const std::function<void()>& read) {
    try {
      read();
    } catch (const EORVGeoMapError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  TLandMarkList fromFile;
  TLandMark keep = DefaultLandMark();
  keep.Tag = 77;
  fromFile.Append(keep);
  const std::string fileMessage = messageOf([&] { LoadLandMarksFromFile(PathOf("bad.xml"), "", fromFile); });
  TLandMarkList fromStream;
  const std::string streamMessage = messageOf([&] {
    TFileStream s(PathOf("bad.xml"), fmOpenRead);
    ReadLandMarksFromStream(s, "", fromStream);
  });
  EXPECT_NE(fileMessage.find("landmark 2"), std::string::npos) << fileMessage;
  EXPECT_NE(fileMessage.find("alti"), std::string::npos) << fileMessage;
  EXPECT_EQ(fileMessage, streamMessage);
  ASSERT_EQ(fromFile.Count(), 1);
  EXPECT_EQ(fromFile.Item(1).Tag, 77);
}

}  // namespace
}  // namespace orv
