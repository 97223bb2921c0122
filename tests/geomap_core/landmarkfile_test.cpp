// The landmark file: exact round trips through the writer and reader, the reader's rules for
// hand-written files, and damaged files that must leave the list alone.
#include <geomap/core/landmarkfile.h>

#include <geomap/calib/xmltext_p.h>
#include <geomap/core/lmxml_p.h>

#include <base/datetime.h>
#include <base/errors.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>
#include <platform/core/textfile.h>
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace orv {
namespace {

class LandMarkFile : public test::TempDirTest {
 protected:
  // A landmark set file: header line, the body lines, the closing tag.
  std::string SetFile(const std::string& body, const std::string& id = "") const {
    return "<?xml version=\"1.0\"?>\r\n<gmlandmarks sig=\"DARIRudav\" vers=\"1.0\" id=\"" + id + "\">\r\n" +
           body + "</gmlandmarks>\r\n";
  }
  // Reads file content into a fresh list; true when a set was found.
  bool ReadContent(const std::string& content, TLandMarkList& list, const std::string& id = "") {
    WriteBytes("in.xml", content);
    return LoadLandMarksFromFile(PathOf("in.xml"), id, list);
  }
  // A list of three landmarks to see whether a failed read left it alone.
  static TLandMarkList Three() {
    TLandMarkList list;
    for (int i = 1; i <= 3; ++i) {
      TLandMark lm = DefaultLandMark();
      lm.Tag = i;
      list.Append(lm);
    }
    return list;
  }
  static bool SameAsThree(const TLandMarkList& list) {
    return list.Count() == 3 && list.Item(1).Tag == 1 && list.Item(3).Tag == 3;
  }
};

// Landmarks with every field set, many of them to odd values.
std::vector<TLandMark> OddLandMarks() {
  std::vector<TLandMark> v;
  v.push_back(DefaultLandMark());
  TLandMark a;
  a.Latitude = -33.868820000000001;
  a.Longitude = 151.20929;
  a.Altitude = -0.1;
  a.ClassFlag = 255;
  a.Tag = std::numeric_limits<std::int32_t>::max();
  a.SymbolProps = {
      lmArrowTo, -5, 0xFFFFFFFF, 0x00000001, true, -720, std::numeric_limits<std::int32_t>::min()};
  a.Caption.Text = std::string(100, 'c');  // cut to 80 on assignment
  a.Caption.Size = 72;
  a.Caption.FontName = "Fira Sans Condensed";
  a.Caption.FontStyles = {fsBold, fsUnderline, fsStrikeOut};
  a.Caption.FGColor = 0x00ABCDEF;
  a.Caption.BGColor = 0x12345678;
  a.Caption.Transparent = false;
  a.Caption.dx = -2147483647 - 1;
  a.Caption.dy = 2147483647;
  a.Caption.Direction = -45;
  a.Caption.HAlignment = taRightJustify;
  a.Caption.VAlignment = vaBottom;
  a.Identifier = "ABCDEFGHIJKLMNOPQRST";  // cut to 15
  a.Time = 45306.572916666664;            // 2024-01-15 13:45 and a fraction of a second
  v.push_back(a);
  TLandMark b;  // Windows-1252 texts and the characters the dialect must escape
  b.Latitude = 5e-324;
  b.Longitude = -1.7976931348623157e308;
  b.Altitude = std::numeric_limits<double>::infinity();
  b.SymbolProps.Kind = lmCrossBox;
  b.Caption.Text =
      "Gro\xC3\x9F"
      "glockner \xE2\x82\xAC \"quoted\" & <tag> a&amp;b\nline\ttab";
  b.Caption.FontName = "Caf\xC3\xA9 Sans";
  b.Caption.FontStyles = {fsItalic};
  b.Caption.HAlignment = taCenter;
  b.Identifier = "id=\"x\" \xC3\xBC";
  b.Time = -700000.25;  // before year 1: the date attribute cannot hold it, the exact time does
  v.push_back(b);
  for (int k = lmSquare; k <= lmSpade; ++k) {
    TLandMark c;
    c.SymbolProps.Kind = static_cast<TLandMarkElement>(k);
    c.Latitude = 0.1 * k;
    c.Longitude = 1.0 / 3.0 * k;
    c.Time = EncodeDateTime(1999, 12, 31, 23, 59, 59);
    v.push_back(c);
  }
  return v;
}

TEST_F(LandMarkFile, RoundTripGivesEqualLandmarks) {
  TLandMarkList list;
  for (const TLandMark& lm : OddLandMarks()) list.Append(lm);
  SaveLandMarksToFile(PathOf("lm.xml"), "Peaks \xC3\xA4", list);
  TLandMarkList back;
  ASSERT_TRUE(LoadLandMarksFromFile(PathOf("lm.xml"), "PEAKS \xC3\xA4", back));
  ASSERT_EQ(back.Count(), list.Count());
  for (std::int32_t i = 1; i <= list.Count(); ++i)
    EXPECT_TRUE(back.Item(i) == list.Item(i)) << "landmark " << i;
  // Texts are UTF-8 bytes in the file, which says so in its declaration and its set header.
  const std::string bytes = ReadBytes("lm.xml");
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
  EXPECT_NE(bytes.find("captext=\"Gro\xC3\x9F"
                       "glockner \xE2\x82\xAC &quot;quoted&quot; &amp; &lt;tag&gt; "
                       "a&amp;amp;b&#10;line&#9;tab\""),
            std::string::npos);
  EXPECT_NE(bytes.find("id=\"Peaks \xC3\xA4\" encoding=\"UTF-8\">"), std::string::npos);
  EXPECT_EQ(bytes.find("\xDF"), std::string::npos);  // no Windows-1252 byte
}

TEST_F(LandMarkFile, KindsWithoutAnElementNameComeBackAsCross) {
  TLandMarkList list;
  for (TLandMarkElement k : {lmPlus, lmUserDef}) {
    TLandMark lm;
    lm.SymbolProps.Kind = k;
    list.Append(lm);
  }
  SaveLandMarksToFile(PathOf("lm.xml"), "", list);
  TLandMarkList back;
  ASSERT_TRUE(LoadLandMarksFromFile(PathOf("lm.xml"), "", back));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Item(1).SymbolProps.Kind, lmCross);
  EXPECT_EQ(back.Item(2).SymbolProps.Kind, lmCross);
}

TEST_F(LandMarkFile, NaNSurvivesTheFile) {
  TLandMarkList list;
  TLandMark lm;
  lm.Altitude = std::numeric_limits<double>::quiet_NaN();
  list.Append(lm);
  SaveLandMarksToFile(PathOf("lm.xml"), "", list);
  TLandMarkList back;
  ASSERT_TRUE(LoadLandMarksFromFile(PathOf("lm.xml"), "", back));
  EXPECT_TRUE(std::isnan(back.Item(1).Altitude));
}

TEST_F(LandMarkFile, AttributesOfHandWrittenLandmarks) {
  // Each row: the attributes of one landmark tag and what differs from an all-zero landmark.
  const struct {
    const char* attrs;
    std::function<void(TLandMark&)> expect;
  } rows[] = {
      {"", [](TLandMark&) {}},  // nothing from the default landmark, kind cross, time 0
      {"lat=\"47,5\" long=\"47.5\" alti=\"1.5e3\"",
       [](TLandMark& l) {
         l.Latitude = 47.5;
         l.Longitude = 47.5;
         l.Altitude = 1500;
       }},
      {"LAT = \"12\" Long=\"-3,25\"",
       [](TLandMark& l) {
         l.Latitude = 12;
         l.Longitude = -3.25;
       }},
      {"lat=\"abc\" alti=\"\" size=\"x7\"", [](TLandMark&) {}},  // unreadable numbers give 0
      {"class=\"300\" usertag=\"-42\"",
       [](TLandMark& l) {
         l.ClassFlag = 44;
         l.Tag = -42;
       }},
      {"class=\"-1\"", [](TLandMark& l) { l.ClassFlag = 255; }},
      {"element=\"Plus\"", [](TLandMark&) {}},
      {"element=\"ARROWTO\"", [](TLandMark& l) { l.SymbolProps.Kind = lmArrowTo; }},
      {"element=\"spade\" size=\"9\" dir=\"-30\" leng=\"25\"",
       [](TLandMark& l) { l.SymbolProps = {lmSpade, 9, 0, 0, false, -30, 25}; }},
      {"transp=\"TRUE\" captransp=\"True\"",
       [](TLandMark& l) { l.SymbolProps.Transparent = l.Caption.Transparent = true; }},
      {"transp=\"nottrue\" captransp=\"yes\"", [](TLandMark& l) { l.SymbolProps.Transparent = true; }},
      {"colorfg=\"ff0000\" colorbg=\"$00FFFF\" capfgcol=\"0x8000\" capbgcol=\"00000000\"",
       [](TLandMark& l) {
         l.SymbolProps.FGColor = 0xFF0000;
         l.SymbolProps.BGColor = 0x00FFFF;
         l.Caption.FGColor = 0x8000;
       }},
      {"capfst=\"0101\"",
       [](TLandMark& l) {
         l.Caption.FontStyles = {fsItalic, fsStrikeOut};
       }},
      {"capfst=\"1\"", [](TLandMark& l) { l.Caption.FontStyles = {fsBold}; }},
      {"capfst=\"1x1y1\"",
       [](TLandMark& l) {
         l.Caption.FontStyles = {fsBold, fsUnderline};
       }},
      {"caphal=\"258\" capval=\"1\" capdx=\"-4\" capdy=\"12\" capdir=\"90\" capsize=\"10\"",
       [](TLandMark& l) {
         l.Caption.HAlignment = taCenter;  // the low 8 bits of 258
         l.Caption.VAlignment = vaCenter;
         l.Caption.dx = -4;
         l.Caption.dy = 12;
         l.Caption.Direction = 90;
         l.Caption.Size = 10;
       }},
      {"date=\"20240115134500\"", [](TLandMark& l) { l.Time = EncodeDateTime(2024, 1, 15, 13, 45, 0); }},
      // Alignments beyond the three there are are clamped to the last one (after the low 8 bits).
      {"caphal=\"3\" capval=\"255\"",
       [](TLandMark& l) {
         l.Caption.HAlignment = taCenter;
         l.Caption.VAlignment = vaBottom;
       }},
      {"caphal=\"-1\" capval=\"7\"",
       [](TLandMark& l) {
         l.Caption.HAlignment = taCenter;
         l.Caption.VAlignment = vaBottom;
       }},
      {"caphal=\"256\" capval=\"2\"",
       [](TLandMark& l) {
         l.Caption.HAlignment = taLeftJustify;  // the low 8 bits of 256
         l.Caption.VAlignment = vaBottom;
       }},
      {"date=\"20240115134500\" time=\"45306.25\"", [](TLandMark& l) { l.Time = 45306.25; }},
      {"date=\"garbage\"", [](TLandMark&) {}},
      {"id=\"ABCDEFGHIJKLMNOPQRST\" captext=\"a &amp; b &unknown; &#252;\" capfnm=\"Arial \xE9\"",
       [](TLandMark& l) {
         l.Identifier = "ABCDEFGHIJKLMNO";
         l.Caption.Text = "a & b &unknown; \xC3\xBC";
         l.Caption.FontName = "Arial \xC3\xA9";
       }},
  };
  for (const auto& r : rows) {
    TLandMarkList list;
    ASSERT_TRUE(ReadContent(SetFile(std::string("<landmark ") + r.attrs + " />\r\n"), list)) << r.attrs;
    ASSERT_EQ(list.Count(), 1) << r.attrs;
    TLandMark expected;
    r.expect(expected);
    EXPECT_TRUE(list.Item(1) == expected) << r.attrs;
  }
}

TEST_F(LandMarkFile, SetSelectionAndWhereReadingEnds) {
  const std::string file =
      "<?xml version=\"1.0\"?>\r\n"
      "<GMLANDMARKS Sig=\"darirudav\" id=\" North \">\r\n"
      "<landmark usertag=\"1\" />\r\n"
      "</gmlandmarks>\r\n"
      "<other>text <landmark usertag=\"2\" /></other>\r\n"
      "<gmlandmarks sig=\"DARIRudav\" id=\"south\"><landmark usertag=\"99\" />\r\n"  // lost when this header
                                                                                     // is the one found
      "<landmark usertag=\"3\" />\r\n"
      "</gmlandmarks>\r\n"
      "</geomap>\r\n"
      "<landmark usertag=\"4\" />\r\n";
  const struct {
    const char* id;
    bool found;
    std::vector<int> tags;
  } rows[] = {
      // The first set, and the landmarks of later sets up to /geomap (the second header line is
      // then read as tags, so its landmark counts).
      {"", true, {1, 2, 99, 3}},
      {"north", true, {1, 2, 99, 3}},
      {"South", true, {3}},
      {"west", false, {}},
  };
  for (const auto& r : rows) {
    TLandMarkList list = Three();
    EXPECT_EQ(ReadContent(file, list, r.id), r.found) << r.id;
    if (!r.found) {
      EXPECT_TRUE(SameAsThree(list)) << r.id;
      continue;
    }
    std::vector<int> tags;
    for (std::int32_t i = 1; i <= list.Count(); ++i) tags.push_back(list.Item(i).Tag);
    EXPECT_EQ(tags, r.tags) << r.id;
  }
  // Empty sets on their header line.
  for (const char* oneLine : {"<gmlandmarks sig=\"DARIRudav\" id=\"e\"></gmlandmarks>\n",
                              "<gmlandmarks sig=\"DARIRudav\" id=\"e\" />"}) {
    TLandMarkList empty = Three();
    EXPECT_TRUE(ReadContent(oneLine, empty, "E")) << oneLine;
    EXPECT_EQ(empty.Count(), 0) << oneLine;
  }
  // A line without the signature is no header.
  TLandMarkList list = Three();
  EXPECT_FALSE(ReadContent("<gmlandmarks id=\"\">\n<landmark />\n</gmlandmarks>\n", list));
  EXPECT_TRUE(SameAsThree(list));
}

TEST_F(LandMarkFile, ASetWithoutClosingTagsIsReadToTheEndOfTheFile) {
  const std::string header = "<gmlandmarks sig=\"DARIRudav\" id=\"\">\r\n";
  const std::string good = "<landmark lat=\"1\" usertag=\"5\" />\r\n";
  const struct {
    std::string content;
    std::vector<int> tags;
  } rows[] = {
      {header + good, {5}},                                            // no closing tag at all
      {header + good + "<landmark usertag=\"6\" />", {5, 6}},          // the last line without its end
      {header + good + "<landmark lat=\"4", {5}},                      // an unfinished tag at the end
      {header + good + "</gmland", {5}},                               // an unfinished closing tag
      {header, {}},                                                    // the header alone
      {header + good + "</gmlandmarks>\r\n" + header + good, {5, 5}},  // a second set, not closed
  };
  for (const auto& r : rows) {
    TLandMarkList list = Three();
    ASSERT_TRUE(ReadContent(r.content, list)) << r.content;
    std::vector<int> tags;
    for (std::int32_t i = 1; i <= list.Count(); ++i) tags.push_back(list.Item(i).Tag);
    EXPECT_EQ(tags, r.tags) << r.content;
  }
}

TEST_F(LandMarkFile, UnreadableInputsRaiseClearErrors) {
  // A FIFO would block for ever: refused as not a regular file, the list kept.
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  TLandMarkList list = Three();
  try {
    LoadLandMarksFromFile(PathOf("fifo"), "", list);
    ADD_FAILURE() << "a FIFO was read";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(std::string(e.what()), "landmark file \"" + PathOf("fifo") + "\": not a regular file");
  }
  EXPECT_TRUE(SameAsThree(list));
  // A folder is a file that cannot be opened, as a missing one.
  EXPECT_FALSE(LoadLandMarksFromFile(Dir.string(), "", list));
  // A line beyond 16 MiB before the header, in a file and in a stream: an input/output error
  // naming the input, not a line grown until memory ends.
  const std::string endless = std::string((16u << 20) + 4096, 'x');
  const std::string content = endless + "\n" + SetFile("<landmark />\n");
  try {
    ReadContent(content, list);
    ADD_FAILURE() << "an endless line was read";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(PathOf("in.xml")), std::string::npos) << e.what();
  }
  TMemoryStream s;
  s.Write(content.data(), content.size());
  s.SetPosition(0);
  try {
    ReadLandMarksFromStream(s, "", list);
    ADD_FAILURE() << "an endless line was read";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("stream"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(SameAsThree(list));
  // Inside the set the tag reader keeps at most 16 MiB of text between tags: the landmarks
  // around it are read.
  ASSERT_TRUE(ReadContent(
      SetFile("<landmark usertag=\"1\" />" + endless + "\r\n<landmark usertag=\"2\" />\r\n"), list));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(2).Tag, 2);
}

TEST_F(LandMarkFile, LargeSetsAndTheCapacityLimit) {
  std::string body;
  for (int i = 0; i < 1500; ++i) body += "<landmark usertag=\"" + std::to_string(i) + "\" />\n";
  TLandMarkList list;
  ASSERT_TRUE(ReadContent(SetFile(body), list));
  EXPECT_EQ(list.Count(), 1500);
  EXPECT_EQ(list.Capacity(), 2000);
  EXPECT_EQ(list.Item(1500).Tag, 1499);
  // A list limited to 1000 refuses the set and keeps what it held.
  TLandMarkList limited = Three();
  limited.SetCapacityLimit(1000);
  EXPECT_THROW(ReadContent(SetFile(body), limited), std::bad_alloc);
  EXPECT_TRUE(SameAsThree(limited));
}

TEST_F(LandMarkFile, DamagedFilesRaiseAndLeaveTheListAlone) {
  const std::string good = "<landmark lat=\"1\" usertag=\"5\" />\r\n";
  const std::string header = "<gmlandmarks sig=\"DARIRudav\" id=\"\">\r\n";
  const struct {
    std::string content;
    const char* message;  // a part of the error message
  } rows[] = {
      {SetFile(good + "<landmark usertag=\"99999999999\" />\n"),
       "landmark 2: value \"99999999999\" of \"usertag\""},
      {SetFile("<landmark size=\"-2147483649\" />\n"), "\"size\" is beyond the 32-bit"},
      {SetFile("<landmark class=\"4294967296\" />\n"), "\"class\""},
      {SetFile("<landmark lat=\"1e999\" />\n"), "\"lat\" is beyond the range of a double"},
      {SetFile("<landmark alti=\"-2e308\" />\n"), "\"alti\""},
      {SetFile("<landmark time=\"1,0e400\" />\n"), "\"time\""},
      {SetFile("<landmark colorfg=\"1FF0000FF\" />\n"), "\"colorfg\" has more than 8 hexadecimal digits"},
  };
  for (const auto& r : rows) {
    TLandMarkList list = Three();
    try {
      ReadContent(r.content, list);
      ADD_FAILURE() << "no error for " << r.content;
    } catch (const EORVGeoMapError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find("landmark file \"" + PathOf("in.xml") + "\""), std::string::npos) << msg;
      EXPECT_NE(msg.find(r.message), std::string::npos) << msg;
    }
    EXPECT_TRUE(SameAsThree(list)) << r.content;
  }
  // The limits themselves are fine.
  TLandMarkList list;
  ASSERT_TRUE(ReadContent(
      SetFile("<landmark usertag=\"-2147483648\" size=\"2147483647\" colorfg=\"00000000FFFFFFFF\" "
              "lat=\"1.7976931348623157e308\" />\n"),
      list));
  EXPECT_EQ(list.Item(1).Tag, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(list.Item(1).SymbolProps.Size, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(list.Item(1).SymbolProps.FGColor, 0xFFFFFFFFu);
  EXPECT_EQ(list.Item(1).Latitude, std::numeric_limits<double>::max());
  // A missing file: false, nothing changes.
  TLandMarkList kept = Three();
  EXPECT_FALSE(LoadLandMarksFromFile(PathOf("missing.xml"), "", kept));
  EXPECT_TRUE(SameAsThree(kept));
}

TEST_F(LandMarkFile, OpenFilesAndStreams) {
  // Two sets written into one open file, each read from the open file in turn.
  TLandMarkList first, second;
  TLandMark lm = DefaultLandMark();
  lm.Tag = 10;
  first.Append(lm);
  lm.Tag = 20;
  second.Append(lm);
  second.Append(lm);
  {
    TTextFile f;
    f.OpenWrite(PathOf("two.xml"));
    WriteLandMarksToOpenXMLFile(f, true, "a", first);
    WriteLandMarksToOpenXMLFile(f, false, "b", second);
    f.Close();
  }
  TTextFile f;
  f.OpenRead(PathOf("two.xml"));
  TLandMarkList read;
  ASSERT_TRUE(ReadLandMarksFromOpenXMLFile(f, "b", read));
  EXPECT_EQ(read.Count(), 2);
  EXPECT_TRUE(read.Item(2) == lm);
  // The same bytes from a memory stream.
  const std::string bytes = ReadBytes("two.xml");
  TMemoryStream s;
  s.Write(bytes.data(), bytes.size());
  s.SetPosition(0);
  ASSERT_TRUE(ReadLandMarksFromStream(s, "", read));
  EXPECT_EQ(read.Count(), 3);  // the first set and, reading on, the second
  EXPECT_EQ(read.Item(1).Tag, 10);
  // A data identifier that cannot be read back is refused before anything is written.
  TTextFile g;
  g.OpenWrite(PathOf("bad.xml"));
  EXPECT_THROW(WriteLandMarksToOpenXMLFile(g, true, "a\"b", first), EORVGeoMapError);
  EXPECT_THROW(SaveLandMarksToFile(PathOf("bad2.xml"), "line\nbreak", first), EORVGeoMapError);
  g.Close();
  // The open file received no byte (it exists, empty), and the refused save made no file at all.
  ASSERT_TRUE(std::filesystem::is_regular_file(Dir / "bad.xml"));
  EXPECT_EQ(std::filesystem::file_size(Dir / "bad.xml"), 0u);
  EXPECT_FALSE(std::filesystem::exists(Dir / "bad2.xml"));
}

// The element attribute reader splits the attribute text once; every lookup must give what a
// scan of the text by AttributeValue gives: the first pair of the name in any letter case, none
// behind a malformed pair, blanks around names ignored, bare and quoted values.
TEST(LandMarkFileAttributes, LookupsAgreeWithAttributeValue) {
  const char* const texts[] = {
      "",
      " lat=\"1.5\" long=\"2\"",
      " LAT=\"1\" lat=\"2\" Lat=\"3\"",
      "  size = \"7\"  dir=45 leng=\"\"",
      " lat=\"1\" bad\"name=\"x\" long=\"2\"",
      " lat==\"1\" long=\"2\"",
      " lat=1=2 long=\"3\"",
      " lat=\"open value long=\"4\"",
      " id=\"a&amp;b\" captext=\"&lt;x&gt;\" trailing",
      " =\"nameless\" lat=\"5\"",
  };
  const char* const names[] = {"lat", "LONG", "size", "dir", "leng", "id", "captext", "trailing", "", "x"};
  for (const char* t : texts) {
    const std::string text = t;
    const lmxml::TAttributes a(text, "landmark file", "test", "landmark 1");
    for (const char* n : names) EXPECT_EQ(a.Raw(n), AttributeValue(text, n)) << text << " / " << n;
  }
}

}  // namespace
}  // namespace orv
