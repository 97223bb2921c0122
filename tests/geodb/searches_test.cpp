// The closest-position searches of every index on a filled database, and replacing an object by a file.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <functional>

#include "fixture.h"

namespace orv::test {
namespace {

struct SearchesTest : GeoDbTest {
  TGeoDB db;
  void SetUp() override {
    GeoDbTest::SetUp();
    db.SetDBName(base);
  }
};

// Five borders whose boxes put distinct keys in a different order in each index (added in this
// order, identifiers 1..5): LatLow 30 10 50 20 40, LatHigh 35 60 55 25 45, LongLow −5 15 0 25 −20,
// LongHigh 5 20 30 28 −10.
TEST_F(SearchesTest, ClosestPositionInEachIndex) {
  const TgdbPolygon boxes[] = {{{30, -5}, {35, 5}},
                               {{10, 15}, {60, 20}},
                               {{50, 0}, {55, 30}},
                               {{20, 25}, {25, 28}},
                               {{40, -20}, {45, -10}}};
  for (const TgdbPolygon& b : boxes) Border(db, "b", b);
  db.DeleteData(1);                         // identifiers 2..5 remain, entry 1 now holds the former entry 5
  Border(db, "late", {{30, -5}, {35, 5}});  // identifier 6 with the deleted item's box
  ASSERT_EQ(db.NumEntries(), 5);
  ExpectConsistent(db);
  using Search = std::function<std::int32_t(double)>;
  struct Row {
    const char* what;
    Search search;
    double v;
    std::int32_t pos;  // from 1; NumEntries + 1 when every key is smaller
  };
  const Row rows[] = {
      // Identifiers 2 3 4 5 6.
      {"identifier found first", [&](double v) { return db.GetClosestItemIDIx(static_cast<int>(v)); }, 2, 1},
      {"identifier found inside", [&](double v) { return db.GetClosestItemIDIx(static_cast<int>(v)); }, 5, 4},
      {"identifier of the deleted item", [&](double v) { return db.GetClosestItemIDIx(static_cast<int>(v)); },
       1, 1},
      {"identifier beyond the last", [&](double v) { return db.GetClosestItemIDIx(static_cast<int>(v)); }, 7,
       6},
      // LatHigh keys 25 35 45 55 60.
      {"LatHigh found", [&](double v) { return db.GetClosestLatHighIx(v); }, 45, 3},
      {"LatHigh between", [&](double v) { return db.GetClosestLatHighIx(v); }, 50, 4},
      {"LatHigh below all", [&](double v) { return db.GetClosestLatHighIx(v); }, -90, 1},
      {"LatHigh above all", [&](double v) { return db.GetClosestLatHighIx(v); }, 61, 6},
      {"LatHigh last", [&](double v) { return db.GetClosestLatHighIx(v); }, 60, 5},
      // LongLow keys −20 −5 0 15 25.
      {"LongLow found", [&](double v) { return db.GetClosestLongLowIx(v); }, 0, 3},
      {"LongLow between", [&](double v) { return db.GetClosestLongLowIx(v); }, -10, 2},
      {"LongLow below all", [&](double v) { return db.GetClosestLongLowIx(v); }, -180, 1},
      {"LongLow above all", [&](double v) { return db.GetClosestLongLowIx(v); }, 25.5, 6},
      {"LongLow first", [&](double v) { return db.GetClosestLongLowIx(v); }, -20, 1},
      // LongHigh keys −10 5 20 28 30.
      {"LongHigh found", [&](double v) { return db.GetClosestLongHighIx(v); }, 28, 4},
      {"LongHigh between", [&](double v) { return db.GetClosestLongHighIx(v); }, 6, 3},
      {"LongHigh below all", [&](double v) { return db.GetClosestLongHighIx(v); }, -11, 1},
      {"LongHigh above all", [&](double v) { return db.GetClosestLongHighIx(v); }, 31, 6},
      // A key compared as a double: 5 + 1e-9 is above the single 5.
      {"LongHigh just above a key", [&](double v) { return db.GetClosestLongHighIx(v); }, 5 + 1e-9, 3},
  };
  for (const Row& r : rows) EXPECT_EQ(r.search(r.v), r.pos) << r.what;
  // Each found position holds the key searched for, and the item behind it has that key.
  EXPECT_EQ(db.IxItemID(db.GetClosestItemIDIx(5)).ItemID, 5);
  EXPECT_EQ(db.Data(db.IxItemID(db.GetClosestItemIDIx(5)).index).ItemId, 5);
  EXPECT_EQ(db.IxLatHigh(db.GetClosestLatHighIx(45)).LLValue, 45.0f);
  EXPECT_EQ(db.Data(db.IxLatHigh(db.GetClosestLatHighIx(45)).index).LatHigh, 45.0f);
  EXPECT_EQ(db.IxLongLow(db.GetClosestLongLowIx(0)).LLValue, 0.0f);
  EXPECT_EQ(db.Data(db.IxLongLow(db.GetClosestLongLowIx(0)).index).LongLow, 0.0f);
  EXPECT_EQ(db.IxLongHigh(db.GetClosestLongHighIx(28)).LLValue, 28.0f);
  EXPECT_EQ(db.Data(db.IxLongHigh(db.GetClosestLongHighIx(28)).index).LongHigh, 28.0f);
  // A closed database has nothing to search: position 1.
  db.Close();
  EXPECT_EQ(db.GetClosestItemIDIx(3), 1);
  EXPECT_EQ(db.GetClosestLatHighIx(45), 1);
  EXPECT_EQ(db.GetClosestLongLowIx(0), 1);
  EXPECT_EQ(db.GetClosestLongHighIx(28), 1);
}

// Replacing an object by a file: the content is the file's, the meta information is the caller's
// with FilePath the file's path, the name is the file's name, the date is the file's modification
// time, and the entry and its identifier stay.
TEST_F(SearchesTest, ReplaceObjectByAFile) {
  TMetaInfo first;
  first.Keywords.Assign("old");
  first.Comment.Assign("first comment");
  const std::uint8_t old[4] = {1, 2, 3, 4};
  Town(db, "before", 1, 1);
  const std::int32_t e = db.AddBLOB("memo", 100.0, 0, 1, 2, 3, 4, 0, 0, 0, first, old, 4);
  Town(db, "after", 2, 2);
  const std::int32_t id = db.Data(e).ItemId;

  std::vector<std::uint8_t> bytes(3000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
  std::filesystem::create_directory(dir + "/src");
  const std::string path = dir + "/src/scan.tif";
  WriteBytes(path, bytes);
  struct utimbuf t {
    1200000000, 1200000000
  };
  ASSERT_EQ(::utime(path.c_str(), &t), 0);
  TMetaInfo second;
  second.Keywords.Assign("new");
  second.Caption.Assign("a scan");
  second.FilePath.Assign("ignored");
  db.ReplaceBLOB(e, path, 12345.0, 7, 10, 20, 30, 40, 5.5f, 9, 77, second);

  const TgdbData d = db.Data(e);
  EXPECT_EQ(d.ItemKind, gitBLOB);
  EXPECT_EQ(d.ItemId, id);  // the entry keeps its identifier
  EXPECT_EQ(d.Name.Str(), "scan.tif");
  EXPECT_EQ(d.Size, 3000);
  EXPECT_EQ(d.LatLow, 10.0f);
  EXPECT_EQ(d.LatHigh, 20.0f);
  EXPECT_EQ(d.LongLow, 30.0f);
  EXPECT_EQ(d.LongHigh, 40.0f);
  EXPECT_EQ(d.Tag, 77);
  EXPECT_EQ(d.ClassFlag, 9);
  // 1,200,000,000 s after 1970-01-01 (day 25569 of the date-time count), in local time.
  const std::time_t set = 1200000000;
  struct tm local {};
  ASSERT_NE(::localtime_r(&set, &local), nullptr);
  EXPECT_NEAR(d.Date, 25569 + (1200000000.0 + local.tm_gmtoff) / 86400, 1e-9);

  TMetaInfo back;
  TMemoryStream s;
  ASSERT_TRUE(db.RetrieveBLOB(e, back, s));
  EXPECT_EQ(s.Bytes(), bytes);
  TMetaInfo want = second;
  want.FilePath.Assign(path);
  EXPECT_EQ(back, want);
  EXPECT_EQ(back.Comment.Str(), "");  // nothing of the old meta information is left
  // The neighbours and the indexes are untouched, and all of it is on disk.
  EXPECT_EQ(db.Data(e - 1).Name.Str(), "before");
  EXPECT_EQ(db.Data(e + 1).Name.Str(), "after");
  ExpectConsistent(db);
  db.SetDBName(base);
  ASSERT_TRUE(db.RetrieveBLOB(e, back, s));
  EXPECT_EQ(s.Bytes(), bytes);
  EXPECT_EQ(back, want);
  EXPECT_EQ(db.Data(e).Name.Str(), "scan.tif");

  // A file that cannot be read leaves the object as it was.
  EXPECT_ANY_THROW(db.ReplaceBLOB(e, dir + "/src/missing.tif", 0, 0, 0, 0, 0, 0, 0, 0, 0, first));
  ASSERT_TRUE(db.RetrieveBLOB(e, back, s));
  EXPECT_EQ(s.Bytes(), bytes);
  EXPECT_EQ(back, want);
  EXPECT_EQ(db.Data(e).Name.Str(), "scan.tif");
}

}  // namespace
}  // namespace orv::test
