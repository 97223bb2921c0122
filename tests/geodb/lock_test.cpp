// One opener at a time: the database's lock within a process and across processes, and two
// processes changing one database concurrently.
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <map>
#include <set>

#include "fixture.h"

namespace orv::test {
namespace {

using LockTest = GeoDbTest;

// The bytes of the object that process p stores in its round i: unique to (p, i), and of a length
// that varies, so that an object read back from another's block shows.
std::vector<std::uint8_t> ObjectBytes(int p, int i) {
  std::vector<std::uint8_t> b(static_cast<std::size_t>(100 + 37 * i + 500 * p));
  for (std::size_t k = 0; k < b.size(); ++k)
    b[k] = static_cast<std::uint8_t>(k * 7 + static_cast<std::size_t>(i) * 13 +
                                     static_cast<std::size_t>(p) * 101);
  return b;
}

std::string TownName(int p, int i) { return "town " + std::to_string(p) + "/" + std::to_string(i); }
std::string ObjectName(int p, int i) { return "object " + std::to_string(p) + "/" + std::to_string(i); }

// What a child reports for each change it got acknowledged.
struct TAck {
  std::int32_t Id;
  std::int32_t Process;
  std::int32_t Round;
  std::int32_t IsObject;
};

// Waits for a child and returns its exit status (-1 when it did not exit normally).
int Reap(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(LockTest, ASecondComponentWaitsThenFailsNamingTheDatabase) {
  TGeoDB a;
  a.SetDBName(base);
  Town(a, "kept", 1, 2);
  TGeoDB b;
  b.SetName("B");
  b.SetDBName(dir + "/other");
  b.SetLockTimeout(50);
  try {
    b.SetDBName(base);
    ADD_FAILURE() << "a database open in another component was opened again";
  } catch (const EORVGeoDBError& e) {
    EXPECT_EQ(std::string(e.what()), "Component \"B\": the database \"" + base +
                                         "\" is in use by another program or component (waited 50 ms).");
  }
  // The failed opening changed nothing: b keeps its database, a goes on.
  EXPECT_EQ(b.DBName(), dir + "/other");
  EXPECT_TRUE(b.IsOpen());
  EXPECT_EQ(Town(a, "still", 3, 4), 2);
  // Any spelling of the name is the same database.
  EXPECT_THROW(b.SetDBName(dir + "/./db.orvgds"), EORVGeoDBError);
  a.Close();
  EXPECT_FALSE(std::filesystem::exists(base + ".orvglock"));
  b.SetDBName(base);
  EXPECT_EQ(b.NumEntries(), 2);
  // Now b holds it, and a is the one kept out (at once with timeout 0).
  a.SetLockTimeout(0);
  EXPECT_THROW(a.SetDBName(base), EORVGeoDBError);
  EXPECT_FALSE(a.IsOpen());
}

TEST_F(LockTest, ReopeningKeepsTheLockAndSwitchingReleasesIt) {
  TGeoDB a, b;
  b.SetLockTimeout(0);
  a.SetDBName(base);
  for (const std::string& name : {base, base + ".orvgds", dir + "/./db",
                                  dir + "/../" + std::filesystem::path(dir).filename().string() + "/db"}) {
    EXPECT_NO_THROW(a.SetDBName(name)) << name;
    EXPECT_TRUE(std::filesystem::exists(base + ".orvglock")) << name;
    EXPECT_THROW(b.SetDBName(base), EORVGeoDBError) << name;
  }
  a.SetDBName(dir + "/other");  // the first database is free again
  EXPECT_FALSE(std::filesystem::exists(base + ".orvglock"));
  EXPECT_NO_THROW(b.SetDBName(base));
  EXPECT_THROW(b.SetDBName(dir + "/other"), EORVGeoDBError);
  EXPECT_EQ(b.DBName(), base);
  // Destroying a component releases its lock as closing does.
  auto c = std::make_unique<TGeoDB>();
  c->SetDBName(dir + "/third");
  c.reset();
  EXPECT_NO_THROW(b.SetDBName(dir + "/third"));
}

TEST_F(LockTest, TheLockFileIsNoTargetForObjects) {
  TGeoDB db;
  db.SetDBName(base);
  const std::int32_t e = db.AddBLOB("o", 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}, "abc", 3);
  std::filesystem::create_symlink("db.orvglock", dir + "/link");
  TMetaInfo m;
  for (const std::string& target : {base + ".orvglock", dir + "/link"}) {
    EXPECT_THROW(db.RetrieveBLOB(e, target, m), EORVGeoDBError) << target;
    EXPECT_THROW(db.AddBLOB(target, 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{}), EORVGeoDBError) << target;
  }
  EXPECT_EQ(FileSize(base + ".orvglock"), 0);
  TGeoDB other;
  other.SetLockTimeout(0);
  EXPECT_THROW(other.SetDBName(base), EORVGeoDBError);
}

TEST_F(LockTest, AFolderWithoutRoomForTheLockFileIsOpenedForReadingOnly) {
  {
    TGeoDB db;
    db.SetDBName(base);
    Town(db, "t", 1, 1);
  }
  // The files stay writable for everyone; only the folder refuses new names.
  for (const auto& f : std::filesystem::directory_iterator(dir)) ::chmod(f.path().c_str(), 0666);
  ::chmod(dir.c_str(), 0555);
  const auto before = ReadBytes(base + ".orvgds");
  // The tests may run as root, which ignores permissions: check as an unprivileged user.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    int code = 0;
    try {
      TGeoDB db;
      db.SetDBName(base);
      if (!db.ReadOnly() || db.NumEntries() != 1) code = 10;
      try {
        Town(db, "x", 2, 2);
        code = 11;
      } catch (const std::exception&) {
      }
      if (db.NumEntries() != 1) code = 12;
    } catch (...) {
      code = 20;
    }
    ::_exit(code);
  }
  const int status = Reap(pid);
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(base + ".orvgds"), before);
}

TEST_F(LockTest, LockTimeoutDefaultsToFiveSecondsAndIsNeverNegative) {
  TGeoDB db;
  EXPECT_EQ(db.LockTimeout(), 5000);
  db.SetLockTimeout(-7);
  EXPECT_EQ(db.LockTimeout(), 0);
  db.SetLockTimeout(120);
  db.SetDBName(base);
  db.Close();
  EXPECT_EQ(db.LockTimeout(), 120);
}

TEST_F(LockTest, ALockFileThatIsNoRegularFileIsAnError) {
  ASSERT_EQ(::mkfifo((base + ".orvglock").c_str(), 0644), 0);
  TGeoDB db;
  EXPECT_THROW(db.SetDBName(base), EInOutError);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(base + ".orvgds"));
}

TEST_F(LockTest, AnyHolderOfTheLockFileKeepsTheDatabaseClosed) {
  // Whichever program holds the lock file's lock (here the test itself, through its own open
  // file description), the database stays closed to the library until it lets go.
  const int fd = ::open((base + ".orvglock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  TGeoDB db;
  db.SetLockTimeout(0);
  EXPECT_THROW(db.SetDBName(base), EORVGeoDBError);
  EXPECT_FALSE(std::filesystem::exists(base + ".orvgds"));  // nothing was created
  ::close(fd);
  EXPECT_NO_THROW(db.SetDBName(base));
  EXPECT_TRUE(db.IsOpen());
}

TEST_F(LockTest, AKilledHolderLeavesNoLockBehind) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    TGeoDB db;
    db.SetDBName(base);
    Town(db, "t", 1, 1);
    const char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  {
    TGeoDB db;
    db.SetLockTimeout(0);
    EXPECT_THROW(db.SetDBName(base), EORVGeoDBError) << "the child holds the database";
  }
  ::kill(pid, SIGKILL);
  EXPECT_EQ(Reap(pid), -1);
  EXPECT_TRUE(std::filesystem::exists(base + ".orvglock"));  // a killed holder cannot remove it
  TGeoDB db;
  db.SetLockTimeout(0);
  ASSERT_NO_THROW(db.SetDBName(base));
  EXPECT_EQ(db.NumEntries(), 1);
  db.Close();
  EXPECT_FALSE(std::filesystem::exists(base + ".orvglock"));
}

TEST_F(LockTest, AWaitingOpenerGetsTheDatabaseWhenTheHolderCloses) {
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    TGeoDB db;
    db.SetDBName(base);
    Town(db, "first", 1, 1);
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    // Waits until the parent is about to open, then holds on a little longer and closes
    // (removing the lock file the parent may already have opened and be waiting on).
    if (::read(go[0], &c, 1) != 1) ::_exit(4);
    ::usleep(100000);
    Town(db, "second", 2, 2);
    db.Close();
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  TGeoDB db;
  db.SetLockTimeout(60000);
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  ASSERT_NO_THROW(db.SetDBName(base));
  // The holder's last change is there: the opening waited for its close.
  EXPECT_EQ(db.NumEntries(), 2);
  EXPECT_EQ(db.SearchData("second"), 2);
  EXPECT_EQ(Reap(pid), 0);
  ::close(ready[0]);
  ::close(go[1]);
}

// Two processes each open the database for every single change, as command-line programs do,
// and each adds towns and objects; every change a process saw acknowledged must be stored
// exactly once, identifiers unique, and every object must read back its own bytes.
TEST_F(LockTest, TwoProcessesChangingOneDatabaseStoreEveryAcknowledgedChangeOnce) {
  constexpr int kRounds = 40;
  {
    TGeoDB db;
    db.SetDBName(base);
  }
  int acks[2];
  ASSERT_EQ(::pipe(acks), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(acks[0]);
      int code = 0;
      try {
        for (int i = 0; i < kRounds; ++i) {
          for (int object = 0; object < 2; ++object) {
            TGeoDB db;
            db.SetLockTimeout(60000);
            db.SetDBName(base);
            std::int32_t e = 0;
            if (object) {
              const auto bytes = ObjectBytes(p, i);
              e = db.AddBLOB(ObjectName(p, i), 0, 0, 0, 0, 0, 0, 0, 0, i, TMetaInfo{}, bytes.data(),
                             static_cast<std::int32_t>(bytes.size()));
            } else {
              e = Town(db, TownName(p, i), static_cast<float>(i), static_cast<float>(p));
            }
            const TAck ack{db.Data(e).ItemId, p, i, object};
            db.Close();
            if (::write(acks[1], &ack, sizeof ack) != sizeof ack) code = 5;
          }
        }
      } catch (...) {
        code = 6;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  ::close(acks[1]);
  std::vector<TAck> acked;
  TAck ack{};
  while (::read(acks[0], &ack, sizeof ack) == sizeof ack) acked.push_back(ack);
  ::close(acks[0]);
  for (const pid_t pid : children) EXPECT_EQ(Reap(pid), 0);
  ASSERT_EQ(acked.size(), 4u * kRounds);

  TGeoDB db;
  db.SetDBName(base);
  ExpectConsistent(db);
  EXPECT_EQ(db.NumEntries(), static_cast<std::int32_t>(acked.size()));
  std::set<std::int32_t> ids;
  for (std::int32_t e = 1; e <= db.NumEntries(); ++e)
    EXPECT_TRUE(ids.insert(db.Data(e).ItemId).second) << "identifier " << db.Data(e).ItemId << " twice";
  std::set<std::int32_t> ackedIds;
  for (const TAck& a : acked) {
    EXPECT_TRUE(ackedIds.insert(a.Id).second) << "identifier " << a.Id << " acknowledged twice";
    const std::int32_t e = db.SearchForItemID(a.Id);
    ASSERT_GT(e, 0) << "acknowledged identifier " << a.Id << " is not stored";
    const TgdbData d = db.Data(e);
    if (a.IsObject) {
      EXPECT_EQ(d.Name.Str(), ObjectName(a.Process, a.Round));
      TMetaInfo m;
      TMemoryStream s;
      ASSERT_TRUE(db.RetrieveBLOB(e, m, s));
      EXPECT_EQ(s.Bytes(), ObjectBytes(a.Process, a.Round)) << d.Name.Str() << " reads other bytes";
    } else {
      EXPECT_EQ(d.Name.Str(), TownName(a.Process, a.Round));
      EXPECT_EQ(d.LatLow, static_cast<float>(a.Round));
    }
  }
}

}  // namespace
}  // namespace orv::test
