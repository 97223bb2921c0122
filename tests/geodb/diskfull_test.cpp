// A full disk, objects from files whose size the system does not know, and files replaced whole:
// a change that reports an error is not stored, a database can be read while nothing can be
// written, and every file the database writes keeps its mode and its symbolic link.
#include <sys/stat.h>

#include <functional>

#include <geodb/faultinject_p.h>

#include "fixture.h"

namespace orv::test {
namespace {

using detail::TFaultInjector;

struct DiskFullTest : GeoDbTest {
  // A database with two towns and a border, indexes saved.
  void Make() {
    TGeoDB db;
    db.SetSynchronous(gsmOff);
    db.SetDBName(base);
    Town(db, "a", 1, 1);
    Town(db, "b", 2, 2);
    Border(db, "c", {{1, 2}, {3, 4}});
  }
  // The database of Make() again, copied from the one made first (in folder `from`).
  void Fresh(const std::string& from) {
    for (const auto& f : std::filesystem::directory_iterator(dir))
      if (f.path().filename().string().rfind("db.", 0) == 0) std::filesystem::remove(f.path());
    for (const char* ext : {".orvgds", ".orvgdd", ".orvgi0", ".orvgi1", ".orvgi2", ".orvgi3", ".orvgi4"})
      std::filesystem::copy_file(from + "/db" + ext, base + ext);
  }
  std::size_t CountNamed(TGeoDB& db, const std::string& name) {
    std::size_t n = 0;
    for (std::int32_t e = 1; e <= db.NumEntries(); ++e) n += db.Data(e).Name.Str() == name ? 1 : 0;
    return n;
  }
};

// Every addition, with the disk full at each of its writes in turn (the write stores what fits
// before a page boundary and fails with ENOSPC; with "stays full" every later file operation
// fails too): when it raises an error the item is not stored, in the component nor in the
// files, and a retry once the disk has room stores it exactly once; when it returns, the item is
// stored exactly once.
TEST_F(DiskFullTest, AnAdditionThatFailsIsNotStoredAndARetryStoresItOnce) {
  const std::vector<std::uint8_t> bytes(9000, 0x5a);
  const std::string source = dir + "/source.bin", initial = dir + "/initial";
  WriteBytes(source, bytes);
  std::filesystem::create_directory(initial);
  base = initial + "/db";
  Make();
  base = dir + "/db";
  struct Row {
    const char* what;
    std::function<std::int32_t(TGeoDB&)> add;
  };
  const Row rows[] = {
      {"town", [](TGeoDB& db) { return Town(db, "new", 5, 6); }},
      {"border",
       [](TGeoDB& db) {
         return Border(db, "new", {{5, 6}, {7, 8}, {9, 9}});
       }},
      {"object from memory",
       [&](TGeoDB& db) {
         return db.AddBLOB("new", 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}, bytes.data(),
                           static_cast<std::int32_t>(bytes.size()));
       }},
      {"object from a file",
       [&](TGeoDB& db) { return db.AddBLOB(source, "new", 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}); }},
  };
  for (const Row& r : rows) {
    for (const TgdbSyncMode level : {gsmOff, gsmFull}) {
      // The writes of one addition, LazyWrite off (the index files are saved after it).
      std::int64_t writes = 0;
      {
        Fresh(initial);
        TGeoDB db;
        db.SetSynchronous(level);
        db.SetDBName(base);
        TFaultInjector seam;
        seam.Arm(TFaultInjector::fNone, 0);
        r.add(db);
        writes = seam.Writes();
      }
      ASSERT_GT(writes, 5) << r.what << ": the index files are written after the item";
      for (const bool staysFull : {false, true}) {
        for (std::int64_t n = 1; n <= writes; ++n) {
          const std::string what = std::string(r.what) + (level == gsmOff ? ", off" : ", full") +
                                   (staysFull ? ", disk stays full" : "") + ", write " + std::to_string(n);
          Fresh(initial);
          TGeoDB db;
          db.SetSynchronous(level);
          db.SetDBName(base);
          bool failed = false;
          {
            TFaultInjector seam;
            seam.Arm(TFaultInjector::fShortWrite, n, staysFull);
            try {
              r.add(db);
            } catch (const std::exception&) {
              failed = true;
            }
            EXPECT_TRUE(seam.Fired()) << what;
          }
          TFaultInjector quiet;  // no faults; the syncs need not reach the disk
          quiet.Arm(TFaultInjector::fNone, 0);
          ExpectConsistent(db);
          EXPECT_EQ(CountNamed(db, "new"), failed ? 0u : 1u) << what << (failed ? ": failed but" : "");
          {
            TGeoDB other;
            db.Close();
            other.SetDBName(base);
            EXPECT_EQ(CountNamed(other, "new"), failed ? 0u : 1u) << what << ", in the files";
          }
          if (failed) {
            db.SetDBName(base);
            ASSERT_NO_THROW(r.add(db)) << what << ", the retry";
            db.SetDBName(base);
            EXPECT_EQ(CountNamed(db, "new"), 1u) << what << ", after the retry";
            EXPECT_EQ(db.NumEntries(), 4) << what;
            ExpectConsistent(db);
          }
          if (HasFailure()) return;
        }
      }
    }
  }
}

// While nothing can be written, a database whose index files must be rebuilt still opens for
// reading: the rebuilt indexes stay in memory, and are saved once the disk has room again.
TEST_F(DiskFullTest, OpeningWhileNothingCanBeWrittenReadsWithIndexesInMemory) {
  Make();
  std::filesystem::remove(base + ".orvgi0");
  WriteBytes(base + ".orvgi3", {1, 2, 3});  // damaged: rebuilt
  for (const auto fault : {TFaultInjector::fShortWrite, TFaultInjector::fWriteFail}) {
    TGeoDB db;
    {
      TFaultInjector seam;
      seam.Arm(fault, 1, true);
      ASSERT_NO_THROW(db.SetDBName(base));
      EXPECT_TRUE(seam.Fired());
      EXPECT_FALSE(db.ReadOnly());
      EXPECT_EQ(db.NumEntries(), 3);
      EXPECT_EQ(db.SearchForItemID(2), 2);
      EXPECT_EQ(db.FindItemsInBox(1.5, 3.5, 1.5, 4.5), (std::vector<std::int32_t>{2, 3}));
      ExpectConsistent(db);
      TgdbPolygon p;
      EXPECT_TRUE(db.RetrievePolygon(3, p));
      EXPECT_EQ(p.size(), 2u);
      // A change fails whole and is not stored.
      EXPECT_THROW(Town(db, "x", 1, 1), std::exception);
      EXPECT_EQ(db.NumEntries(), 3);
      EXPECT_NO_THROW(db.Close());  // nothing of the database's own was pending
    }
    EXPECT_FALSE(std::filesystem::exists(base + ".orvgi0"));
    EXPECT_EQ(FileSize(base + ".orvgi3"), 3);
  }
  // With room again, the first opening writes the rebuilt indexes.
  TGeoDB db;
  db.SetDBName(base);
  EXPECT_EQ(FileSize(base + ".orvgi0"), 3 * 8);
  EXPECT_EQ(FileSize(base + ".orvgi3"), 3 * 8);
}

// Index files whose saving failed after a change are saved by the next change.
TEST_F(DiskFullTest, IndexesLeftPendingAreSavedLater) {
  Make();
  TGeoDB db;
  db.SetDBName(base);
  {
    TFaultInjector seam;
    seam.Arm(TFaultInjector::fNone, 0);
    Town(db, "d", 4, 4);
    const std::int64_t changeWrites = seam.Writes() - 5;  // the index files are the last five
    ASSERT_GT(changeWrites, 0);
    seam.Arm(TFaultInjector::fShortWrite, changeWrites + 1);  // the first index file
    EXPECT_NO_THROW(Town(db, "e", 5, 5));
    EXPECT_TRUE(seam.Fired());
  }
  EXPECT_EQ(FileSize(base + ".orvgi0"), 4 * 8);  // stale: the last save failed
  Town(db, "f", 6, 6);
  for (const char* ext : kIndexExt) EXPECT_EQ(FileSize(base + ext), 6 * 8) << ext;
}

// Files whose size the system reports as 0 (as every file of /proc does) are read to their end.
TEST_F(DiskFullTest, AnObjectFromAFileIsReadToItsEnd) {
  const std::string proc = "/proc/self/status";
  struct stat st {};
  if (::stat(proc.c_str(), &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc with files of size 0";
  TGeoDB db;
  db.SetDBName(base);
  const std::int32_t e = db.AddBLOB(proc, 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{});
  ASSERT_EQ(e, 1);
  EXPECT_GT(db.Data(e).Size, 20);
  TMetaInfo m;
  TMemoryStream s;
  ASSERT_TRUE(db.RetrieveBLOB(e, m, s));
  ASSERT_EQ(s.Size(), static_cast<std::size_t>(db.Data(e).Size));
  const std::string text(s.Bytes().begin(), s.Bytes().end());
  EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');
  // Replacing reads to the end as well.
  db.ReplaceBLOB(e, proc, 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{});
  EXPECT_GT(db.Data(e).Size, 20);
}

// Every file the database replaces keeps its permissions, and through a symbolic link the
// link's target is replaced.
TEST_F(DiskFullTest, ReplacedFilesKeepTheirModeAndTheirLinks) {
  Make();
  {
    TGeoDB db;
    db.SetDBName(base);
    db.AddBLOB("obj", 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}, "abcdef", 6);
    Town(db, "gone", 7, 7);
  }
  for (const char* ext : {".orvgds", ".orvgdd", ".orvgi0", ".orvgi4"})
    ASSERT_EQ(::chmod((base + ext).c_str(), 0600), 0) << ext;
  const std::string real = dir + "/real.bin", link = dir + "/link.bin";
  WriteBytes(real, {9, 9});
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink("real.bin", link);
  TGeoDB db;
  db.SetDBName(base);
  Town(db, "saves the indexes", 8, 8);
  db.DeleteData(db.SearchData("gone"));
  db.GarbageCollection();  // replaces the data and summary files
  TMetaInfo m;
  ASSERT_TRUE(db.RetrieveBLOB(4, link, m));
  const auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  for (const char* ext : {".orvgds", ".orvgdd", ".orvgi0", ".orvgi4"})
    EXPECT_EQ(mode(base + ext), 0600) << ext;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(mode(real), 0640);
  // A link to nothing gets its target created.
  std::filesystem::create_symlink("made.bin", dir + "/dangling.bin");
  ASSERT_TRUE(db.RetrieveBLOB(4, dir + "/dangling.bin", m));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/dangling.bin"));
  EXPECT_EQ(ReadBytes(dir + "/made.bin").size(), 6u);
  // Nothing temporary is left beside them.
  for (const auto& f : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
}

TEST_F(DiskFullTest, TemporaryNamesAreUniqueToTheProcessAndTheCall) {
  const std::string a = DbTempName(base), b = DbTempName(base);
  EXPECT_NE(a, b);
  const std::string pid = ".tmp" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(a.rfind(base + pid, 0), 0u) << a;
  EXPECT_EQ(a.size(), base.size() + pid.size() + 16);
}

}  // namespace
}  // namespace orv::test
