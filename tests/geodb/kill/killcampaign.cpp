// The kill campaign: a child process changes a database at random (adds, replaces and deletes
// towns, outlines and objects, LazyWrite on and off, every Synchronous level) and is killed with
// SIGKILL at a random moment; the parent reopens the database and checks that it is consistent and
// holds every change the child had acknowledged. The database carries over from kill to kill.
//
// Usage: geodb_killcampaign [--kills N] [--seed S] [--dir FOLDER]
// Without --dir the database lives in a new folder (in memory when /dev/shm exists), removed at
// the end. Exit status 0 when every check passed, 1 otherwise (the faults on standard error).
//
// The child tells the parent through a pipe, one line per write(2): "I kind id seed" before each
// change (the item it touches or adds and the seed its content derives from), "A" after the call
// returned. A change with an "I" but no "A" was under way: its item may be found old or new.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "../itemmodel.h"

namespace orv::test {
namespace {

// The changes the child makes; the letters travel in the "I" lines.
enum TOp : char {
  opTown = 'T',         // add a town
  opOutline = 'O',      // add an outline
  opBlob = 'B',         // add an object from memory
  opBlobFile = 'F',     // add an object from a file, recorded under another path
  opReplace = 'R',      // replace an item by an outline
  opReplaceBlob = 'P',  // replace an item by an object
  opReplaceTown = 'W',  // replace an item by a town
  opDelete = 'D',       // delete an item
  opRename = 'N',       // change an item's name and tag (UpdateBasicData)
  opComment = 'C',      // change an object's comment (UpdateMetaInfo)
};

constexpr std::size_t kSourceSize = 70000;  // the object file: spans several copy blocks

TgdbItem OutlineKind(int seed) {
  static constexpr TgdbItem kinds[] = {gitBorder, gitCity, gitLake, gitRiver, gitRoad, gitRoute};
  return kinds[seed % 6];
}

// The state a change leaves its item in, from the change and its seed (and, for renames and
// comments, the item's state before).
TItem Intended(char op, int seed, const TItem& before) {
  const std::string name = "k" + std::to_string(seed);
  switch (op) {
    case opTown:
    case opReplaceTown:
      return Town(name, seed, static_cast<float>(seed % 170) - 85.0f,
                  static_cast<float>(seed % 350) - 175.0f);
    case opOutline:
    case opReplace: {
      TItem it = Outline(OutlineKind(seed), name, seed, Poly(seed % 40, seed));
      return it;
    }
    case opBlob:
    case opReplaceBlob:
      return Blob(name, seed, Bytes(static_cast<std::size_t>(seed % 50000), seed),
                  "c" + std::to_string(seed));
    case opBlobFile:
      return Blob(name + ".bin", seed, Bytes(kSourceSize, 7), "");
    case opRename: {
      TItem it = before;
      it.Name = name;
      it.Tag = seed;
      return it;
    }
    case opComment: {
      TItem it = before;
      it.Comment = "c" + std::to_string(seed);
      it.Keywords = KeywordsFor(it.Comment);
      return it;
    }
    default:
      return TItem{};  // a deletion
  }
}

// ---- The child ----------------------------------------------------------------------------------

void Say(int fd, const std::string& line) {
  const std::string l = line + "\n";
  if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) ::_exit(3);
}

[[noreturn]] void Child(const std::string& base, const std::string& source, int fd, unsigned seed) {
  std::mt19937 rng(seed);
  try {
    TGeoDB db;
    db.SetSynchronous(static_cast<TgdbSyncMode>(rng() % 4));
    db.SetDBName(base);
    db.SetLazyWrite(rng() % 2 == 0);
    for (;;) {
      const int s = static_cast<int>(rng() % 1000000);
      const std::int32_t n = db.NumEntries();
      const std::int32_t e = n > 0 ? static_cast<std::int32_t>(rng() % static_cast<unsigned>(n)) + 1 : 0;
      const unsigned pick = rng() % 100;
      char op;
      if (n < 5 || pick < 30)
        op = "TOBF"[rng() % 4];
      else if (pick < 50)
        op = "RPW"[rng() % 3];
      else if (pick < 65)
        op = opDelete;
      else if (pick < 75)
        op = opRename;
      else if (pick < 82)
        op = opComment;
      else if (pick < 88) {
        db.SetLazyWrite(!db.LazyWrite());
        continue;
      } else if (pick < 92) {
        db.Flush();
        continue;
      } else if (pick < 93) {
        db.GarbageCollection();
        continue;
      } else {
        op = "TOB"[rng() % 3];
      }
      const TgdbData d = e > 0 ? db.Data(e) : TgdbData{};
      if (op == opComment && d.ItemKind != gitBLOB) continue;
      const bool adds = op == opTown || op == opOutline || op == opBlob || op == opBlobFile;
      const std::int32_t id = adds ? db.HighestID() + 1 : d.ItemId;
      Say(fd, std::string("I ") + op + " " + std::to_string(id) + " " + std::to_string(s));
      const TItem it = Intended(op, s, TItem{});
      switch (op) {
        case opTown:
          db.AddTown(it.Name, 45000, 0, it.Loc, 0, 1, it.Tag);
          break;
        case opOutline:
          db.AddRoute(it.Name, it.Poly, 45000, 0, 0, 0, 0, 0, 0, 2, it.Tag);
          break;
        case opBlob:
          db.AddBLOB(it.Name, 45000, 0, 1, 2, 3, 4, 0, 3, it.Tag, Meta(it.Comment), it.Bytes.data(),
                     static_cast<std::int32_t>(it.Bytes.size()));
          break;
        case opBlobFile:
          db.AddBLOB(source, "/in/db/" + it.Name, "/recorded/" + it.Name, 45000, 0, 0, 0, 0, 0, 0, 3, it.Tag,
                     TMetaInfo{});
          break;
        case opReplace:
          db.ReplaceRoad(e, it.Name, it.Poly, 45000, 0, 0, 0, 0, 0, 0, 2, it.Tag);
          break;
        case opReplaceBlob:
          db.ReplaceBLOB(e, it.Name, 45000, 0, 0, 0, 0, 0, 0, 3, it.Tag, Meta(it.Comment), it.Bytes.data(),
                         static_cast<std::int32_t>(it.Bytes.size()));
          break;
        case opReplaceTown:
          db.ReplaceTown(e, it.Name, 45000, 0, it.Loc, 0, 1, it.Tag);
          break;
        case opDelete:
          db.DeleteData(e);
          break;
        case opRename: {
          TgdbData u = d;
          u.Name = MakeItemName("k" + std::to_string(s));
          u.Tag = s;
          db.UpdateBasicData(e, u);
          break;
        }
        case opComment:
          db.UpdateMetaInfo(e, Meta("c" + std::to_string(s)));
          break;
      }
      Say(fd, "A");
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "child: %s\n", ex.what());
    ::_exit(2);
  }
}

// ---- The parent ---------------------------------------------------------------------------------

struct TStats {
  long Kills = 0, Acked = 0, InFlightOld = 0, InFlightNew = 0, Faults = 0;
};

// Outlines added by the child are routes and replacements roads; the kind follows the call.
TItem AsWritten(char op, TItem it) {
  if (op == opOutline) it.Kind = gitRoute;
  if (op == opReplace) it.Kind = gitRoad;
  return it;
}

bool Report(TStats& st, const std::string& message) {
  ++st.Faults;
  std::fprintf(stderr, "FAULT: %s\n", message.c_str());
  return false;
}

// Checks the reopened database against the model; resolves the change under way by what the
// database holds. False at the first fault.
bool Check(const std::string& base, TModel& m, TStats& st, long kill) {
  const std::string at = "after kill " + std::to_string(kill) + ": ";
  TGeoDB db;
  try {
    db.SetDBName(base);
  } catch (const std::exception& ex) {
    return Report(st, at + "the database does not open: " + ex.what());
  }
  const std::int32_t n = db.NumEntries();
  if (const std::string fault = IndexFault(db); !fault.empty()) return Report(st, at + fault);
  std::map<std::int32_t, TItem> found;
  for (std::int32_t e = 1; e <= n; ++e) {
    const std::int32_t id = db.Data(e).ItemId;
    try {
      if (!found.emplace(id, ReadItem(db, e)).second)
        return Report(st, at + "identifier " + std::to_string(id) + " twice");
    } catch (const std::exception& ex) {
      return Report(st,
                    at + "entry " + std::to_string(e) + " (item " + std::to_string(id) + "): " + ex.what());
    }
  }
  std::set<std::int32_t> ids = m.Ids();
  for (const auto& f : found) ids.insert(f.first);
  ids.erase(kDescription);
  const int all = 1 << 30;
  for (const std::int32_t id : ids) {
    const auto it = found.find(id);
    const TItem actual = it == found.end() ? TItem{} : it->second;
    const auto allowed = m.Allowed(id, all);
    if (std::find(allowed.begin(), allowed.end(), actual) == allowed.end()) {
      std::string may;
      for (const TItem& a : allowed) may += (may.empty() ? "" : " or ") + Describe(a);
      return Report(st, at + "item " + std::to_string(id) + " is " + Describe(actual) + ", expected " + may);
    }
  }
  if (db.HighestID() < m.MaxAckedId) return Report(st, at + "HighestID went back");
  // The change under way: settle it by what the database shows.
  for (const auto& [id, want] : m.Intents) {
    const auto it = found.find(id);
    const TItem actual = it == found.end() ? TItem{} : it->second;
    if (actual == want && !(want == m.Current(id))) {
      ++st.InFlightNew;
      m.Record(0, id, want);
    } else {
      ++st.InFlightOld;
    }
  }
  m.Intents.clear();
  return true;
}

int Run(long kills, unsigned seed, std::string folder) {
  std::string made;
  if (folder.empty()) {
    std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm")
                                                        : std::filesystem::temp_directory_path().string()) +
                       "/orv_kill_XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    folder = made = tmpl;
  }
  std::filesystem::create_directories(folder);
  const std::string base = folder + "/db", source = folder + "/source.bin";
  {
    const auto bytes = Bytes(kSourceSize, 7);
    std::FILE* f = std::fopen(source.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::perror(source.c_str());
      return 1;
    }
    std::fclose(f);
  }
  TModel m;
  TStats st;
  std::mt19937 rng(seed);
  const auto start = std::chrono::steady_clock::now();
  for (long k = 1; k <= kills && st.Faults == 0; ++k) {
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const unsigned childSeed = static_cast<unsigned>(rng());
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      ::close(fds[0]);
      Child(base, source, fds[1], childSeed);
    }
    ::close(fds[1]);
    // Let the child acknowledge a random number of changes, then kill it a random moment later.
    const long wantAcks = 1 + static_cast<long>(rng() % 60);
    const auto delay = std::chrono::microseconds(rng() % 4000);
    std::string buffer;
    long acks = 0;
    bool killed = false, dead = false;
    char chunk[4096];
    std::vector<std::string> lines;
    while (!dead) {
      const ssize_t r = ::read(fds[0], chunk, sizeof chunk);
      if (r <= 0) {
        dead = true;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(r));
      std::size_t nl;
      while ((nl = buffer.find('\n')) != std::string::npos) {
        lines.push_back(buffer.substr(0, nl));
        buffer.erase(0, nl + 1);
        if (lines.back() == "A") ++acks;
      }
      if (!killed && acks >= wantAcks) {
        ::usleep(static_cast<useconds_t>(delay.count()));
        ::kill(pid, SIGKILL);
        killed = true;
      }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status)) {
      std::fprintf(stderr, "FAULT: the child stopped by itself (status %d) in round %ld\n", status, k);
      ++st.Faults;
      break;
    }
    ++st.Kills;
    // Apply what was acknowledged; the last change without acknowledgement is under way.
    for (const std::string& l : lines) {
      if (l == "A") {
        m.Ack(1);
        ++st.Acked;
        continue;
      }
      std::istringstream in(l);
      char tag = 0, op = 0;
      std::int32_t id = 0;
      int s = 0;
      in >> tag >> op >> id >> s;
      m.Intents.clear();
      m.Intend(id, AsWritten(op, Intended(op, s, m.Current(id))));
    }
    Check(base, m, st, k);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "kill campaign: %ld kills, %ld acknowledged changes checked, changes under way found old %ld, new %ld; "
      "%ld faults; %.1f s\n",
      st.Kills, st.Acked, st.InFlightOld, st.InFlightNew, st.Faults, seconds);
  if (!made.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  }
  return st.Faults == 0 && st.Kills == kills ? 0 : 1;
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) {
  long kills = 20;
  unsigned seed = 20261213;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--kills" && i + 1 < argc)
      kills = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--seed" && i + 1 < argc)
      seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--dir" && i + 1 < argc)
      folder = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--kills N] [--seed S] [--dir FOLDER]\n", argv[0]);
      return 2;
    }
  }
  return orv::test::Run(kills, seed, folder);
}
