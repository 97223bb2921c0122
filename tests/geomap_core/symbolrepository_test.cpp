// The symbol repository: list operations, backup, copies, and its file.
#include <geomap/core/symbolrepository.h>

#include <base/errors.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>
#include <platform/core/textfile.h>
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>
#include <string>
#include <vector>

namespace orv {
namespace {

// Starts from the default record, so every field the test does not name keeps its default value;
// only name, kind and category are set.
TSymbol Sym(const std::string& name, TLandMarkElement kind, std::int32_t category = 0) {
  TSymbol s = DefaultSymbolRecord();
  s.Name = name;
  s.Properties.Kind = kind;
  s.Category = category;
  return s;
}

// A repository holding symbols named "s1".."sn".
void Fill(TSymbolRepository& r, int n) {
  // Positions are 1-based: entries 1..n are set, each with kind lmSquare and with category equal
  // to its position.
  r.SetNEntries(n);
  for (int i = 1; i <= n; ++i) r.SetValues(i, Sym("s" + std::to_string(i), lmSquare, i));
}

// Collects the names in position order, so one vector comparison checks both the count and the
// order of the entries.
std::vector<std::string> Names(const TSymbolRepository& r) {
  std::vector<std::string> v;
  for (int i = 1; i <= r.NumEntries(); ++i) v.push_back(r.GetValues(i).Name.Str());
  return v;
}

TEST(SymbolRepository, DefaultsAndIndexing) {
  const TSymbol d = DefaultSymbolRecord();
  // The braced fields are kind, size, foreground colour, background colour, transparency,
  // direction and length, in that order, as the file tests below also show.
  EXPECT_EQ(d.Properties, (TSymbolProperties{lmCross, 8, 0x000000, 0x0000FF, false, 90, 40}));
  EXPECT_TRUE(d.Name.Empty());
  EXPECT_EQ(d.Category, 0);
  TSymbolRepository r;
  EXPECT_EQ(r.NumEntries(), 0);
  Fill(r, 3);
  // Positions outside 1..NumEntries (0, negatives, the largest int) read as the default record
  // instead of failing.
  for (int ix : {0, -1, 4, std::numeric_limits<int>::max()}) EXPECT_TRUE(r.GetValues(ix) == d) << ix;
  // Writes to positions 0 and 4 of a three-entry list are expected to be dropped rather than to
  // grow the list.
  r.SetValues(0, Sym("x", lmSpade));
  r.SetValues(4, Sym("x", lmSpade));
  EXPECT_EQ(Names(r), (std::vector<std::string>{"s1", "s2", "s3"}));
  r.SetNEntries(-1);  // ignored
  EXPECT_EQ(r.NumEntries(), 3);
  // Shrinking to one entry and then growing to two checks that growth fills with defaults and does
  // not bring back the old s2.
  r.SetNEntries(1);
  r.SetNEntries(2);  // the dropped position comes back as a default symbol
  EXPECT_EQ(Names(r), (std::vector<std::string>{"s1", ""}));
  EXPECT_TRUE(r.GetValues(2) == d);
  // Names hold at most 40 characters, so the 50-character name is cut when it is assigned.
  r.SetValues(2, Sym(std::string(50, 'n'), lmCircle));
  EXPECT_EQ(r.GetValues(2).Name.Length(), 40u);
  EXPECT_EQ(r.FindSymbol(std::string(45, 'n')), 2);  // cut like the stored name
  // The search matches case by default and returns 0 when no name matches; with true as the second
  // argument "S1" finds "s1" at position 1.
  EXPECT_EQ(r.FindSymbol("S1"), 0);
  EXPECT_EQ(r.FindSymbol("S1", true), 1);
  EXPECT_EQ(r.FindSymbol("none"), 0);
}

TEST(SymbolRepository, ClearBackupRestoreAndAssign) {
  TSymbolRepository r;
  Fill(r, 5);
  // Backup sets the five entries aside; Clear then resets each entry to the default record but
  // keeps the count at 5.
  r.Backup();
  r.Clear();
  EXPECT_EQ(r.NumEntries(), 5);
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(r.GetValues(i) == DefaultSymbolRecord());
  // Emptying the list first shows that Restore brings back the count as well as the entries.
  r.SetNEntries(0);
  r.Restore();
  EXPECT_EQ(Names(r), (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5"}));
  r.SetValues(1, Sym("changed", lmSpade));
  r.Restore();  // any number of times
  EXPECT_EQ(r.GetValues(1).Name.Str(), "s1");

  TSymbolRepository copy;
  // Assign copies both the entries and the backup; the crossed edits below check that the two
  // repositories stay independent afterwards.
  copy.Assign(r);
  EXPECT_EQ(Names(copy), Names(r));
  EXPECT_EQ(copy.NumBackupEntries(), 5);
  copy.SetValues(2, Sym("mine", lmCircle));
  r.SetValues(3, Sym("yours", lmCircle));
  EXPECT_EQ(r.GetValues(2).Name.Str(), "s2");
  EXPECT_EQ(copy.GetValues(3).Name.Str(), "s3");
  copy.SetNEntries(0);
  copy.Restore();  // the backup came along
  EXPECT_EQ(copy.NumEntries(), 5);
  // Assign takes only another repository; a plain TComponent is expected to raise EORVError.
  TComponent plain;
  EXPECT_THROW(copy.Assign(plain), EORVError);
}

class SymbolFile : public test::TempDirTest {
 protected:
  // Writes the content to in.xml in the temporary directory and loads the set whose id matches,
  // returning what LoadFromFile returns.
  bool LoadContent(TSymbolRepository& r, const std::string& content, const std::string& id = "") {
    WriteBytes("in.xml", content);
    return r.LoadFromFile(PathOf("in.xml"), id);
  }
  // Wraps a body in a set header with the signature and version and adds the closing tag; the id
  // defaults to empty.
  static std::string SetFile(const std::string& body, const std::string& id = "") {
    return "<lmsymbols sig=\"DARIRudav\" vers=\"1.0\" id=\"" + id + "\">\r\n" + body + "</lmsymbols>\r\n";
  }
};

TEST_F(SymbolFile, WriterLayout) {
  TSymbolRepository r;
  r.SetNEntries(1);
  // The name holds a non-ASCII character, quotes and an ampersand, and the category is negative,
  // so both escaping and signed output are checked.
  TSymbol s = Sym("Caf\xC3\xA9 \"A&B\"", lmTriangle, -3);
  s.Properties.FGColor = 0x008000;
  s.Properties.Transparent = true;
  r.SetValues(1, s);
  r.StoreOnFile(PathOf("sym.xml"), "Palette");
  // The file is compared byte for byte: CR LF line ends, a blank line and a comment after the
  // declaration, the encoding repeated on the set header, colours as eight upper-case hex digits
  // and transp as TRUE. Non-ASCII bytes are written as they are, while quotes and ampersands
  // become entities.
  EXPECT_EQ(ReadBytes("sym.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "\r\n"
            "<!-- TGeoMap Landmark Repository / ORV Component Suite -->\r\n"
            "<lmsymbols sig=\"DARIRudav\" vers=\"1.0\" id=\"Palette\" encoding=\"UTF-8\">\r\n"
            "<symbol element=\"Triangle\" name=\"Caf\xC3\xA9 &quot;A&amp;B&quot;\" category=\"-3\" "
            "colorfg=\"00008000\" "
            "colorbg=\"000000FF\" size=\"8\" transp=\"TRUE\" dir=\"90\" leng=\"40\" />\r\n"
            "</lmsymbols>\r\n");
}

TEST_F(SymbolFile, RoundTripKeepsEveryKindButPlusAndUserDefined) {
  TSymbolRepository r;
  r.SetNEntries(LandMarkElementCount);
  // Each kind gets extreme values: size -k, colours near 0xFFFFFFFF and at k, and direction and
  // length at the ends of the int32 range. Any narrowing or sign error in the writer or the reader
  // would therefore show.
  for (int k = 0; k < LandMarkElementCount; ++k) {
    TSymbol s =
        Sym("kind " + std::to_string(k) + " <&>\t\xE2\x82\xAC", static_cast<TLandMarkElement>(k), k * 1000);
    s.Properties = {static_cast<TLandMarkElement>(k),
                    -k,
                    0xFFFFFFFFu - static_cast<unsigned>(k),
                    static_cast<TColor>(k),
                    k % 2 == 0,
                    std::numeric_limits<std::int32_t>::min() + k,
                    std::numeric_limits<std::int32_t>::max() - k};
    r.SetValues(k + 1, s);
  }
  r.StoreOnFile(PathOf("sym.xml"), "");
  TSymbolRepository back;
  ASSERT_TRUE(back.LoadFromFile(PathOf("sym.xml"), ""));
  ASSERT_EQ(back.NumEntries(), LandMarkElementCount);
  for (int k = 0; k < LandMarkElementCount; ++k) {
    TSymbol expected = r.GetValues(k + 1);
    // A round trip does not keep lmPlus or lmUserDef; the reader gives lmCross for both.
    if (k == lmPlus || k == lmUserDef) expected.Properties.Kind = lmCross;
    EXPECT_TRUE(back.GetValues(k + 1) == expected) << "kind " << k;
  }
}

TEST_F(SymbolFile, ReadingHandWrittenSets) {
  // Tag names, the signature and the id are matched regardless of case, and the comment before the
  // set is skipped.
  const std::string file =
      "<!-- palettes -->\n"
      "<LMSYMBOLS SIG=\"DARIRUDAV\" ID=\"One\">\n"
      "<symbol name=\"a\" element=\"CIRCLE\" category=\"7\" colorfg=\"#ff\" size=\"3\" transp=\"True\" "
      "dir=\"1\" "
      "leng=\"2\" />\n"
      "<symbol />\n"
      "</lmsymbols>\n"
      "<lmsymbols sig=\"DARIRudav\" id=\"two\">\n"
      "<symbol name=\"" +
      std::string(50, 'x') +
      "\" element=\"User-Defined\" />\n"
      "</lmsymbols>\n"
      "</geomap>\n"
      "<symbol name=\"after the end\" />\n";
  TSymbolRepository r;
  // Asking for "ONE" picks the set whose id is "One".
  ASSERT_TRUE(LoadContent(r, file, "ONE"));
  ASSERT_EQ(r.NumEntries(), 3);  // reading goes on past /lmsymbols, up to /geomap
  TSymbol a = DefaultSymbolRecord();
  a.Name = "a";
  a.Category = 7;
  // colorfg "#ff" reads as 0xFF and transp "True" reads as true; colorbg is absent and so becomes
  // 0.
  a.Properties = {lmCircle, 3, 0xFF, 0, true, 1, 2};
  EXPECT_TRUE(r.GetValues(1) == a);
  // Absent attributes give zeros, not the default symbol's values.
  EXPECT_EQ(r.GetValues(2).Properties, (TSymbolProperties{lmCross, 0, 0, 0, false, 0, 0}));
  // The 50-character name from set two is cut to 40 characters, and the kind "User-Defined" reads
  // as lmCross.
  EXPECT_EQ(r.GetValues(3).Name.Str(), std::string(40, 'x'));
  EXPECT_EQ(r.GetValues(3).Properties.Kind, lmCross);
  // A load replaces the list rather than appending to it: set "two" leaves a single entry.
  ASSERT_TRUE(LoadContent(r, file, "Two"));
  EXPECT_EQ(r.NumEntries(), 1);
  // No matching set: false, list unchanged.
  EXPECT_FALSE(LoadContent(r, file, "three"));
  EXPECT_EQ(r.NumEntries(), 1);
  // An empty set on its header line.
  ASSERT_TRUE(LoadContent(r, "<lmsymbols sig=\"DARIRudav\" id=\"e\"></lmsymbols>\n", "e"));
  EXPECT_EQ(r.NumEntries(), 0);
  // From a stream too.
  TMemoryStream s;
  s.Write(file.data(), file.size());
  s.SetPosition(0);
  // With an empty id, the stream reader gives the same three symbols as the "ONE" load did.
  ASSERT_TRUE(r.ReadFromStream(s, ""));
  EXPECT_EQ(r.NumEntries(), 3);
}

TEST_F(SymbolFile, ASetWithoutClosingTagsIsReadToTheEndOfTheFile) {
  const std::string header = "<lmsymbols sig=\"DARIRudav\" id=\"\">\n";
  // In the third row the last symbol tag breaks off inside a quoted value before its '>', so it is
  // dropped while the complete tag before it is kept.
  const struct {
    std::string content;
    std::vector<std::string> names;
  } rows[] = {
      {header + "<symbol name=\"a\" />\n", {"a"}},
      {header + "<symbol name=\"a\" />\n<symbol name=\"b\" />", {"a", "b"}},
      {header + "<symbol name=\"a\" />\n<symbol name=\"b\" size=\"1", {"a"}},
      {header, {}},
  };
  for (const auto& r : rows) {
    TSymbolRepository repo;
    // Each row starts from two entries, so the empty result for the header alone shows that a load
    // replaces the list.
    Fill(repo, 2);
    ASSERT_TRUE(LoadContent(repo, r.content)) << r.content;
    EXPECT_EQ(Names(repo), r.names) << r.content;
  }
}

TEST_F(SymbolFile, UnreadableInputsRaiseClearErrors) {
  // The FIFO gives the loader a path that exists but is not a regular file.
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  TSymbolRepository repo;
  Fill(repo, 2);
  try {
    repo.LoadFromFile(PathOf("fifo"), "");
    ADD_FAILURE() << "a FIFO was read";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(std::string(e.what()), "symbol file \"" + PathOf("fifo") + "\": not a regular file");
  }
  // A directory path is not an error here: the load only returns false.
  EXPECT_FALSE(repo.LoadFromFile(Dir.string(), ""));
  // The first line alone is 16 MiB plus 4096 bytes (16781312 'x' characters). Both the file load
  // and the stream load raise EInOutError on it, before they reach the valid set that follows.
  const std::string content =
      std::string((16u << 20) + 4096, 'x') + "\n" + SetFile("<symbol name=\"z\" />\n");
  EXPECT_THROW(LoadContent(repo, content), EInOutError);
  TMemoryStream s;
  s.Write(content.data(), content.size());
  s.SetPosition(0);
  EXPECT_THROW(repo.ReadFromStream(s, ""), EInOutError);
  // Neither failed load changed the two entries.
  EXPECT_EQ(Names(repo), (std::vector<std::string>{"s1", "s2"}));
}

TEST_F(SymbolFile, DamagedFilesRaiseAndLeaveTheListAlone) {
  const std::string header = "<lmsymbols sig=\"DARIRudav\" id=\"\">\n";
  // 2147483648 is one past the int32 maximum. In the second row the error names symbol 2 because
  // the empty first symbol counts. The colorbg value has nine hex digits.
  const struct {
    std::string content;
    const char* message;
  } rows[] = {
      {SetFile("<symbol category=\"2147483648\" />\n"), "symbol 1: value \"2147483648\" of \"category\""},
      {SetFile("<symbol /><symbol leng=\"-99999999999\" />\n"), "symbol 2: value"},
      {SetFile("<symbol colorbg=\"123456789\" />\n"), "\"colorbg\" has more than 8 hexadecimal digits"},
  };
  for (const auto& r : rows) {
    TSymbolRepository repo;
    Fill(repo, 2);
    // The backup is taken so that the test can also check that a failed load leaves the backup
    // untouched.
    repo.Backup();
    try {
      LoadContent(repo, r.content);
      ADD_FAILURE() << "no error for " << r.content;
    } catch (const EORVGeoMapError& e) {
      const std::string msg = e.what();
      // Besides the symbol number and the attribute, the message names the file path.
      EXPECT_NE(msg.find("symbol file \"" + PathOf("in.xml") + "\""), std::string::npos) << msg;
      EXPECT_NE(msg.find(r.message), std::string::npos) << msg;
    }
    EXPECT_EQ(Names(repo), (std::vector<std::string>{"s1", "s2"})) << r.content;
    EXPECT_EQ(repo.NumBackupEntries(), 2);
  }
  TSymbolRepository repo;
  Fill(repo, 2);
  // A missing file returns false rather than raising an error, and the entries are kept.
  EXPECT_FALSE(repo.LoadFromFile(PathOf("missing.xml"), ""));
  EXPECT_EQ(repo.NumEntries(), 2);
  // Storing with a quote in the id is refused with EORVGeoMapError; a directory that does not
  // exist gives EInOutError.
  EXPECT_THROW(repo.StoreOnFile(PathOf("out.xml"), "quote\""), EORVGeoMapError);
  EXPECT_THROW(repo.StoreOnFile(PathOf("no/such/dir/out.xml"), ""), EInOutError);
}

TEST_F(SymbolFile, FailedStoreKeepsTheOldFile) {
  TSymbolRepository repo;
  Fill(repo, 2);
  repo.StoreOnFile(PathOf("sym.xml"), "a");
  const std::string before = ReadBytes("sym.xml");
  // The control character 0x01 in the id makes the store fail, and the earlier file must keep its
  // exact bytes.
  EXPECT_THROW(repo.StoreOnFile(PathOf("sym.xml"), "bad\x01"), EORVGeoMapError);
  EXPECT_EQ(ReadBytes("sym.xml"), before);
}

}  // namespace
}  // namespace orv
