// Fault injection: a child process changing the database is killed at random moments; reopening
// must give a consistent database holding every item whose addition had returned.
#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <random>
#include <set>

#include "fixture.h"

namespace orv::test {
namespace {

using CrashTest = GeoDbTest;

struct Message {
  char kind;  // 'T' town added, 'B' border added, 'D' deletion about to start
  std::int32_t id;
};

[[noreturn]] void ChildWork(const std::string& base, int fd, bool lazy, unsigned seed) {
  std::mt19937 rng(seed);
  try {
    TGeoDB db;
    db.SetDBName(base);
    db.SetLazyWrite(lazy);
    for (int i = 0;; ++i) {
      Message m{};
      const auto lat = static_cast<float>(rng() % 1000) / 10.0f;
      if (i % 3 == 2) {
        TgdbPolygon poly;
        for (int p = 0; p < 5; ++p)
          poly.push_back(TSCoords{lat + static_cast<float>(p), static_cast<float>(p)});
        m = Message{'B', db.Data(Border(db, "b", poly)).ItemId};
      } else {
        m = Message{'T', db.Data(Town(db, "t", lat, lat / 2)).ItemId};
      }
      if (::write(fd, &m, sizeof m) != sizeof m) ::_exit(2);
      // With LazyWrite on the count returns to where the saved index files were every second
      // step, so a crash there leaves stale indexes of the right length.
      const int deletions = lazy ? (i % 2 == 1 ? 2 : 0) : (i % 7 == 6 ? 1 : 0);
      for (int k = 0; k < deletions && db.NumEntries() > 3; ++k) {
        const std::int32_t victim =
            static_cast<std::int32_t>(rng() % static_cast<unsigned>(db.NumEntries())) + 1;
        const Message d{'D', db.Data(victim).ItemId};
        if (::write(fd, &d, sizeof d) != sizeof d) ::_exit(2);
        db.DeleteData(victim);
      }
    }
  } catch (...) {
    ::_exit(1);
  }
}

TEST_F(CrashTest, KilledWhileChangingKeepsEveryReturnedItem) {
  std::mt19937 rng(20261212);
  std::map<std::int32_t, char> acked;  // every addition that returned, over all rounds
  std::set<std::int32_t> deleted;      // deletions that may have happened
  const auto record = [&](const Message& m) {
    if (m.kind == 'D')
      deleted.insert(m.id);
    else
      acked[m.id] = m.kind;
  };
  for (int round = 0; round < 20; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      ChildWork(base, fds[1], round % 2 == 1, static_cast<unsigned>(round));
    }
    ::close(fds[1]);
    // The kill follows the child's n-th acknowledged addition, read from the pipe as it comes: the
    // child is then inside one of its next changes, wherever the scheduler has let it get, and no
    // clock decides whether it has done any work at all.
    const int n = 1 + static_cast<int>(rng() % 40);
    int additions = 0;
    Message m{};
    while (additions < n && ::read(fds[0], &m, sizeof m) == sizeof m) {
      record(m);
      if (m.kind != 'D') ++additions;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(additions, n) << "the child stopped after " << additions << " additions, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;
    // What the child acknowledged between the n-th addition and the kill.
    while (::read(fds[0], &m, sizeof m) == sizeof m) record(m);
    ::close(fds[0]);

    TGeoDB db;
    db.SetDBName(base);
    ExpectConsistent(db);
    std::set<std::int32_t> ids;
    for (std::int32_t e = 1; e <= db.NumEntries(); ++e) {
      EXPECT_TRUE(ids.insert(db.Data(e).ItemId).second) << "duplicate identifier in round " << round;
      EXPECT_LE(db.Data(e).ItemId, db.HighestID());
    }
    for (const auto& [id, kind] : acked) {
      if (deleted.count(id)) continue;
      const std::int32_t e = db.SearchForItemID(id);
      ASSERT_GT(e, 0) << "item " << id << " lost in round " << round;
      if (kind == 'B') {
        TgdbPolygon poly;
        ASSERT_TRUE(db.RetrievePolygon(e, poly));
        EXPECT_EQ(poly.size(), 5u);
      }
    }
  }
  EXPECT_GE(acked.size(), 20u) << "every child acknowledged at least one addition";
}

}  // namespace
}  // namespace orv::test
