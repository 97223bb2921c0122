// Damaged, missing, foreign and write-protected files: never a crash, never lost data.
#include <sys/wait.h>

#include <limits>

#include "fixture.h"

namespace orv::test {
namespace {

struct RobustTest : GeoDbTest {
  // A database with towns 1..n (latitude = 10 * i) and a border as entry n + 1.
  void Make(int n) {
    TGeoDB db;
    db.SetDBName(base);
    for (int i = 1; i <= n; ++i)
      Town(db, "t" + std::to_string(i), static_cast<float>(10 * i), static_cast<float>(i));
    Border(db, "b", {{1, 2}, {3, 4}});
  }
  void PatchSummary(std::size_t entry, std::size_t offset, const void* bytes, std::size_t n) {
    auto sum = ReadBytes(base + ".orvgds");
    std::memcpy(sum.data() + (entry - 1) * 120 + offset, bytes, n);
    WriteBytes(base + ".orvgds", sum);
  }
  std::size_t FileCount() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
  }
};

TEST_F(RobustTest, AnUnopenableFileIsAnErrorAndNothingIsCreated) {
  struct Row {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Row rows[] = {
      {"a folder as summary file",
       [](const std::string& b) { std::filesystem::create_directory(b + ".orvgds"); }},
      {"a folder as data file",
       [](const std::string& b) { std::filesystem::create_directory(b + ".orvgdd"); }},
      // Opening a FIFO for reading would wait for a writer for ever.
      {"a FIFO as index file",
       [](const std::string& b) { ASSERT_EQ(::mkfifo((b + ".orvgi2").c_str(), 0644), 0); }},
  };
  for (const Row& r : rows) {
    TearDown();
    SetUp();
    r.make(base);
    TGeoDB db;
    EXPECT_THROW(db.SetDBName(base), EInOutError) << r.what;
    EXPECT_FALSE(db.IsOpen()) << r.what;
    EXPECT_EQ(FileCount(), 1u) << r.what;
  }
}

TEST_F(RobustTest, AFailedOpeningKeepsTheOpenDatabase) {
  Make(3);
  const std::string other = dir + "/other";
  std::filesystem::create_directory(other + ".orvgdd");
  TGeoDB db;
  db.SetDBName(base);
  db.SetDescription("first");
  EXPECT_THROW(db.SetDBName(other), EInOutError);
  EXPECT_EQ(db.DBName(), base);
  EXPECT_EQ(db.NumEntries(), 4);
  EXPECT_EQ(db.Description(), "first");
  EXPECT_EQ(db.SearchForItemID(2), 2);
  EXPECT_FALSE(std::filesystem::exists(other + ".orvgds"));
  EXPECT_GT(Town(db, "still works", 1, 1), 0);
  // A data file shorter than its header is refused the same way.
  WriteBytes(other + ".x", {});
  std::filesystem::remove(other + ".orvgdd");
  WriteBytes(other + ".orvgdd", std::vector<std::uint8_t>(100));
  EXPECT_THROW(db.SetDBName(other), EInOutError);
  EXPECT_EQ(db.DBName(), base);
  EXPECT_EQ(FileSize(other + ".orvgdd"), 100);
}

TEST_F(RobustTest, OpeningResetsTheHeaderAndRaisesHighestID) {
  Make(6);  // identifiers 1..7
  std::filesystem::remove(base + ".orvgdd");
  const std::string first = dir + "/first";
  TGeoDB db;
  db.SetDBName(first);
  db.SetDescription("from first");
  db.SetRevision(9);
  db.SetDBName(base);  // its data file is missing: a fresh header, nothing of "first"
  EXPECT_EQ(db.Description(), "");
  EXPECT_EQ(db.Revision(), 0);
  EXPECT_EQ(db.HighestID(), 7);
  const auto head = ReadBytes(base + ".orvgdd");
  EXPECT_EQ(I32At(head, 0), 7);
  for (std::size_t i = 8; i < 260; ++i) ASSERT_EQ(head[i], 0) << i;
  EXPECT_EQ(Town(db, "new", 1, 1), 8);
  EXPECT_EQ(db.Data(8).ItemId, 8) << "no duplicate identifier";
}

TEST_F(RobustTest, DamagedIndexesAreRebuilt) {
  struct Row {
    const char* what;
    std::function<void(const std::string& dir, const std::string& base)> damage;
  };
  const Row rows[] = {
      {"all index files lost",
       [](const std::string&, const std::string& b) {
         for (const char* e : kIndexExt) std::filesystem::remove(b + e);
       }},
      {"one index file empty",
       [](const std::string&, const std::string& b) { WriteBytes(b + ".orvgi2", {}); }},
      {"right count, two records swapped",
       [](const std::string&, const std::string& b) {
         auto ix = ReadBytes(b + ".orvgi1");
         std::swap_ranges(ix.begin(), ix.begin() + 8, ix.begin() + 8);
         WriteBytes(b + ".orvgi1", ix);
       }},
      {"right count, stale key",
       [](const std::string&, const std::string& b) {
         auto ix = ReadBytes(b + ".orvgi3");
         const float k = 2.5f;
         std::memcpy(ix.data() + 16, &k, 4);
         WriteBytes(b + ".orvgi3", ix);
       }},
      {"position out of range",
       [](const std::string&, const std::string& b) {
         auto ix = ReadBytes(b + ".orvgi0");
         const std::int32_t p = 1000000;
         std::memcpy(ix.data() + 4, &p, 4);
         WriteBytes(b + ".orvgi0", ix);
       }},
      {"a position twice",
       [](const std::string&, const std::string& b) {
         auto ix = ReadBytes(b + ".orvgi4");
         std::memcpy(ix.data() + 12, ix.data() + 4, 4);
         WriteBytes(b + ".orvgi4", ix);
       }},
      {"NaN key",
       [](const std::string&, const std::string& b) {
         auto ix = ReadBytes(b + ".orvgi2");
         const float k = std::nanf("");
         std::memcpy(ix.data(), &k, 4);
         WriteBytes(b + ".orvgi2", ix);
       }},
      {"cut in the middle of a record",
       [](const std::string&, const std::string& b) {
         auto ix = ReadBytes(b + ".orvgi0");
         ix.resize(ix.size() > 3 ? ix.size() - 3 : 0);
         WriteBytes(b + ".orvgi0", ix);
       }},
  };
  for (const Row& r : rows) {
    TearDown();
    SetUp();
    Make(5);
    std::array<std::vector<std::uint8_t>, 5> good;
    for (std::size_t k = 0; k < 5; ++k) good[k] = ReadBytes(base + kIndexExt[k]);
    r.damage(dir, base);
    TGeoDB db;
    db.SetDBName(base);
    ASSERT_EQ(db.NumEntries(), 6) << r.what;
    ExpectConsistent(db);
    EXPECT_EQ(db.SearchForItemID(6), 6) << r.what;
    for (std::size_t k = 0; k < 5; ++k)
      EXPECT_EQ(ReadBytes(base + kIndexExt[k]), good[k]) << r.what << " " << k;
  }
}

TEST_F(RobustTest, CrashInsideDeleteLeavesADuplicateThatOpeningDrops) {
  Make(4);  // entries 1..5
  auto sum = ReadBytes(base + ".orvgds");
  std::memcpy(sum.data() + 120, sum.data() + 4 * 120, 120);  // entry 5 copied over entry 2, not cut
  WriteBytes(base + ".orvgds", sum);
  TGeoDB db;
  db.SetDBName(base);
  ASSERT_EQ(db.NumEntries(), 4);
  EXPECT_EQ(db.Data(2).ItemId, 5);
  EXPECT_EQ(db.SearchForItemID(2), 0);
  ExpectConsistent(db);
  EXPECT_EQ(Town(db, "next", 0, 0), 5);
  EXPECT_EQ(db.Data(5).ItemId, 6);
  EXPECT_EQ(FileSize(base + ".orvgds"), 600);
}

TEST_F(RobustTest, NoWrapAroundPastTwoGiB) {
  Make(1);
  {
    auto head = ReadBytes(base + ".orvgdd");
    const std::int32_t maxId = std::numeric_limits<std::int32_t>::max();
    std::memcpy(head.data(), &maxId, 4);
    WriteBytes(base + ".orvgdd", head);
    TGeoDB db;
    db.SetDBName(base);
    EXPECT_THROW(Town(db, "x", 1, 1), EORVGeoDBError);
    EXPECT_EQ(db.NumEntries(), 2);
    EXPECT_EQ(I32At(ReadBytes(base + ".orvgdd"), 0), maxId);
  }
  TearDown();
  SetUp();
  Make(1);
  // A sparse data file just below the limit.
  ASSERT_EQ(::truncate((base + ".orvgdd").c_str(), 2147483647LL - 20), 0);
  TGeoDB db;
  db.SetDBName(base);
  const auto sumBefore = ReadBytes(base + ".orvgds");
  TgdbPolygon poly(3, TSCoords{1, 1});  // 24 bytes: over the limit
  EXPECT_THROW(Border(db, "big", poly), EORVGeoDBError);
  EXPECT_THROW(db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}, "x", 1), EORVGeoDBError);
  EXPECT_EQ(FileSize(base + ".orvgdd"), 2147483647LL - 20);
  EXPECT_EQ(ReadBytes(base + ".orvgds"), sumBefore);
  EXPECT_EQ(db.HighestID(), 2);
  EXPECT_EQ(Border(db, "fits", {{1, 1}, {2, 2}}), 3);  // 16 bytes still fit
}

TEST_F(RobustTest, BlocksOutsideTheDataFileAreNotTrusted) {
  Make(1);
  {
    TGeoDB db;
    db.SetDBName(base);
    db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}, "abcdef", 6);  // entry 3
  }
  struct Row {
    const char* what;
    std::size_t entry, offset;
    std::int32_t value;
  };
  const Row rows[] = {
      {"outline offset inside the header", 2, 76, 100},
      {"outline beyond the end", 2, 112, 1000000},
      {"negative point count", 2, 112, -5},
      {"object size beyond the end", 3, 112, 1 << 30},
      {"negative object size", 3, 112, -1},
      {"object offset inside the header", 3, 76, 4},
  };
  const auto good = ReadBytes(base + ".orvgds");
  for (const Row& r : rows) {
    WriteBytes(base + ".orvgds", good);
    PatchSummary(r.entry, r.offset, &r.value, 4);
    TGeoDB db;
    db.SetDBName(base);
    TgdbPolygon poly{{7, 7}};
    TMemoryStream s;
    s.WriteBuffer("zz", 2);
    std::vector<std::uint8_t> buf(8, 0xEE);
    TMetaInfo m;
    m.Comment.Assign("untouched");
    if (r.entry == 2) {
      EXPECT_THROW(db.RetrievePolygon(2, poly), EORVGeoDBError) << r.what;
    } else {
      EXPECT_THROW(db.RetrieveBLOB(3, m, s), EORVGeoDBError) << r.what;
      EXPECT_THROW(db.RetrieveBLOB(3, m, buf.data(), 8), EORVGeoDBError) << r.what;
      EXPECT_THROW(db.RetrieveBLOB(3, dir + "/out", m), EORVGeoDBError) << r.what;
      EXPECT_FALSE(db.GetMetaInfo(3, m)) << r.what;
      EXPECT_THROW(db.GarbageCollection(), EORVGeoDBError) << r.what;
    }
    EXPECT_EQ(poly, (TgdbPolygon{{7, 7}}));
    EXPECT_EQ(s.Size(), 2);
    EXPECT_EQ(buf, std::vector<std::uint8_t>(8, 0xEE));
    EXPECT_EQ(m.Comment.Str(), "untouched");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
  }
}

TEST_F(RobustTest, RawBytesAreDecodedDefensively) {
  Make(1);
  const std::uint8_t longName = 200, kind = 200, closed = 7;
  PatchSummary(1, 4, &longName, 1);
  PatchSummary(1, 108, &kind, 1);
  PatchSummary(2, 116, &closed, 1);
  // A summary cut inside its last record reads up to the last whole record.
  auto sum = ReadBytes(base + ".orvgds");
  sum.resize(sum.size() + 50, 0xAB);
  WriteBytes(base + ".orvgds", sum);
  TGeoDB db;
  db.SetDBName(base);
  ASSERT_EQ(db.NumEntries(), 2);
  EXPECT_EQ(db.Data(1).Name.Length(), 59u);
  EXPECT_EQ(db.Data(1).ItemKind, gitUndefined);
  EXPECT_TRUE(db.Data(2).Closed);
  EXPECT_EQ(Town(db, "after", 1, 1), 3);  // written over the cut tail
  EXPECT_EQ(FileSize(base + ".orvgds"), 360);
  db.SetDBName(base);
  EXPECT_EQ(db.Data(3).Name.Str(), "after");
}

TEST_F(RobustTest, NaNCoordinatesAreRefusedBeforeWriting) {
  Make(1);
  TGeoDB db;
  db.SetDBName(base);
  const auto data = ReadBytes(base + ".orvgdd");
  const auto sum = ReadBytes(base + ".orvgds");
  const float nan = std::nanf("");
  EXPECT_THROW(db.AddTown("n", 0, 0, TSCoords{nan, 1}, 0, 0, 0), EORVGeoDBError);
  EXPECT_THROW(Border(db, "n", {{1, 1}, {2, nan}}), EORVGeoDBError);
  EXPECT_THROW(db.AddBLOB("n", 0, 0, 0, nan, 0, 0, 0, 0, 0, TMetaInfo{}, "x", 1), EORVGeoDBError);
  EXPECT_THROW(db.ReplaceTown(1, "n", 0, 0, TSCoords{1, nan}, 0, 0, 0), EORVGeoDBError);
  EXPECT_EQ(ReadBytes(base + ".orvgdd"), data);
  EXPECT_EQ(ReadBytes(base + ".orvgds"), sum);
  ExpectConsistent(db);
  // NaN read from the summary: the item gets the empty box and the indexes stay ordered.
  db.SetDBName("");
  PatchSummary(1, 92, &nan, 4);
  db.SetDBName(base);
  ExpectConsistent(db);
  EXPECT_EQ(db.Data(1).LatLow, 90.0f);
  EXPECT_TRUE(db.FindItemsInBox(-90, 90, -180, 180) == std::vector<std::int32_t>{2});
}

TEST_F(RobustTest, FailingLazySaveIsReportedByCloseNotByTheDestructor) {
  const std::string sub = dir + "/sub";
  std::filesystem::create_directory(sub);
  auto a = std::make_unique<TGeoDB>();
  TGeoDB b;
  for (TGeoDB* db : {a.get(), &b}) {
    db->SetDBName(sub + (db == &b ? "/b" : "/a"));
    db->SetLazyWrite(true);
    Town(*db, "t", 1, 1);
  }
  std::filesystem::remove_all(sub);  // the index files can no longer be written
  EXPECT_NO_THROW(a.reset());
  EXPECT_THROW(b.Close(), EInOutError);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_FALSE(b.LazyWrite());
}

TEST_F(RobustTest, WriteProtectedDatabaseCanBeRead) {
  Make(2);
  {
    TGeoDB db;
    db.SetDBName(base);
    db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}, "abc", 3);
  }
  std::filesystem::remove(base + ".orvgi2");  // rebuilt in memory, not written
  for (const auto& f : std::filesystem::directory_iterator(dir)) ::chmod(f.path().c_str(), 0444);
  ::chmod(dir.c_str(), 0555);
  // The tests may run as root, which ignores permissions: check as an unprivileged user.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    int code = 0;
    try {
      TGeoDB db;
      db.SetDBName(base);
      if (!db.ReadOnly() || db.NumEntries() != 4) code = 10;
      TgdbPolygon p;
      if (!db.RetrievePolygon(3, p) || p.size() != 2) code = 11;
      TMetaInfo m;
      TMemoryStream s;
      if (!db.RetrieveBLOB(4, m, s) || s.Size() != 3) code = 12;
      // The header rewrites fail with their own messages.
      const std::pair<const char*, std::function<void()>> writes[] = {
          {"Component \"\": AddData: cannot open database.", [&] { Town(db, "x", 1, 1); }},
          {"Component \"\": SetDescription: cannot open database.", [&] { db.SetDescription("x"); }},
          {"Component \"\": SetRevision: cannot open database.", [&] { db.SetRevision(3); }},
      };
      for (const auto& [message, write] : writes) {
        try {
          write();
          code = 13;
        } catch (const EORVGeoDBError& e) {
          if (std::string(e.what()) != message) code = 17;
        }
      }
      try {
        db.DeleteData(1);
        code = 14;
      } catch (const EInOutError&) {
      }
      if (db.NumEntries() != 4) code = 15;
      if (db.SearchForItemID(3) != 3 || db.IxLatHigh(4).index < 1 || db.IxLatHigh(4).LLValue != 20.0f)
        code = 16;
    } catch (...) {
      code = 20;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orv::test
