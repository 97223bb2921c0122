// Landmark texts in every script: UTF-8 through the record, the list, the file writer and reader;
// limits counted in characters; older Windows-1252 files; malformed UTF-8 and unknown encodings.
#include <geomap/core/landmarkfile.h>
#include <geomap/core/symbolrepository.h>

#include <base/errors.h>
#include <platform/core/textfile.h>
#include "tempdir.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace orv {
namespace {

// Texts in several scripts, each as UTF-8.
const char* const kScripts[] = {
    "\xC5\x81\xC3\xB3\x64\xC5\xBA",                                  // Polish "Łódź"
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",                      // Greek "Αθήνα"
    "\xD8\xA7\xD9\x84\xD9\x82\xD8\xA7\xD9\x87\xD8\xB1\xD8\xA9",      // Arabic "القاهرة"
    "\xE6\x9D\xB1\xE4\xBA\xAC",                                      // Chinese "東京"
    "\xE3\x81\xA8\xE3\x81\x86\xE3\x81\x8D\xE3\x82\x87\xE3\x81\x86",  // Japanese "とうきょう"
    "\xF0\x9F\x8F\x94\xEF\xB8\x8F summit \xF0\x9F\x98\x80",          // emoji
    "Z\xC3\xBCrich \xE2\x82\xAC",                                    // "Zürich €"
    "a \"quoted\" & <tagged> \xE6\x9D\xB1",                          // with characters to escape
};

TLandMark WithTexts(const std::string& caption, const std::string& id, const std::string& font) {
  TLandMark lm = DefaultLandMark();
  lm.Caption.Text = caption;
  lm.Identifier = id;
  lm.Caption.FontName = font;
  return lm;
}

class LandMarkUnicode : public test::TempDirTest {};

TEST_F(LandMarkUnicode, TextsInEveryScriptSurviveTheListAndTheFile) {
  TLandMarkList list;
  for (const char* s : kScripts) {
    list.Append(WithTexts(s, s, s));
    EXPECT_EQ(list.Item(list.Count()).Caption.Text.Str(), s);
  }
  // Changing a record in place and replacing one keep the texts too.
  TLandMark changed = list.Item(1);
  changed.Caption.Text = kScripts[3];
  list.SetItem(1, changed);
  EXPECT_EQ(list.Item(1).Caption.Text.Str(), kScripts[3]);
  SaveLandMarksToFile(PathOf("lm.xml"), kScripts[0], list);
  TLandMarkList back;
  ASSERT_TRUE(LoadLandMarksFromFile(PathOf("lm.xml"), kScripts[0], back));
  ASSERT_EQ(back.Count(), list.Count());
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    EXPECT_EQ(back.Item(i).Caption.Text, list.Item(i).Caption.Text) << i;
    EXPECT_EQ(back.Item(i).Identifier, list.Item(i).Identifier) << i;
    EXPECT_EQ(back.Item(i).Caption.FontName, list.Item(i).Caption.FontName) << i;
    EXPECT_TRUE(back.Item(i) == list.Item(i)) << i;
  }
  // The characters are written as they are, not as entities or question marks.
  const std::string bytes = ReadBytes("lm.xml");
  EXPECT_NE(bytes.find("captext=\"\xE6\x9D\xB1\xE4\xBA\xAC\""), std::string::npos);
  EXPECT_EQ(bytes.find('?', bytes.find('\n')), std::string::npos);
}

TEST_F(LandMarkUnicode, ASetWrittenWithoutTheDeclarationStillReadsAsUtf8) {
  TLandMarkList list;
  list.Append(WithTexts(kScripts[0], "x", "Arial"));
  {
    TTextFile f;
    f.OpenWrite(PathOf("bare.xml"));
    WriteLandMarksToOpenXMLFile(f, false, "set", list);
    f.Close();
  }
  TLandMarkList back;
  ASSERT_TRUE(LoadLandMarksFromFile(PathOf("bare.xml"), "set", back));
  EXPECT_EQ(back.Item(1).Caption.Text.Str(), kScripts[0]);
}

TEST_F(LandMarkUnicode, LimitsCountCharactersAndNeverCutInsideOne) {
  const std::string tokyo = "\xE6\x9D\xB1";      // one character of three bytes
  const std::string smile = "\xF0\x9F\x98\x80";  // one of four
  const struct {
    std::string in;
    std::size_t captionChars, idChars;
    std::string idText;
  } rows[] = {
      {std::string(100, 'x'), 80, 15, std::string(15, 'x')},
      {[&] {
         std::string s;
         for (int i = 0; i < 90; ++i) s += tokyo;
         return s;
       }(),
       80, 15,
       [&] {
         std::string s;
         for (int i = 0; i < 15; ++i) s += tokyo;
         return s;
       }()},
      {"ab" + smile + smile + std::string(20, 'c'), 24, 15, "ab" + smile + smile + std::string(11, 'c')},
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA", 4, 4, "\xC5\x81\xC3\xB3\x64\xC5\xBA"},
      {std::string(14, 'a') + tokyo + "z", 16, 15,
       std::string(14, 'a') + tokyo},  // the cut after a 3-byte character
  };
  for (const auto& r : rows) {
    const TLMText caption(r.in);
    const TLMIdentifier id(r.in);
    EXPECT_EQ(caption.Length(), r.captionChars) << r.in;
    EXPECT_EQ(id.Length(), r.idChars) << r.in;
    EXPECT_EQ(id.Str(), r.idText) << r.in;
    EXPECT_TRUE(Utf8Valid(caption.View()) && Utf8Valid(id.View())) << r.in;
  }
  // The file reader cuts the same way.
  std::string line = "<landmark captext=\"";
  for (int i = 0; i < 90; ++i) line += tokyo;
  line += "\" id=\"" + std::string(20, 'i') + "\" />\r\n";
  WriteBytes("cut.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gmlandmarks sig=\"DARIRudav\" id=\"\">\r\n" +
                 line + "</gmlandmarks>\r\n");
  TLandMarkList list;
  ASSERT_TRUE(LoadLandMarksFromFile(PathOf("cut.xml"), "", list));
  EXPECT_EQ(list.Item(1).Caption.Text.Length(), 80u);
  EXPECT_EQ(list.Item(1).Caption.Text.ByteLength(), 240u);
  EXPECT_EQ(list.Item(1).Identifier.Str(), std::string(15, 'i'));
}

TEST_F(LandMarkUnicode, MalformedUtf8ThroughTheApiBecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string in, stored;
  } rows[] = {
      {"ok", "ok"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},                    // a byte that never occurs in UTF-8
      {"\xC3", fffd},                        // a sequence cut short
      {"\xC0\xAF", fffd + fffd},             // an overlong "/"
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
      {"\x80x", fffd + "x"},                 // a stray continuation byte
      {"Z\xFCrich", "Z" + fffd + "rich"},    // Windows-1252 given as UTF-8
  };
  for (const auto& r : rows) {
    TLandMark lm;
    lm.Caption.Text = r.in;
    lm.Identifier = r.in;
    EXPECT_EQ(lm.Caption.Text.Str(), r.stored) << r.in;
    EXPECT_EQ(lm.Identifier.Str(), r.stored) << r.in;
  }
}

TEST_F(LandMarkUnicode, OlderWindows1252FilesReadAsBefore) {
  // "Zürich" with ü as the single byte 0xFC, "€" as 0x80, an entity naming the byte 0xE9 (é);
  // no encoding named, or one of the single-byte names.
  const std::string body =
      "<landmark captext=\"Z\xFCrich \x80\" id=\"caf&#233;\" capfnm=\"Sch\xF6n\" />\r\n</gmlandmarks>\r\n";
  const std::string declarations[] = {
      "<?xml version=\"1.0\"?>\r\n",
      "",
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n",
  };
  for (const std::string& decl : declarations) {
    WriteBytes("old.xml", decl + "<gmlandmarks sig=\"DARIRudav\" vers=\"1.0\" id=\"\">\r\n" + body);
    TLandMarkList list;
    ASSERT_TRUE(LoadLandMarksFromFile(PathOf("old.xml"), "", list)) << decl;
    EXPECT_EQ(list.Item(1).Caption.Text.Str(), "Z\xC3\xBCrich \xE2\x82\xAC") << decl;
    EXPECT_EQ(list.Item(1).Identifier.Str(), "caf\xC3\xA9") << decl;
    EXPECT_EQ(list.Item(1).Caption.FontName.Str(), "Sch\xC3\xB6n") << decl;
  }
  // A UTF-8 set: the same characters as UTF-8 bytes, an entity naming a code point, and a byte
  // order mark instead of a declaration.
  const std::string utf8Body =
      "<landmark captext=\"Z\xC3\xBCrich \xE2\x82\xAC\" id=\"&#322;&#x6771;\" />\r\n</gmlandmarks>\r\n";
  for (const std::string& start :
       {std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"),
        std::string("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n"), std::string("\xEF\xBB\xBF")}) {
    WriteBytes("new.xml", start + "<gmlandmarks sig=\"DARIRudav\" vers=\"1.0\" id=\"\">\r\n" + utf8Body);
    TLandMarkList list;
    ASSERT_TRUE(LoadLandMarksFromFile(PathOf("new.xml"), "", list)) << start;
    EXPECT_EQ(list.Item(1).Caption.Text.Str(), "Z\xC3\xBCrich \xE2\x82\xAC") << start;
    EXPECT_EQ(list.Item(1).Identifier.Str(), "\xC5\x82\xE6\x9D\xB1") << start;
  }
}

TEST_F(LandMarkUnicode, MalformedUtf8AndUnknownEncodingsInFilesAreClearErrors) {
  const struct {
    std::string declaration, header, landmark, message;
  } rows[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "", "captext=\"Z\xFCrich\"",
       "landmark 2: value \"Z\xEF\xBF\xBDrich\" of \"captext\" is not valid UTF-8"},
      {"", " encoding=\"UTF-8\"", "id=\"\xC3\"", "value \"\xEF\xBF\xBD\" of \"id\" is not valid UTF-8"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "", "capfnm=\"&#xD800;\xFF\"",
       "of \"capfnm\" is not valid UTF-8"},
      {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?>", "", "captext=\"x\"",
       "encoding \"koi8-r\" is not supported"},
      {"", " encoding=\"Shift_JIS\"", "captext=\"x\"", "encoding \"shift_jis\" is not supported"},
  };
  for (const auto& r : rows) {
    WriteBytes("bad.xml", r.declaration + "\r\n<gmlandmarks sig=\"DARIRudav\" id=\"\"" + r.header +
                              ">\r\n<landmark captext=\"first\" />\r\n<landmark " + r.landmark +
                              " />\r\n</gmlandmarks>\r\n");
    TLandMarkList list;
    list.Append(WithTexts("kept", "", ""));
    try {
      LoadLandMarksFromFile(PathOf("bad.xml"), "", list);
      ADD_FAILURE() << "no error for " << r.landmark;
    } catch (const EORVGeoMapError& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
    // Nothing half-loaded: the list is as it was.
    ASSERT_EQ(list.Count(), 1) << r.landmark;
    EXPECT_EQ(list.Item(1).Caption.Text.Str(), "kept");
  }
}

TEST_F(LandMarkUnicode, SymbolNamesInEveryScriptRoundTripAndOldFilesRead) {
  TSymbolRepository repo;
  repo.SetNEntries(static_cast<std::int32_t>(std::size(kScripts)));
  for (std::size_t i = 0; i < std::size(kScripts); ++i) {
    TSymbol s = DefaultSymbolRecord();
    s.Name = kScripts[i];
    repo.SetValues(static_cast<std::int32_t>(i + 1), s);
  }
  repo.StoreOnFile(PathOf("sym.xml"), "p");
  TSymbolRepository back;
  ASSERT_TRUE(back.LoadFromFile(PathOf("sym.xml"), "p"));
  ASSERT_EQ(back.NumEntries(), repo.NumEntries());
  for (std::int32_t i = 1; i <= repo.NumEntries(); ++i)
    EXPECT_EQ(back.GetValues(i).Name, repo.GetValues(i).Name) << i;
  EXPECT_EQ(back.FindSymbol(kScripts[3]), 4);
  // A 50-character name of 2-byte characters is cut to 40 characters.
  std::string polish;
  for (int i = 0; i < 50; ++i) polish += "\xC5\x81";
  EXPECT_EQ(TSymbolName(polish).Length(), 40u);
  // An older file: Windows-1252 bytes.
  WriteBytes("old.xml",
             "<?xml version=\"1.0\"?>\r\n<lmsymbols sig=\"DARIRudav\" id=\"\">\r\n<symbol name=\"Gr\xFCn\" "
             "/>\r\n</lmsymbols>\r\n");
  TSymbolRepository old;
  ASSERT_TRUE(old.LoadFromFile(PathOf("old.xml"), ""));
  EXPECT_EQ(old.GetValues(1).Name.Str(), "Gr\xC3\xBCn");
}

}  // namespace
}  // namespace orv
