// Binary objects: from files, memory blocks and streams, read back into all three; safe targets.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <limits>

#include <platform/core/files.h>
#include "fixture.h"

namespace orv::test {
namespace {

// Each test opens a database at the fixture's base name, records every percentage passed to
// OnPercentDone in reports, and passes meta, with a keyword and caption, to every object it adds.
struct BlobsTest : GeoDbTest {
  TGeoDB db;
  std::vector<int> reports;
  TMetaInfo meta;
  void SetUp() override {
    GeoDbTest::SetUp();
    db.SetDBName(base);
    // The callback appends and never clears, and tests compare the whole sequence, so a test
    // clears reports before the call it measures.
    db.OnPercentDone = [this](TComponent*, int p) { reports.push_back(p); };
    meta.Keywords.Assign("kw");
    meta.Caption.Assign("caption");
  }
  // Byte i is (i*7+3) truncated to 8 bits: i=0 gives 3, i=37 gives 262-256=6. A shifted or
  // truncated copy therefore fails the byte comparison.
  std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
  }
  std::string MakeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    WriteBytes(path, bytes);
    return path;
  }
};

TEST_F(BlobsTest, FromFileReportsAndTakesTheFileDate) {
  const auto bytes = Pattern(40000);
  const std::string path = MakeFile("photo.jpg", bytes);
  // Access and modification times are both set to 1,000,000,000 s after the epoch, so the stored
  // date can be told apart from the 12345.0 passed in.
  struct utimbuf t {
    1000000000, 1000000000
  };
  ASSERT_EQ(::utime(path.c_str(), &t), 0);
  const std::int32_t e = db.AddBLOB(path, 12345.0, 0, 1, 2, 3, 4, 0, 0, 0, meta);
  // 41 and 82 are the rounded shares of 16384 and 32768 in 40000 bytes. Added from a file, the
  // final 100 is reported twice; the memory form at 573 reports it once.
  EXPECT_EQ(reports, (std::vector<int>{0, 41, 82, 100, 100}));
  const TgdbData d = db.Data(e);
  EXPECT_EQ(d.Size, 40000);
  EXPECT_EQ(d.Name.Str(), "photo.jpg");
  // 1,000,000,000 s after 1970-01-01 (day 25569 of the date-time count), in local time.
  const std::time_t set = 1000000000;
  struct tm local {};
  ASSERT_NE(::localtime_r(&set, &local), nullptr);
  // 1e9/86400 is about 11574.07 days, so with 25569 added the expected date is about 37143.07 plus
  // the local offset. tm_gmtoff carries that offset, so the test holds in any time zone.
  EXPECT_NEAR(d.Date, 25569 + (1000000000.0 + local.tm_gmtoff) / 86400, 1e-9);
  // This proves that the date argument is ignored when the content comes from a file.
  EXPECT_NE(d.Date, 12345.0);
  EXPECT_EQ(d.LatHigh, 2.0f);  // the box as passed
  TMetaInfo back;
  TMemoryStream s;
  ASSERT_TRUE(db.RetrieveBLOB(e, back, s));
  EXPECT_EQ(s.Bytes(), bytes);
  // Reading into a stream leaves its position at the end of the written content.
  EXPECT_EQ(s.Position(), 40000);
  // FilePath holds the source path as given to AddBLOB.
  EXPECT_EQ(back.FilePath.Str(), path);
  EXPECT_EQ(back.Caption.Str(), "caption");
}

TEST_F(BlobsTest, FromMemoryReportsFullBlocksOnly) {
  const auto bytes = Pattern(40000);
  const std::int32_t e = db.AddBLOB("mem", 5.0, 0, 0, 0, 0, 0, 0, 0, 0, meta, bytes.data(), 40000);
  EXPECT_EQ(reports, (std::vector<int>{0, 41, 82, 100}));
  EXPECT_EQ(db.Data(e).Date, 5.0);
  std::vector<std::uint8_t> buf(40000);
  TMetaInfo back;
  reports.clear();
  ASSERT_TRUE(db.RetrieveBLOB(e, back, buf.data(), 40000));
  EXPECT_EQ(buf, bytes);
  // Reading into a block reports the same sequence as adding from a file, including the doubled
  // 100.
  EXPECT_EQ(reports, (std::vector<int>{0, 41, 82, 100, 100}));
  EXPECT_EQ(back, meta);
  try {
    // A buffer one byte short of the stored size throws rather than truncating. The component name
    // in the message is empty because db has none.
    db.RetrieveBLOB(e, back, buf.data(), 39999);
    FAIL() << "no error";
  } catch (const EORVGeoDBError& err) {
    EXPECT_STREQ(err.what(),
                 "Component \"\": RetrieveBLOB: BLOB to be retrieved is larger than SizeOfBlobData.");
  }
}

TEST_F(BlobsTest, StreamFormsAndEmptyObject) {
  TMemoryStream in;
  const auto bytes = Pattern(100);
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(50);  // the whole content is taken whatever the position
  const std::int32_t e = db.AddBLOB("s", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, in);
  EXPECT_EQ(db.Data(e).Size, 100);
  TMemoryStream empty;
  // An empty stream still makes an object. The file size below counts 1024 for it and no content
  // bytes.
  const std::int32_t z = db.AddBLOB("zero", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, empty);
  EXPECT_EQ(FileSize(base + ".orvgdd"), 260 + 1024 + 100 + 1024);
  TMetaInfo back;
  const std::string target = dir + "/zero.out";
  // Retrieving the empty object creates a zero-length target file.
  ASSERT_TRUE(db.RetrieveBLOB(z, target, back));
  EXPECT_EQ(FileSize(target), 0);
  // Replacing keeps entry e and takes both the new name and the new, empty size.
  db.ReplaceBLOB(e, "s2", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, empty);
  EXPECT_EQ(db.Data(e).Size, 0);
  EXPECT_EQ(db.Data(e).Name.Str(), "s2");
  ExpectConsistent(db);
}

TEST_F(BlobsTest, RetrieveToAFolderUsesTheSafeName) {
  const auto bytes = Pattern(10);
  struct Row {
    std::string name;
    std::string file;  // empty: refused
  };
  const Row rows[] = {{"map.jpg", "map.jpg"},
                      {"../../evil.txt", "....evil.txt"},
                      {"a/b\\c:d", "abcd"},
                      {"..", ""},
                      {"  ", ""}};
  for (const Row& r : rows) {
    const std::int32_t e = db.AddBLOB(r.name, 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, bytes.data(), 10);
    TMetaInfo back;
    // The folder is made afresh for each row and removed at 641, so each row sees only its own
    // output.
    std::filesystem::create_directory(dir + "/out");
    if (r.file.empty()) {
      // The meta information is read and 0 reported before the target is found invalid.
      reports.clear();
      try {
        // A target ending in a slash is a folder, and the file name comes from the stored name.
        db.RetrieveBLOB(e, dir + "/out/", back);
        ADD_FAILURE() << r.name << ": no error";
      } catch (const EORVGeoDBError& err) {
        EXPECT_STREQ(err.what(), "Component \"\": RetrieveBLOB: invalid filename.") << r.name;
      }
      EXPECT_EQ(back, meta) << r.name;
      EXPECT_EQ(reports, std::vector<int>{0}) << r.name;
    } else {
      ASSERT_TRUE(db.RetrieveBLOB(e, dir + "/out/", back)) << r.name;
      EXPECT_EQ(ReadBytes(dir + "/out/" + r.file), bytes) << r.name;
    }
    std::filesystem::remove_all(dir + "/out");
  }
  // No row writes outside out/.
  EXPECT_FALSE(std::filesystem::exists(dir + "/evil.txt"));
}

TEST_F(BlobsTest, EmptyTargetMeansTheCurrentFolderAndBackslashAFolder) {
  const auto bytes = Pattern(12);
  const std::int32_t e = db.AddBLOB("plan.pdf", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, bytes.data(), 12);
  TMetaInfo back;
  std::filesystem::create_directory(dir + "/win");
  // A trailing backslash marks a folder just as a slash does.
  ASSERT_TRUE(db.RetrieveBLOB(e, dir + "/win\\", back));
  EXPECT_EQ(ReadBytes(dir + "/win/plan.pdf"), bytes);
  const auto cwd = std::filesystem::current_path();
  // The working folder is restored before the assertion, so a failure cannot leave later tests in
  // the wrong folder.
  std::filesystem::current_path(dir + "/win");
  // The file is deleted first, so its presence afterwards shows the empty target wrote into the
  // current folder.
  std::filesystem::remove("plan.pdf");
  const bool ok = db.RetrieveBLOB(e, "", back);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ReadBytes(dir + "/win/plan.pdf"), bytes);
}

// All three forms report the same sequence for an object. For a town every form returns false; the
// file form reports nothing, while block and stream report 0 and 100.
TEST_F(BlobsTest, ProgressOfTheThreeReadingForms) {
  const auto bytes = Pattern(40000);
  const std::int32_t e = db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, bytes.data(), 40000);
  const std::int32_t t = Town(db, "t", 1, 1);
  std::vector<std::uint8_t> buf(40000);
  struct Row {
    const char* form;
    std::int32_t entry;
    std::function<bool(std::int32_t, TMetaInfo&)> read;
    std::vector<int> want;
  };
  const auto toFile = [&](std::int32_t n, TMetaInfo& m) { return db.RetrieveBLOB(n, dir + "/o.out", m); };
  const auto toBlock = [&](std::int32_t n, TMetaInfo& m) { return db.RetrieveBLOB(n, m, buf.data(), 40000); };
  const auto toStream = [&](std::int32_t n, TMetaInfo& m) {
    TMemoryStream s;
    return db.RetrieveBLOB(n, m, s);
  };
  const Row rows[] = {
      {"file", e, toFile, {0, 41, 82, 100, 100}},     {"block", e, toBlock, {0, 41, 82, 100, 100}},
      {"stream", e, toStream, {0, 41, 82, 100, 100}}, {"file, a town", t, toFile, {}},
      {"block, a town", t, toBlock, {0, 100}},        {"stream, a town", t, toStream, {0, 100}},
  };
  for (const Row& r : rows) {
    reports.clear();
    TMetaInfo m;
    // Only the object entry reads successfully.
    EXPECT_EQ(r.read(r.entry, m), r.entry == e) << r.form;
    EXPECT_EQ(reports, r.want) << r.form;
  }
}

// Only entry 1 exists, so 0, -1 and 2 are out of range. Neither the file form nor the memory form
// of ReplaceBLOB may add an entry or change a byte of either database file.
TEST_F(BlobsTest, ReplacingOutOfRangeDoesNothing) {
  const std::string src = MakeFile("src.bin", Pattern(20));
  db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, "abc", 3);
  const auto data = ReadBytes(base + ".orvgdd");
  const auto sum = ReadBytes(base + ".orvgds");
  for (std::int32_t bad : {0, -1, 2}) {
    db.ReplaceBLOB(bad, src, 0, 0, 0, 0, 0, 0, 0, 0, 0, meta);
    db.ReplaceBLOB(bad, "m", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, "xy", 2);
  }
  EXPECT_EQ(db.NumEntries(), 1);
  EXPECT_EQ(db.HighestID(), 1);
  EXPECT_EQ(ReadBytes(base + ".orvgdd"), data);
  EXPECT_EQ(ReadBytes(base + ".orvgds"), sum);
}

TEST_F(BlobsTest, NotAnObject) {
  const std::int32_t t = Town(db, "t", 1, 1);
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(1);
  TMetaInfo back;
  back.Comment.Assign("keep");
  // A refused read leaves the stream's size and position and the caller's meta untouched.
  EXPECT_FALSE(db.RetrieveBLOB(t, back, s));
  EXPECT_EQ(s.Size(), 3);
  EXPECT_EQ(s.Position(), 1);
  EXPECT_EQ(back.Comment.Str(), "keep");
  EXPECT_FALSE(db.RetrieveBLOB(t, dir + "/x", back));
  EXPECT_FALSE(db.RetrieveBLOB(99, back, s));
  EXPECT_FALSE(db.RetrieveBLOB(std::numeric_limits<std::int32_t>::min(), back, s));  // entry 1, a town
  EXPECT_FALSE(db.RetrieveBLOB(std::numeric_limits<std::int32_t>::min(), dir + "/x", back));
  EXPECT_FALSE(db.GetMetaInfo(t, back));
  EXPECT_FALSE(db.UpdateMetaInfo(t, back));
  EXPECT_FALSE(std::filesystem::exists(dir + "/x"));
  // With no database name set, AddBLOB returns -1 and RetrieveBLOB returns false.
  TGeoDB closed;
  EXPECT_EQ(closed.AddBLOB("n", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, "x", 1), -1);
  EXPECT_FALSE(closed.RetrieveBLOB(1, back, s));
}

TEST_F(BlobsTest, DisplayNameAndOriginalPath) {
  const std::string tmp = MakeFile("tmp123.bin", Pattern(30));
  const std::int32_t a = db.AddBLOB(tmp, "C:\\photos\\holiday.jpg", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta);
  EXPECT_EQ(db.Data(a).Name.Str(), "holiday.jpg");
  TMetaInfo back;
  ASSERT_TRUE(db.GetMetaInfo(a, back));
  EXPECT_EQ(back.FilePath.Str(), tmp);
  const std::int32_t b = db.AddBLOB(tmp, "x/shown.png", "/orig/path.png", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta);
  ASSERT_TRUE(db.GetMetaInfo(b, back));
  EXPECT_EQ(back.FilePath.Str(), "/orig/path.png");
  EXPECT_EQ(db.Data(b).Name.Str(), "shown.png");
  // A long source path is opened in full; only the stored path is cut to 127 characters.
  const std::string longDir = dir + "/" + std::string(120, 'd');
  std::filesystem::create_directory(longDir);
  const std::string longPath = longDir + "/file.bin";
  WriteBytes(longPath, Pattern(7));
  const std::int32_t c = db.AddBLOB(longPath, 0, 0, 0, 0, 0, 0, 0, 0, 0, meta);
  ASSERT_TRUE(db.GetMetaInfo(c, back));
  // FilePath keeps only the first 127 characters, yet the 7 bytes were read from the full path.
  EXPECT_EQ(back.FilePath.Str(), longPath.substr(0, 127));
  EXPECT_EQ(db.Data(c).Size, 7);
  // Replacing from a file updates the size from 7 to 30 in the same entry.
  db.ReplaceBLOB(c, tmp, 0, 0, 0, 0, 0, 0, 0, 0, 0, meta);
  EXPECT_EQ(db.Data(c).Size, 30);
}

TEST_F(BlobsTest, OwnFilesAreNeverSourcesOrTargets) {
  const auto bytes = Pattern(10);
  const std::int32_t e = db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, bytes.data(), 10);
  const auto data = ReadBytes(base + ".orvgdd");
  const auto sum = ReadBytes(base + ".orvgds");
  // The database's own files are refused both as retrieval targets and as sources.
  for (const char* ext : {".orvgds", ".orvgdd", ".orvgi0", ".orvgi3"}) {
    TMetaInfo back;
    EXPECT_THROW(db.RetrieveBLOB(e, base + ext, back), EORVGeoDBError) << ext;
    EXPECT_THROW(db.AddBLOB(base + ext, 0, 0, 0, 0, 0, 0, 0, 0, 0, meta), EORVGeoDBError) << ext;
  }
  // A folder source throws EORVGeoDBError, while a missing source throws EInOutError. Afterwards
  // both files are unchanged and HighestID is still 1.
  EXPECT_THROW(db.AddBLOB(dir, 0, 0, 0, 0, 0, 0, 0, 0, 0, meta), EORVGeoDBError);  // a folder
  EXPECT_THROW(db.AddBLOB(dir + "/missing", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta),
               EInOutError);  // nothing written
  EXPECT_EQ(ReadBytes(base + ".orvgdd"), data);
  EXPECT_EQ(ReadBytes(base + ".orvgds"), sum);
  EXPECT_EQ(db.HighestID(), 1);
}

TEST_F(BlobsTest, MetaInfoUpdateInPlace) {
  const std::int32_t e = db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, meta, "abc", 3);
  TMetaInfo m = meta;
  // The 300 characters are cut to 255 on storage.
  m.Descriptor.Assign(std::string(300, 'z'));  // cut to 255
  ASSERT_TRUE(db.UpdateMetaInfo(e, m));
  TMetaInfo back;
  ASSERT_TRUE(db.GetMetaInfo(e, back));
  EXPECT_EQ(back.Descriptor.Str(), std::string(255, 'z'));
  std::vector<std::uint8_t> out(3);
  // Updating the meta information leaves the stored content unchanged.
  ASSERT_TRUE(db.RetrieveBLOB(e, back, out.data(), 3));
  EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
}

}  // namespace
}  // namespace orv::test
