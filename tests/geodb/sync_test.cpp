// The Synchronous setting, the rollback journal at opening, and the power-cut model of the test
// seam that the fault campaign relies on.
#include <sys/wait.h>

#include <functional>

#include <geodb/faultinject_p.h>

#include "fixture.h"

namespace orv::test {
namespace {

using detail::TFaultInjector;
using detail::TSimulatedCrash;

using SyncTest = GeoDbTest;

TEST_F(SyncTest, DefaultLevelFollowsLazyWrite) {
  TGeoDB db;
  EXPECT_EQ(db.Synchronous(), gsmAuto);
  EXPECT_EQ(db.EffectiveSynchronous(), gsmFull);
  db.SetLazyWrite(true);
  EXPECT_EQ(db.EffectiveSynchronous(), gsmNormal);
  for (const TgdbSyncMode m : {gsmOff, gsmNormal, gsmFull}) {
    db.SetSynchronous(m);
    EXPECT_EQ(db.EffectiveSynchronous(), m);
    db.SetLazyWrite(false);
    EXPECT_EQ(db.EffectiveSynchronous(), m);
    db.SetLazyWrite(true);
  }
  db.SetSynchronous(static_cast<TgdbSyncMode>(9));  // not a level: the default
  EXPECT_EQ(db.Synchronous(), gsmAuto);
  db.SetDBName(base);
  db.SetDBName("");
  EXPECT_EQ(db.Synchronous(), gsmAuto) << "kept across opening and closing";
}

// Which operations force anything to the disk, per level: full forces every change before it
// returns, normal only the synchronisation points, off nothing at all.
TEST_F(SyncTest, WhatEachLevelForces) {
  struct Step {
    const char* what;
    std::function<void(TGeoDB&)> run;
    bool change;     // changes the files
    bool syncPoint;  // Flush, LazyWrite off, GarbageCollection, Close
  };
  const std::uint8_t bytes[3] = {1, 2, 3};
  const Step steps[] = {
      {"add town", [](TGeoDB& db) { Town(db, "t", 1, 2); }, true, false},
      {"add border",
       [](TGeoDB& db) {
         Border(db, "b", {{1, 2}, {3, 4}});
       },
       true, false},
      {"add object", [&](TGeoDB& db) { db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}, bytes, 3); },
       true, false},
      {"replace",
       [](TGeoDB& db) {
         db.ReplaceTown(1, "u", 0, 0, TSCoords{5, 6}, 0, 0, 0);
       },
       true, false},
      {"update meta information", [](TGeoDB& db) { db.UpdateMetaInfo(3, TMetaInfo{}); }, true, false},
      {"set revision", [](TGeoDB& db) { db.SetRevision(7); }, true, false},
      {"delete", [](TGeoDB& db) { db.DeleteData(1); }, true, false},
      {"flush", [](TGeoDB& db) { db.Flush(); }, false, true},
      {"garbage collection", [](TGeoDB& db) { db.GarbageCollection(); }, false, true},
      {"add after compaction", [](TGeoDB& db) { Town(db, "v", 1, 2); }, true, false},
      {"close", [](TGeoDB& db) { db.Close(); }, false, true},
  };
  for (const TgdbSyncMode level : {gsmOff, gsmNormal, gsmFull}) {
    TearDown();
    SetUp();
    { TGeoDB(nullptr).SetDBName(base); }  // the files exist before counting starts
    TFaultInjector seam;
    TGeoDB db;
    db.SetSynchronous(level);
    db.SetDBName(base);
    for (const Step& s : steps) {
      seam.Arm(TFaultInjector::fNone, 0);
      s.run(db);
      const std::int64_t syncs = seam.Syncs();
      const std::string what = std::string(s.what) + " at level " + std::to_string(level);
      if (level == gsmOff) {
        EXPECT_EQ(syncs, 0) << what;
      } else if (level == gsmNormal) {
        if (s.change) {
          EXPECT_EQ(syncs, 0) << what;
        } else {
          EXPECT_GT(syncs, 0) << what;
        }
      } else if (s.change) {
        EXPECT_GE(syncs, 1) << what;
      }
    }
  }
}

// A deletion (two steps: the last record moved into the freed entry, the summary shortened)
// interrupted after both: its journal is rolled back when the database is next opened, and the
// journal is gone once the database is closed.
TEST_F(SyncTest, InterruptedChangeIsRolledBackOnOpening) {
  {
    TGeoDB db;
    db.SetDBName(base);
    Town(db, "first", 1, 2);
    Town(db, "second", 3, 4);
    Town(db, "third", 5, 6);
  }
  {
    TFaultInjector seam;
    TGeoDB db;
    db.SetSynchronous(gsmOff);
    db.SetDBName(base);
    db.SetLazyWrite(true);
    db.ReplaceTown(2, "second renamed", 0, 0, TSCoords{7, 8}, 0, 0, 0);
    // The journal created and written, the record moved, the summary shortened: the crash
    // comes before the journal is cleared.
    seam.Arm(TFaultInjector::fCrash, 5);
    EXPECT_THROW(db.DeleteData(1), TSimulatedCrash);
    EXPECT_TRUE(seam.Dead());
  }
  ASSERT_TRUE(std::filesystem::exists(base + ".orvgj"));
  EXPECT_EQ(FileSize(base + ".orvgds"), 240) << "the deletion had reached the summary";
  TGeoDB db;
  db.SetDBName(base);
  ASSERT_EQ(db.NumEntries(), 3);
  EXPECT_EQ(db.Data(1).Name.Str(), "first");
  EXPECT_EQ(db.Data(2).Name.Str(), "second renamed") << "the change acknowledged before the crash stays";
  EXPECT_EQ(db.Data(2).LatLow, 7.0f);
  EXPECT_EQ(db.Data(3).Name.Str(), "third");
  ExpectConsistent(db);
  db.Close();
  EXPECT_FALSE(std::filesystem::exists(base + ".orvgj"));
  db.SetDBName(base);
  EXPECT_EQ(db.NumEntries(), 3);
}

// A journal that checks out cannot be rolled back on write-protected files: opening refuses
// (a clear error, the component keeps what it had) instead of showing a half-made change.
TEST_F(SyncTest, WriteProtectedDatabaseWithAnInterruptedChangeIsRefused) {
  {
    TGeoDB db;
    db.SetDBName(base);
    Town(db, "old", 1, 2);
    Town(db, "last", 3, 4);
  }
  {
    TFaultInjector seam;
    TGeoDB db;
    db.SetSynchronous(gsmOff);
    db.SetDBName(base);
    db.SetLazyWrite(true);
    // The journal created and written, the last record moved, the summary shortened: the crash
    // comes before the journal is cleared.
    seam.Arm(TFaultInjector::fCrash, 5);
    EXPECT_THROW(db.DeleteData(1), TSimulatedCrash);
  }
  const auto sum = ReadBytes(base + ".orvgds");
  for (const auto& f : std::filesystem::directory_iterator(dir)) ::chmod(f.path().c_str(), 0444);
  ::chmod(dir.c_str(), 0555);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The tests may run as root, which ignores permissions: check as an unprivileged user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    int code = 0;
    TGeoDB db;
    try {
      db.SetDBName(base);
      code = 10;
    } catch (const EInOutError& e) {
      if (std::string(e.what()).find("rolled back") == std::string::npos) code = 11;
    } catch (...) {
      code = 12;
    }
    if (db.IsOpen()) code = 13;
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(dir.c_str(), 0755);
  for (const auto& f : std::filesystem::directory_iterator(dir)) ::chmod(f.path().c_str(), 0644);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(base + ".orvgds"), sum) << "nothing was changed";
  TGeoDB db;
  db.SetDBName(base);  // writable again: rolled back
  ASSERT_EQ(db.NumEntries(), 2);
  EXPECT_EQ(db.Data(1).Name.Str(), "old");
}

// A change that fails at its last write (clearing the journal) is undone: both files byte for byte
// as they were, the component's records too, and the component goes on working. Also over a
// summary whose last record is a trailing duplicate that opening dropped.
TEST_F(SyncTest, FailedChangeLeavesFilesAndMemoryAsTheyWere) {
  struct Row {
    const char* what;
    std::function<void(TGeoDB&)> change;
  };
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  const Row rows[] = {
      {"add town", [](TGeoDB& db) { Town(db, "t", 1, 2); }},
      {"add border",
       [](TGeoDB& db) {
         Border(db, "b", {{1, 2}, {3, 4}, {5, 6}});
       }},
      {"add object", [&](TGeoDB& db) { db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}, bytes, 4); }},
      {"replace",
       [](TGeoDB& db) {
         db.ReplaceLake(2, "l", {{7, 7}, {8, 8}}, 0, 0, 0, 0, 0, 0, 0, 0, 0);
       }},
      {"delete", [](TGeoDB& db) { db.DeleteData(1); }},
      {"update basic data",
       [](TGeoDB& db) {
         TgdbData d = db.Data(1);
         d.Name = MakeItemName("renamed");
         d.LatLow = -5;
         db.UpdateBasicData(1, d);
       }},
      {"update meta information", [](TGeoDB& db) { db.UpdateMetaInfo(3, TMetaInfo{}); }},
      {"set description", [](TGeoDB& db) { db.SetDescription("x"); }},
  };
  for (const bool tail : {false, true}) {
    for (const Row& r : rows) {
      TearDown();
      SetUp();
      {
        TGeoDB db;
        db.SetDBName(base);
        Town(db, "a", 1, 1);
        Border(db, "b", {{1, 2}, {3, 4}});
        TMetaInfo m;
        m.Comment.Assign("kept");
        db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, m, bytes, 4);
      }
      if (tail) {  // the last record once more: a deletion cut short by a crash
        auto sum = ReadBytes(base + ".orvgds");
        sum.insert(sum.end(), sum.end() - 120, sum.end());
        WriteBytes(base + ".orvgds", sum);
      }
      const std::string what = std::string(r.what) + (tail ? ", trailing duplicate" : "");
      std::int64_t writes = 0;
      {
        const auto sum = ReadBytes(base + ".orvgds"), data = ReadBytes(base + ".orvgdd");
        TFaultInjector seam;
        TGeoDB db;
        db.SetSynchronous(gsmOff);
        db.SetDBName(base);
        db.SetLazyWrite(true);  // no index files: the change's own writes only
        seam.Arm(TFaultInjector::fNone, 0);
        r.change(db);
        writes = seam.Writes();
        db.SetDBName("");
        WriteBytes(base + ".orvgds", sum);
        WriteBytes(base + ".orvgdd", data);
      }
      const auto sum = ReadBytes(base + ".orvgds"), data = ReadBytes(base + ".orvgdd");
      TFaultInjector seam;
      TGeoDB db;
      db.SetSynchronous(gsmOff);
      db.SetDBName(base);
      db.SetLazyWrite(true);
      std::vector<TgdbData> before;
      for (std::int32_t e = 1; e <= db.NumEntries(); ++e) before.push_back(db.Data(e));
      const std::string description = db.Description();
      seam.Arm(TFaultInjector::fWriteFail, writes);
      EXPECT_ANY_THROW(r.change(db)) << what;
      EXPECT_EQ(ReadBytes(base + ".orvgds"), sum) << what;
      EXPECT_EQ(ReadBytes(base + ".orvgdd"), data) << what;
      ASSERT_EQ(db.NumEntries(), static_cast<std::int32_t>(before.size())) << what;
      for (std::int32_t e = 1; e <= db.NumEntries(); ++e) {
        EXPECT_EQ(db.Data(e).ItemId, before[static_cast<std::size_t>(e - 1)].ItemId) << what;
        EXPECT_EQ(db.Data(e).Name, before[static_cast<std::size_t>(e - 1)].Name) << what;
        EXPECT_EQ(db.Data(e).LatLow, before[static_cast<std::size_t>(e - 1)].LatLow) << what;
      }
      EXPECT_EQ(db.Description(), description) << what;
      ExpectConsistent(db);
      r.change(db);  // the fault struck once: now it works
      db.SetDBName("");
      db.SetDBName(base);
      ExpectConsistent(db);
    }
  }
}

// A change without journal whose undo fails too (the disk refuses everything for a while): its
// error is raised, and before the next change the component takes the files as the truth.
TEST_F(SyncTest, ComponentReloadsWhenAFailedChangeCannotBeUndone) {
  {
    TGeoDB db;
    db.SetDBName(base);
    Town(db, "old", 1, 2);
    Town(db, "other", 3, 4);
  }
  TFaultInjector seam;
  TGeoDB db;
  db.SetSynchronous(gsmFull);
  db.SetDBName(base);
  db.SetLazyWrite(true);
  // At full level the record is written, then forced: that sync fails, and so does every
  // operation after it, the undo included.
  seam.Arm(TFaultInjector::fSyncFail, 1, true);
  EXPECT_THROW(db.ReplaceTown(1, "new", 0, 0, TSCoords{7, 8}, 0, 0, 0), EInOutError);
  EXPECT_EQ(db.Data(1).Name.Str(), "old") << "the failed change is not in memory";
  EXPECT_FALSE(std::filesystem::exists(base + ".orvgj")) << "a single record needs no journal";
  seam.Arm(TFaultInjector::fNone, 0);  // the disk works again
  EXPECT_EQ(Town(db, "added", 5, 6), 3);
  EXPECT_EQ(db.Data(1).Name.Str(), "new") << "reloaded: the record had reached the file";
  EXPECT_EQ(db.Data(1).LatLow, 7.0f);
  ExpectConsistent(db);
  db.Close();
  db.SetDBName(base);
  ASSERT_EQ(db.NumEntries(), 3);
  EXPECT_EQ(db.Data(1).Name.Str(), "new");
  EXPECT_EQ(db.Data(3).Name.Str(), "added");
}

// The seam's power-cut model: a write survives only when its file was synced after it, a new
// name (creation, rename, removal) only when its folder was synced after it.
TEST_F(SyncTest, PowerCutKeepsOnlyWhatWasForced) {
  const std::string a = dir + "/a", b = dir + "/b", c = dir + "/c";
  WriteBytes(a, {1, 2, 3});  // on the disk before the seam: as if long forced
  struct Row {
    const char* what;
    std::function<void()> act;
    std::vector<std::uint8_t> a, b;  // content after the cut; {0xFF} for "does not exist"
  };
  const std::vector<std::uint8_t> none{0xFF};
  const Row rows[] = {
      {"write without sync", [&] { TDbFile::OpenExisting(a, false).WriteAt(0, "\x09", 1); }, {1, 2, 3}, none},
      {"write then sync",
       [&] {
         TDbFile f = TDbFile::OpenExisting(a, false);
         f.WriteAt(3, "\x04", 1);
         f.Sync();
         f.WriteAt(0, "\x09", 1);
       },
       {1, 2, 3, 4},
       none},
      {"creation without folder sync",
       [&] {
         TDbFile f = TDbFile::CreateNew(b);
         f.WriteAt(0, "\x05", 1);
         f.Sync();
       },
       {1, 2, 3},
       none},
      {"creation with folder sync",
       [&] {
         TDbFile f = TDbFile::CreateNew(b);
         f.WriteAt(0, "\x05", 1);
         DbSyncDir(dir);
       },
       {1, 2, 3},
       {}},
      {"rename without folder sync",
       [&] {
         TDbFile f = TDbFile::CreateNew(c);
         f.WriteAt(0, "\x06", 1);
         f.Sync();
         DbRename(c, a);
       },
       {1, 2, 3},
       none},
      {"rename with folder sync",
       [&] {
         TDbFile f = TDbFile::CreateNew(c);
         f.WriteAt(0, "\x06", 1);
         f.Sync();
         DbRename(c, a);
         DbSyncDir(dir);
       },
       {6},
       none},
      {"removal without folder sync", [&] { DbRemove(a); }, {1, 2, 3}, none},
  };
  for (const Row& r : rows) {
    std::filesystem::remove(b);
    std::filesystem::remove(c);
    WriteBytes(a, {1, 2, 3});
    TFaultInjector seam;
    r.act();
    seam.PowerCut();
    EXPECT_EQ(std::filesystem::exists(a) ? ReadBytes(a) : none, r.a) << r.what;
    EXPECT_EQ(std::filesystem::exists(b) ? ReadBytes(b) : none, r.b) << r.what;
    EXPECT_FALSE(std::filesystem::exists(c)) << r.what;
  }
}

// The armed faults raise what the system raises; a short write stores the bytes before the first
// page boundary inside it, and a write within one page fails whole.
TEST_F(SyncTest, InjectedFaultsLookLikeRealOnes) {
  const std::string a = dir + "/a";
  WriteBytes(a, std::vector<std::uint8_t>(4104));
  const auto tail = [&a] {  // bytes 4090..4103
    const auto b = ReadBytes(a);
    return std::vector<std::uint8_t>(b.end() - 14, b.end());
  };
  TFaultInjector seam;
  TDbFile f = TDbFile::OpenExisting(a, false);
  seam.Arm(TFaultInjector::fShortWrite, 2);
  f.WriteAt(4100, "\x01\x01", 2);
  try {
    f.WriteAt(4092, "\x02\x02\x02\x02\x02\x02\x02\x02", 8);  // 4 bytes before the page boundary
    ADD_FAILURE() << "the short write did not fail";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOSPC);
    EXPECT_EQ(e.FileName(), a);
  }
  EXPECT_EQ(tail(), (std::vector<std::uint8_t>{0, 0, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1, 0, 0}));
  seam.Arm(TFaultInjector::fShortWrite, 1);
  EXPECT_THROW(f.WriteAt(4096, "\x04\x04", 2), EInOutError) << "within one page: nothing stored";
  f.WriteAt(4102, "\x03", 1);  // the fault struck once: the next write works
  EXPECT_EQ(tail(), (std::vector<std::uint8_t>{0, 0, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1, 3, 0}));
  seam.Arm(TFaultInjector::fSyncFail, 1, true);
  EXPECT_THROW(f.Sync(), EInOutError);
  EXPECT_THROW(f.WriteAt(4090, "\x04", 1), EInOutError) << "a persistent fault fails everything after it";
  seam.Arm(TFaultInjector::fRenameFail, 1);
  EXPECT_THROW(DbRename(a, dir + "/b"), EInOutError);
  EXPECT_TRUE(std::filesystem::exists(a));
  seam.Arm(TFaultInjector::fCrash, 1);
  EXPECT_THROW(f.WriteAt(4090, "\x05", 1), TSimulatedCrash);
  EXPECT_THROW(f.Sync(), TSimulatedCrash) << "a dead process does nothing more";
  EXPECT_EQ(tail(), (std::vector<std::uint8_t>{0, 0, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1, 3, 0}));
}

}  // namespace
}  // namespace orv::test
