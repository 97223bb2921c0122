// Adding, replacing, deleting and reading items; progress sequences; free functions.
#include <functional>
#include <limits>
#include <set>

#include "fixture.h"

namespace orv::test {
namespace {

// Adds a recorder of progress reports to the shared fixture; the tests that use it clear `reports`
// between the actions they compare.
struct ItemsTest : GeoDbTest {
  std::vector<int> reports;
  void Record(TGeoDB& db) {
    // The handler captures both the fixture and `db` by reference, so it is valid only while `db`
    // lives. Each call first checks that the sender is this very component, then appends the
    // percentage in arrival order.
    db.OnPercentDone = [this, &db](TComponent* sender, int p) {
      EXPECT_EQ(sender, &db);
      reports.push_back(p);
    };
  }
};

TEST_F(ItemsTest, AddingAnOutlineReportsProgress) {
  TGeoDB db;
  db.SetDBName(base);
  Record(db);
  db.AddBorder("b", {{10, 20}, {12, 25}, {11, 22}}, false, 1.0, 0, -5, -5, -5, -5, 0, 0, 0);
  // 33 and 67 are PercentOf(1, 3) and PercentOf(2, 3), as in the PercentOf table below.
  EXPECT_EQ(reports, (std::vector<int>{0, 0, 33, 67, 100}));
  reports.clear();
  // With reports disabled, the handler set above stays installed but is never called, so the town
  // added next leaves `reports` empty.
  db.SetOnPercDoneEnabled(false);
  Town(db, "quiet", 1, 1);
  EXPECT_TRUE(reports.empty());
}

// The box of an item comes from its outline (the given box values are ignored), from its position for
// a town, and is the empty box (90, −90, 180, −180) for an outline without points; a town has no block.
TEST_F(ItemsTest, BoxAndBlockOfEachKindOfItem) {
  TGeoDB db;
  db.SetDBName(base);
  Town(db, "first", 1, 1);  // the data file is no longer empty
  struct Row {
    const char* what;
    std::function<std::int32_t()> add;
    float latLow, latHigh, longLow, longHigh;
    std::int32_t numPoints;
    bool hasBlock;  // else BlobOffset is -1 and there is no outline to retrieve
    bool closed;
    TgdbPolygon outline;
  };
  const Row rows[] = {
      {"border",
       [&] {
         return db.AddBorder("b", {{10, 20}, {12, 25}, {11, 22}}, false, 1.0, 0, -5, -5, -5, -5, 0, 0, 0);
       },
       10,
       12,
       20,
       25,
       3,
       true,
       false,
       {{10, 20}, {12, 25}, {11, 22}}},
      {"river without points",
       [&] { return db.AddRiver("r", {}, 1.0, 0, 0, 0, 0, 0, 0, 0, 0); },
       90,
       -90,
       180,
       -180,
       0,
       true,
       false,
       {}},
      {"town",
       [&] {
         return db.AddTown("Wien", 1.0, 0, TSCoords{48.2f, 16.4f}, 0, 0, 0);
       },
       48.2f,
       48.2f,
       16.4f,
       16.4f,
       0,
       false,
       false,
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The size is taken before each add because the new block must start exactly where the data
    // file ended, as checked further down.
    const auto len = FileSize(base + ".orvgdd");
    ASSERT_GT(len, 0);
    const std::int32_t e = r.add();
    const TgdbData d = db.Data(e);
    EXPECT_EQ(d.LatLow, r.latLow);
    EXPECT_EQ(d.LatHigh, r.latHigh);
    EXPECT_EQ(d.LongLow, r.longLow);
    EXPECT_EQ(d.LongHigh, r.longHigh);
    EXPECT_EQ(d.Closed, r.closed);
    // The single point (1, 2) is a sentinel that shows whether RetrievePolygon wrote to `p` at
    // all.
    TgdbPolygon p{{1, 2}};
    if (r.hasBlock) {
      EXPECT_EQ(d.NumPoints, r.numPoints);
      EXPECT_EQ(d.BlobOffset, len);  // the block is appended to the data file
      EXPECT_TRUE(db.RetrievePolygon(e, p));
      EXPECT_EQ(p, r.outline);
    } else {
      EXPECT_EQ(d.BlobOffset, -1);
      // For a town, the location reads back as the low corner of its box, which has zero extent.
      EXPECT_EQ(ExtractLocation(d), (TSCoords{r.latLow, r.longLow}));
      EXPECT_FALSE(db.RetrievePolygon(e, p));
      EXPECT_EQ(p, (TgdbPolygon{{1, 2}}));  // left alone
    }
  }
  TgdbPolygon p{{1, 2}};
  EXPECT_FALSE(db.RetrievePolygon(db.NumEntries() + 1, p));  // beyond the last entry
  EXPECT_EQ(p, (TgdbPolygon{{1, 2}}));
}

TEST_F(ItemsTest, KindsAndClosedFlagsOfTheTypedOperations) {
  TGeoDB db;
  db.SetDBName(base);
  const TgdbPolygon poly{{1, 2}, {3, 4}};
  struct Row {
    std::int32_t entry;
    TgdbItem kind;
    bool closed;
  };
  // In a fresh database these adds fill entries 1 to 6 in order. A lake reads back closed and a
  // river, road or route reads back open, while border and city keep the flag they were given.
  const Row rows[] = {
      {db.AddBorder("a", poly, true, 0, 0, 0, 0, 0, 0, 0, 0, 0), gitBorder, true},
      {db.AddCity("b", poly, false, 0, 0, 0, 0, 0, 0, 0, 0, 0), gitCity, false},
      {db.AddLake("c", poly, 0, 0, 0, 0, 0, 0, 0, 0, 0), gitLake, true},
      {db.AddRiver("d", poly, 0, 0, 0, 0, 0, 0, 0, 0, 0), gitRiver, false},
      {db.AddRoad("e", poly, 0, 0, 0, 0, 0, 0, 0, 0, 0), gitRoad, false},
      {db.AddRoute("f", poly, 0, 0, 0, 0, 0, 0, 0, 0, 0), gitRoute, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(db.Data(r.entry).ItemKind, r.kind);
    EXPECT_EQ(db.Data(r.entry).Closed, r.closed);
    TgdbPolygon back;
    EXPECT_TRUE(db.RetrievePolygon(r.entry, back));
    EXPECT_EQ(back, poly);
  }
  // Each replacement gives the entry the kind of the call, not its former kind: entry 2 was a city
  // and becomes a lake, and entry 1 was a border and becomes a town.
  db.ReplaceLake(2, "l", {{5, 5}}, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  db.ReplaceRiver(3, "r", {{5, 5}}, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  db.ReplaceRoad(4, "r", {{5, 5}}, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  db.ReplaceRoute(5, "r", {{5, 5}}, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  db.ReplaceBorder(6, "r", {{5, 5}}, false, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  db.ReplaceTown(1, "t", 0, 0, TSCoords{7, 8}, 0, 0, 0);
  const TgdbItem kinds[] = {gitTown, gitLake, gitRiver, gitRoad, gitRoute, gitBorder};
  for (int e = 1; e <= 6; ++e) EXPECT_EQ(db.Data(e).ItemKind, kinds[e - 1]);
  // Entries 0 and 7 are out of range: the replacement neither throws nor adds, as the unchanged
  // count shows.
  for (std::int32_t bad : {0, 7}) db.ReplaceTown(bad, "x", 0, 0, TSCoords{1, 1}, 0, 0, 0);
  EXPECT_EQ(db.NumEntries(), 6);
  ExpectConsistent(db);
}

TEST_F(ItemsTest, IdentifiersGrowAndAreNeverReused) {
  TGeoDB db;
  // Before SetDBName no database is open, and adding returns -1 instead of an entry.
  EXPECT_EQ(Town(db, "closed", 1, 1), -1);
  db.SetDBName(base);
  EXPECT_EQ(Town(db, "a", 1, 1), 1);
  EXPECT_EQ(Town(db, "b", 1, 1), 2);
  EXPECT_EQ(db.Data(2).ItemId, 2);
  // Entry numbers close up after a deletion, but identifiers come from HighestID. So the next town
  // reuses entry 2 but gets identifier 3.
  db.DeleteData(2);
  EXPECT_EQ(Town(db, "c", 1, 1), 2);
  EXPECT_EQ(db.Data(2).ItemId, 3);
  EXPECT_EQ(db.HighestID(), 3);
}

TEST_F(ItemsTest, RetrievePolygonReportsEveryThirdPointOf250) {
  TGeoDB db;
  db.SetDBName(base);
  TgdbPolygon poly;
  for (int i = 0; i < 250; ++i) poly.push_back(TSCoords{static_cast<float>(i) / 10, static_cast<float>(-i)});
  const std::int32_t e = Border(db, "long", poly);
  Record(db);
  TgdbPolygon back;
  ASSERT_TRUE(db.RetrievePolygon(e, back));
  EXPECT_EQ(back, poly);
  std::vector<int> want{0};
  // Beyond the leading 0 and trailing 100, a report follows every third point, 3, 6, … 249, which
  // gives 83 reports. For example, point 3 of 250 gives 1.2 percent, which rounds to 1.
  for (int i = 3; i <= 249; i += 3) want.push_back(detail::PercentOf(i, 250));
  want.push_back(100);
  EXPECT_EQ(reports, want);
  EXPECT_EQ(reports[1], 1);  // 1.2 -> 1
  reports.clear();
  // Any entry below 1, down to the smallest int32, is read as entry 1 rather than rejected.
  for (std::int32_t low : {0, -3, std::numeric_limits<std::int32_t>::min()}) {  // below 1 reads entry 1
    back.clear();
    ASSERT_TRUE(db.RetrievePolygon(low, back)) << low;
    EXPECT_EQ(back, poly) << low;
  }
}

TEST(PercentOf, RoundsHalvesToEvenInIntegers) {
  struct Row {
    std::int64_t done, total;
    int want;
  };
  // Worked halves: 1/8 is 12.5 → 12 and 3/8 is 37.5 → 38; 1/200 is 0.5 → 0, 3/200 is 1.5 → 2 and
  // 5/200 is 2.5 → 2. Non-halves round to the nearest integer: 16384/40000 is 40.96 → 41.
  const Row rows[] = {{1, 8, 12},         {3, 8, 38},          {1, 200, 0}, {3, 200, 2},
                      {5, 200, 2},        {1, 3, 33},          {2, 3, 67},  {16384, 40000, 41},
                      {32768, 40000, 82}, {40000, 40000, 100}, {0, 7, 0}};
  for (const Row& r : rows) EXPECT_EQ(detail::PercentOf(r.done, r.total), r.want) << r.done << "/" << r.total;
}

TEST_F(ItemsTest, UpdateBasicDataKeepsTheBlockAndFixesIndexes) {
  TGeoDB db;
  db.SetDBName(base);
  const std::int32_t b = Border(db, "border", {{1, 1}, {2, 2}});
  const std::int32_t t = Town(db, "town", 5, 5);
  TgdbData d = db.Data(b);
  d.Name = TgdbName("renamed");  // zero after the text: stored blank-padded all the same
  d.Tag = 42;
  d.LatLow = -50;  // ignored for outlines
  // The stored block stays where the first add of a new database put it, 260, whatever offset the
  // record carries.
  d.BlobOffset = 999;
  db.UpdateBasicData(b, d);
  EXPECT_EQ(db.Data(b).Name.Str(), "renamed");
  EXPECT_EQ(db.Data(b).Tag, 42);
  EXPECT_EQ(db.Data(b).LatLow, 1.0f);
  EXPECT_EQ(db.Data(b).BlobOffset, 260);
  TgdbData td = db.Data(t);
  td.LatLow = td.LatHigh = -30;
  db.UpdateBasicData(t, td);
  // Lowering the town's latitude to -30 moves it to the front of the LatLow index, so the update
  // re-sorts the indexes.
  EXPECT_EQ(db.IxLatLow(1).index, t);
  ExpectConsistent(db);
  // A NaN coordinate is refused with EORVGeoDBError.
  td.LongLow = std::nanf("");
  EXPECT_THROW(db.UpdateBasicData(t, td), EORVGeoDBError);
  const auto sum = ReadBytes(base + ".orvgds");
  EXPECT_EQ(sum[4], 7);
  for (std::size_t i = 12; i < 64; ++i) ASSERT_EQ(sum[i], 0x20) << i;
  // Reopening rereads the files: the earlier rename and move survive, and the refused NaN update
  // left them intact.
  db.SetDBName(base);  // the summary file holds the change
  EXPECT_EQ(db.Data(b).Name.Str(), "renamed");
  EXPECT_EQ(db.Data(t).LatLow, -30.0f);
}

TEST_F(ItemsTest, GarbageCollectionCompactsAndKeepsEverything) {
  TGeoDB db;
  db.SetDBName(base);
  const TgdbPolygon poly{{1, 2}, {3, 4}, {5, 6}};
  Border(db, "a", poly);
  Border(db, "b", poly);
  const std::uint8_t bytes[5] = {9, 8, 7, 6, 5};
  TMetaInfo m;
  m.Comment.Assign("c");
  db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, m, bytes, 5);
  // Each replacement writes a fresh block for entry 1, leaving the previous one unreferenced in
  // the data file until compaction.
  for (int i = 0; i < 3; ++i) db.ReplaceBorder(1, "a", poly, true, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  db.DeleteData(2);  // entry 2 is now the object
  Town(db, "t", 1, 1);
  const auto before = FileSize(base + ".orvgdd");
  db.GarbageCollection();
  // Only the live blocks remain after compaction, so the file shrinks to this fixed size.
  EXPECT_EQ(FileSize(base + ".orvgdd"), 260 + 24 + 1024 + 5);
  EXPECT_LT(FileSize(base + ".orvgdd"), before);
  TgdbPolygon back;
  ASSERT_TRUE(db.RetrievePolygon(1, back));
  EXPECT_EQ(back, poly);
  TMetaInfo mi;
  TMemoryStream s;
  ASSERT_TRUE(db.RetrieveBLOB(2, mi, s));
  EXPECT_EQ(s.Bytes(), std::vector<std::uint8_t>(bytes, bytes + 5));
  EXPECT_EQ(mi, m);
  db.SetDBName(base);
  ASSERT_TRUE(db.RetrievePolygon(1, back));
  EXPECT_EQ(back, poly);
  // Four adds give HighestID 4. Neither the replacements nor the compaction consumed or reset
  // identifiers.
  EXPECT_EQ(db.HighestID(), 4);
  ExpectConsistent(db);
  // No temporary file is left: the seven files and, while the database is open, its journal and
  // its lock file.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"db.orvgds", "db.orvgdd", "db.orvgi0", "db.orvgi1", "db.orvgi2",
                                          "db.orvgi3", "db.orvgi4", "db.orvgj", "db.orvglock"}));
  db.Close();
  // After Close, only the seven database files remain; the journal and the lock file are gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
            7);
}

TEST_F(ItemsTest, InterruptedCompactionIsFinishedOrDiscardedOnOpening) {
  const TgdbPolygon poly{{1, 2}, {3, 4}};
  {
    TGeoDB db;
    db.SetDBName(base);
    Border(db, "a", poly);
    db.ReplaceBorder(1, "a", poly, true, 0, 0, 0, 0, 0, 0, 0, 0, 0);  // leaves 16 unreferenced bytes
  }
  const auto data = ReadBytes(base + ".orvgdd");
  const auto sum = ReadBytes(base + ".orvgds");
  // Without the journal the new files are an unfinished compaction: they are removed.
  WriteBytes(base + ".orvgdd.gc", {1, 2, 3});
  WriteBytes(base + ".orvgds.gc", {4});
  {
    TGeoDB db;
    db.SetDBName(base);
    TgdbPolygon back;
    ASSERT_TRUE(db.RetrievePolygon(1, back));
    EXPECT_EQ(back, poly);
  }
  // Opening removed both .gc files and left the data file byte for byte as it was.
  EXPECT_FALSE(std::filesystem::exists(base + ".orvgdd.gc"));
  EXPECT_FALSE(std::filesystem::exists(base + ".orvgds.gc"));
  EXPECT_EQ(ReadBytes(base + ".orvgdd"), data);
  // With the journal the compaction was complete: a crash after the first rename is finished.
  {
    TGeoDB db;
    db.SetDBName(base);
    db.GarbageCollection();
  }
  const auto compactData = ReadBytes(base + ".orvgdd");
  const auto compactSum = ReadBytes(base + ".orvgds");
  // The 16 unreferenced bytes are gone after compaction.
  EXPECT_EQ(compactData.size(), 276u);
  WriteBytes(base + ".orvgds", sum);  // the old summary is back, as if its rename had not happened
  WriteBytes(base + ".orvgds.gc", compactSum);
  // An empty .orvggc file serves as the journal that marks the compaction as complete.
  WriteBytes(base + ".orvggc", {});
  TGeoDB db;
  db.SetDBName(base);
  // Opening finished the rename: the summary is now the compacted one and the journal is removed.
  EXPECT_EQ(ReadBytes(base + ".orvgds"), compactSum);
  EXPECT_FALSE(std::filesystem::exists(base + ".orvggc"));
  TgdbPolygon back;
  ASSERT_TRUE(db.RetrievePolygon(1, back));
  EXPECT_EQ(back, poly);
}

TEST_F(ItemsTest, ExportDataDebugWritesAReadableDump) {
  TGeoDB db;
  db.SetDBName(base);
  Town(db, "Wien", 48, 16);
  db.ExportDataDebug(dir + "/dump.txt");
  const auto bytes = ReadBytes(dir + "/dump.txt");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("HighestID: 1"), std::string::npos);
  // The dump is tab-separated, so the name appears between tabs.
  EXPECT_NE(text.find("\tWien\t"), std::string::npos);
  EXPECT_NE(text.find("Index 4 (LongHigh)"), std::string::npos);
  // The dump never replaces one of the database's files.
  const auto sum = ReadBytes(base + ".orvgds");
  // Any path naming one of the database's own files is refused before anything is written.
  for (const char* ext : {".orvgds", ".orvgdd", ".orvgi2"})
    EXPECT_THROW(db.ExportDataDebug(base + ext), EORVGeoDBError) << ext;
  EXPECT_EQ(ReadBytes(base + ".orvgds"), sum);
  EXPECT_EQ(db.Data(1).Name.Str(), "Wien");
}

TEST_F(ItemsTest, WhatReportsProgressAndWhatDoesNot) {
  TGeoDB db;
  Record(db);
  struct Row {
    const char* what;
    std::function<void()> run;
    std::vector<int> want;
  };
  // The rows run in order against one component, so each depends on the ones before. Replacing
  // acts on the town added in the row above, and the last row runs on a database already closed by
  // SetDBName("").
  const Row rows[] = {
      {"opening", [&] { db.SetDBName(base); }, {}},
      {"adding a town", [&] { Town(db, "t", 1, 1); }, {0, 100}},
      {"replacing",
       [&] {
         db.ReplaceTown(1, "r", 0, 0, TSCoords{3, 3}, 0, 0, 0);
       },
       {0, 100}},
      {"replacing out of range",
       [&] {
         // Entry 9 does not exist, so the call returns without any report.
         db.ReplaceTown(9, "r", 0, 0, TSCoords{3, 3}, 0, 0, 0);
       },
       {}},
      {"setters",
       [&] {
         db.SetDescription("d");
         db.SetRevision(2);
         db.SetLazyWrite(true);
         db.SetLazyWrite(false);
       },
       {}},
      {"deleting", [&] { db.DeleteData(1); }, {}},
      {"closing", [&] { db.SetDBName(""); }, {}},
      {"closed",
       [&] {
         // On a closed database neither reading nor adding reports progress, and neither throws.
         TgdbPolygon p;
         db.RetrievePolygon(1, p);
         Town(db, "x", 1, 1);
       },
       {}},
  };
  for (const Row& r : rows) {
    reports.clear();
    r.run();
    EXPECT_EQ(reports, r.want) << r.what;
  }
}

TEST(FreeFunctions, ClearRecordsAndHemisphereTexts) {
  TgdbData d;
  d.ItemId = 5;
  d.NumPoints = 17;
  d.Name = MakeItemName("x");
  // Clearing resets identifier, block offset and kind and blanks the name, but it leaves NumPoints
  // untouched.
  ClearGdbData(d);
  EXPECT_EQ(d.ItemId, 0);
  EXPECT_EQ(d.BlobOffset, -1);
  EXPECT_EQ(d.ItemKind, gitUndefined);
  EXPECT_EQ(d.NumPoints, 17);
  EXPECT_TRUE(d.Name.Empty());
  // A blank name is padded with 0x20 bytes, not zeros.
  EXPECT_EQ(d.Name.Bytes()[1], 0x20);
  EXPECT_GT(d.Date, 40000.0);
  TMetaInfo m;
  m.Keywords.Assign("k");
  ClearMetaInfo(m);
  EXPECT_EQ(m, TMetaInfo{});
  // GDB_ITEMNAMES is indexed by item kind.
  EXPECT_EQ(GDB_ITEMNAMES[gitBLOB], std::string("BLOB"));
  EXPECT_EQ(GDB_ITEMNAMES[gitUndefined], std::string("Undefined"));
  struct Row {
    std::string text, suffix;
  };
  // -95 is clamped to the magnitude of 90: its text equals that of 90 with " N" replaced by " S".
  // Zero counts as north, any negative longitude as west, and 200 as east.
  const Row rows[] = {
      {GeoLatitude(-95, dfDecDeg, 1),
       GeoLatitude(90, dfDecDeg, 1).substr(0, GeoLatitude(90, dfDecDeg, 1).size() - 2) + " S"},
      {GeoLatitude(0, dfDecDeg, 1), " N"},
      {GeoLongitude(-0.5, dfDegMin, 0), " W"},
      {GeoLongitude(200, dfDecDeg, 0), " E"}};
  // Only the hemisphere suffix is compared, so the rows do not depend on number formatting.
  for (const Row& r : rows) {
    ASSERT_GE(r.text.size(), r.suffix.size());
    EXPECT_EQ(r.text.substr(r.text.size() - r.suffix.size()), r.suffix) << r.text;
  }
}

}  // namespace
}  // namespace orv::test
