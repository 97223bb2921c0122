// The fault campaign: one fixed workload of mixed changes runs again and again, each time with
// one fault at a different moment (a failing write, sync or rename, a short write, a kill, a power
// cut); the reopened database must be consistent and hold what the Synchronous level promises.
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <geodb/faultinject_p.h>

#include "fixture.h"
#include "itemmodel.h"

namespace orv::test {
namespace {

using detail::TFaultInjector;
using detail::TSimulatedCrash;

struct TCtx {
  TGeoDB& Db;
  TModel& M;
  std::string Base, Source;  // the database, and a file of 40000 bytes to add as an object
};

std::int32_t Added(std::int32_t e) {
  if (e <= 0) throw std::logic_error("the addition returned no entry");
  return e;
}

std::int32_t FirstOfKind(TGeoDB& db, TgdbItem kind) {
  for (std::int32_t e = 1; e <= db.NumEntries(); ++e)
    if (db.Data(e).ItemKind == kind) return e;
  throw std::logic_error("no item of the kind wanted");
}

void AddTown(TCtx& c, const TItem& it) {
  c.M.Intend(c.Db.HighestID() + 1, it);
  Added(c.Db.AddTown(it.Name, 45000, 0, it.Loc, 0, 1, it.Tag));
}

void AddOutline(TCtx& c, const TItem& it) {
  c.M.Intend(c.Db.HighestID() + 1, it);
  switch (it.Kind) {
    case gitLake:
      Added(c.Db.AddLake(it.Name, it.Poly, 45000, 0, 0, 0, 0, 0, 0, 2, it.Tag));
      break;
    case gitRoad:
      Added(c.Db.AddRoad(it.Name, it.Poly, 45000, 0, 0, 0, 0, 0, 0, 2, it.Tag));
      break;
    default:
      Added(c.Db.AddBorder(it.Name, it.Poly, true, 45000, 0, 0, 0, 0, 0, 0, 2, it.Tag));
  }
}

void AddBlob(TCtx& c, const TItem& it) {
  c.M.Intend(c.Db.HighestID() + 1, it);
  Added(c.Db.AddBLOB(it.Name, 45000, 0, 1, 2, 3, 4, 0, 3, it.Tag, Meta(it.Comment), it.Bytes.data(),
                     static_cast<std::int32_t>(it.Bytes.size())));
}

void Delete(TCtx& c, std::int32_t e) {
  c.M.Intend(c.Db.Data(e).ItemId, TItem{});
  c.Db.DeleteData(e);
}

struct TStep {
  const char* Name;
  bool SyncPoint;  // Flush, LazyWrite off, GarbageCollection, Close
  std::function<void(TCtx&)> Run;
};

// A deterministic mix of everything that changes the files: outlines, towns and objects (from
// memory and from a file, small, empty and spanning several copy blocks) added, replaced and
// deleted; the header, descriptive fields and meta information changed; LazyWrite on and off,
// Flush, GarbageCollection and Close.
const std::vector<TStep>& Workload() {
  static const std::vector<TStep> steps = {
      {"open", false, [](TCtx& c) { c.Db.SetDBName(c.Base); }},
      // Mostly LazyWrite on: with it off every change also rewrites the five index files, which
      // are rebuilt from the summary whenever they do not match it (a few changes below do).
      {"LazyWrite on", false, [](TCtx& c) { c.Db.SetLazyWrite(true); }},
      {"add town", false, [](TCtx& c) { AddTown(c, Town("t1", 11, 48.5f, 16.25f)); }},
      {"add border", false, [](TCtx& c) { AddOutline(c, Outline(gitBorder, "b1", 12, Poly(6, 12))); }},
      {"add object (memory)", false,
       [](TCtx& c) { AddBlob(c, Blob("o1", 13, Bytes(20000, 13), "first object")); }},
      {"add object (file)", false,
       [](TCtx& c) {
         const TItem it = Blob("src.bin", 14, Bytes(40000, 99), "");
         c.M.Intend(c.Db.HighestID() + 1, it);
         Added(c.Db.AddBLOB(c.Source, 45000, 0, 0, 0, 0, 0, 0, 3, 14, TMetaInfo{}));
       }},
      {"replace outline", false,
       [](TCtx& c) {
         const std::int32_t e = FirstOfKind(c.Db, gitBorder);
         const TItem it = Outline(gitRiver, "river", 15, Poly(9, 15));
         c.M.Intend(c.Db.Data(e).ItemId, it);
         c.Db.ReplaceRiver(e, it.Name, it.Poly, 45000, 0, 0, 0, 0, 0, 0, 2, it.Tag);
       }},
      {"replace object", false,
       [](TCtx& c) {
         const std::int32_t e = FirstOfKind(c.Db, gitBLOB);
         const TItem it = Blob("o0r", 16, Bytes(5000, 16), "replaced");
         c.M.Intend(c.Db.Data(e).ItemId, it);
         c.Db.ReplaceBLOB(e, it.Name, 45000, 0, 0, 0, 0, 0, 0, 3, it.Tag, Meta(it.Comment), it.Bytes.data(),
                          static_cast<std::int32_t>(it.Bytes.size()));
       }},
      {"update basic data", false,
       [](TCtx& c) {
         const std::int32_t e = 35;  // a record across a page boundary (4080..4200)
         TgdbData d = c.Db.Data(e);
         TItem it = c.M.Current(d.ItemId);
         it.Name = "town renamed";
         it.Tag = 17;
         c.M.Intend(d.ItemId, it);
         d.Name = MakeItemName(it.Name);
         d.Tag = it.Tag;
         c.Db.UpdateBasicData(e, d);
       }},
      {"update meta information", false,
       [](TCtx& c) {
         const std::int32_t e = c.Db.SearchData("o1");
         if (e == 0) throw std::logic_error("no object o1");
         const std::int32_t id = c.Db.Data(e).ItemId;
         TItem it = c.M.Current(id);
         it.Comment = "meta changed";
         it.Keywords = KeywordsFor(it.Comment);
         c.M.Intend(id, it);
         if (!c.Db.UpdateMetaInfo(e, Meta(it.Comment))) throw std::logic_error("not an object");
       }},
      {"delete", false, [](TCtx& c) { Delete(c, 2); }},
      {"set description", false,
       [](TCtx& c) {
         c.M.Intend(kDescription, DescriptionItem("described"));
         c.Db.SetDescription("described");
       }},
      {"flush", true, [](TCtx& c) { c.Db.Flush(); }},
      {"add lake", false, [](TCtx& c) { AddOutline(c, Outline(gitLake, "lake", 18, Poly(5, 18))); }},
      {"add town", false, [](TCtx& c) { AddTown(c, Town("t2", 19, -33.5f, 151.25f)); }},
      {"replace town", false,
       [](TCtx& c) {
         const std::int32_t e = c.Db.NumEntries();
         const TItem it = Town("t2 moved", 20, -34.0f, 150.5f);
         c.M.Intend(c.Db.Data(e).ItemId, it);
         c.Db.ReplaceTown(e, it.Name, 45000, 0, it.Loc, 0, 1, it.Tag);
       }},
      {"delete first", false, [](TCtx& c) { Delete(c, 1); }},
      {"add empty object", false, [](TCtx& c) { AddBlob(c, Blob("empty", 21, {}, "nothing")); }},
      {"LazyWrite off", true, [](TCtx& c) { c.Db.SetLazyWrite(false); }},
      {"add road", false, [](TCtx& c) { AddOutline(c, Outline(gitRoad, "road", 22, Poly(4, 22))); }},
      {"delete last", false, [](TCtx& c) { Delete(c, c.Db.NumEntries()); }},
      {"LazyWrite on again", false, [](TCtx& c) { c.Db.SetLazyWrite(true); }},
      {"garbage collection", true, [](TCtx& c) { c.Db.GarbageCollection(); }},
      {"replace empty object", false,
       [](TCtx& c) {
         const std::int32_t e = c.Db.SearchData("empty");
         if (e == 0) throw std::logic_error("no empty object");
         const TItem it = Blob("filled", 23, Bytes(17000, 23), "filled");
         c.M.Intend(c.Db.Data(e).ItemId, it);
         c.Db.ReplaceBLOB(e, it.Name, 45000, 0, 0, 0, 0, 0, 0, 3, it.Tag, Meta(it.Comment), it.Bytes.data(),
                          static_cast<std::int32_t>(it.Bytes.size()));
       }},
      {"close", true, [](TCtx& c) { c.Db.Close(); }},
  };
  return steps;
}

// The database every run starts from (made durable before the run): 40 towns, so that summary
// records lie across sector and page boundaries, then a town, a border and an object.
void MakeInitial(const std::string& base, TModel& m) {
  TGeoDB db;
  db.SetDBName(base);
  db.SetLazyWrite(true);
  TCtx c{db, m, base, ""};
  for (int i = 1; i <= 40; ++i) {
    AddTown(c, Town("f" + std::to_string(i), 100 + i, static_cast<float>(i), static_cast<float>(-i)));
    m.Ack(-1);
  }
  AddTown(c, Town("t0", 1, 10.0f, 20.0f));
  m.Ack(-1);
  AddOutline(c, Outline(gitBorder, "b0", 2, Poly(4, 2)));
  m.Ack(-1);
  AddBlob(c, Blob("o0", 3, Bytes(3000, 3), "initial"));
  m.Ack(-1);
  m.Record(-1, kDescription, DescriptionItem(""));
  db.Close();
}

// ---- One run ---------------------------------------------------------------------------------------

// How a run ends.
enum TEnd : std::uint8_t {
  eStop,        // a failure stops the run; the disk stays broken (every later operation fails)
  eContinue,    // the failure happens once; the workload goes on to its end
  eKill,        // the process dies at the fault
  ePowerCut,    // the machine stops at the fault: writes not forced to the disk are lost
  eTornPower,   // the same, but the disk keeps a random part of them, torn at sector boundaries
  eNewestKept,  // the same, but of each file the disk keeps only the newest of them
  eNoFault,     // the run that counts the operations: the live indexes are checked at every step
};

struct FaultCampaign : GeoDbTest {
  std::string tmpl, run;
  TModel initial;
  std::string shm;  // a folder in memory, when the system has one

  void SetUp() override {
    GeoDbTest::SetUp();
    // The seam decides what survives, so the files need no disk: in memory the runs go without
    // the waits of a real file system (which forces data out when a file is renamed over another).
    std::string where = dir;
    std::string tmplName = "/dev/shm/orv_faults_XXXXXX";
    if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(tmplName.data()) != nullptr) where = shm = tmplName;
    tmpl = where + "/template";
    run = where + "/run";
    std::filesystem::create_directory(tmpl);
    MakeInitial(tmpl + "/db", initial);
    const auto src = Bytes(40000, 99);
    WriteBytes(tmpl + "/src.bin", src);
  }

  void TearDown() override {
    std::error_code ec;
    if (!shm.empty()) std::filesystem::remove_all(shm, ec);
    GeoDbTest::TearDown();
  }

  void Fresh() {
    std::filesystem::remove_all(run);
    std::filesystem::create_directory(run);
    for (const char* ext : {".orvgds", ".orvgdd", ".orvgi0", ".orvgi1", ".orvgi2", ".orvgi3", ".orvgi4"})
      std::filesystem::copy_file(tmpl + "/db" + ext, run + "/db" + ext);
  }

  // Runs the workload with the seam armed; returns the model of what was acknowledged.
  TModel Run(TgdbSyncMode mode, TFaultInjector& seam, TEnd end, bool& faulted) {
    TModel m = initial;
    faulted = false;
    auto db = std::make_unique<TGeoDB>();
    db->SetSynchronous(mode);
    TCtx c{*db, m, run + "/db", tmpl + "/src.bin"};
    const auto& steps = Workload();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const int step = static_cast<int>(i);
      const TgdbSyncMode level = db->EffectiveSynchronous();
      try {
        steps[i].Run(c);
      } catch (const TSimulatedCrash&) {
        faulted = true;
        break;
      } catch (const std::exception& e) {
        faulted = true;
        if (!seam.Fired())
          ADD_FAILURE() << "step \"" << steps[i].Name << "\" failed without a fault: " << e.what();
        if (end != eContinue || !db->IsOpen()) break;
        Resolve(*db, m, step, steps[i].Name);
        // The component's own indexes stay consistent when a change fails.
        if (const std::string fault = IndexFault(*db); !fault.empty())
          ADD_FAILURE() << "after the failed step \"" << steps[i].Name << "\": " << fault;
        continue;
      }
      if (end == eNoFault && db->IsOpen()) {
        if (const std::string fault = IndexFault(*db); !fault.empty())
          ADD_FAILURE() << "after step \"" << steps[i].Name << "\": " << fault;
      }
      m.Ack(step);
      if (level == gsmFull || (steps[i].SyncPoint && level != gsmOff)) m.Durable = step + 1;
    }
    db.reset();  // while the seam is as the fault left it: a dead process writes nothing more
    return m;
  }

  // After a failure that the run goes on from: the component shows whether the failed change
  // took effect (in its memory and its files alike); either is acceptable, anything else not.
  static void Resolve(TGeoDB& db, TModel& m, int step, const char* name) {
    for (const auto& [id, want] : m.Intents) {
      TItem actual;
      if (id == kDescription) {
        actual = DescriptionItem(db.Description());
      } else if (const std::int32_t e = db.SearchForItemID(id); e > 0) {
        actual = ReadItem(db, e);
      }
      if (actual == want)
        m.Record(step, id, want);
      else if (!(actual == m.Current(id)))
        ADD_FAILURE() << "after the failed step \"" << name << "\" item " << id << " is " << Describe(actual)
                      << ", neither its old nor its new state";
    }
    m.Intents.clear();
  }

  // Reopens the database and checks it against the model, everything acknowledged before step
  // g being guaranteed. strict false: items touched since g may hold anything (a power cut at
  // level normal), only the others are checked; check false: only that opening and reading all
  // entries neither crashes nor breaks the indexes (level off).
  void Check(const TModel& m, int g, bool strict, bool check, bool idsKept, const std::string& what) {
    SCOPED_TRACE(what);
    TGeoDB db;
    try {
      db.SetDBName(run + "/db");
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << ": the database does not open: " << e.what();
      return;
    }
    if (const std::string fault = IndexFault(db); !fault.empty()) ADD_FAILURE() << what << ": " << fault;
    std::map<std::int32_t, TItem> found;
    found[kDescription] = DescriptionItem(db.Description());
    for (std::int32_t e = 1; e <= db.NumEntries(); ++e) {
      const std::int32_t id = db.Data(e).ItemId;
      const bool mayBeDamaged = !check || (!strict && m.TouchedSince(id, g));
      try {
        const TItem it = ReadItem(db, e);
        if (!mayBeDamaged && !found.emplace(id, it).second)
          ADD_FAILURE() << what << ": identifier " << id << " twice";
      } catch (const std::exception& ex) {
        if (!mayBeDamaged) ADD_FAILURE() << what << ": entry " << e << " (item " << id << "): " << ex.what();
      }
    }
    if (!check) return;
    std::set<std::int32_t> ids = m.Ids();
    for (const auto& f : found) ids.insert(f.first);
    for (const std::int32_t id : ids) {
      if (!strict && m.TouchedSince(id, g)) continue;
      const auto it = found.find(id);
      const TItem actual = it == found.end() ? TItem{} : it->second;
      const auto allowed = m.Allowed(id, g);
      if (std::find(allowed.begin(), allowed.end(), actual) == allowed.end()) {
        std::string may;
        for (const TItem& a : allowed) may += (may.empty() ? "" : " or ") + Describe(a);
        ADD_FAILURE() << what << ": item " << id << " is " << Describe(actual) << ", expected " << may;
      }
    }
    if (idsKept) {
      EXPECT_GE(db.HighestID(), m.MaxAckedId) << what << ": an identifier could be handed out twice";
    }
    // The database takes changes again.
    try {
      if (db.AddTown("after", 45000, 0, TSCoords{1, 2}, 0, 1, 0) != db.NumEntries())
        ADD_FAILURE() << what << ": a new item is not the last entry";
    } catch (const std::exception& ex) {
      ADD_FAILURE() << what << ": a new item cannot be added: " << ex.what();
    }
  }

  // The whole campaign at one level: every seam at every position; returns the runs made.
  int Campaign(TgdbSyncMode mode, const char* modeName) {
    // A run without faults counts the operations, and must leave exactly what it acknowledged.
    std::int64_t writes = 0, syncs = 0, renames = 0, ops = 0;
    {
      Fresh();
      TFaultInjector seam;
      seam.Arm(TFaultInjector::fNone, 0);
      bool faulted = false;
      const TModel m = Run(mode, seam, eNoFault, faulted);
      writes = seam.Writes(), syncs = seam.Syncs(), renames = seam.Renames(), ops = seam.Operations();
      EXPECT_FALSE(faulted);
      Check(m, static_cast<int>(Workload().size()), true, true, true, std::string(modeName) + ", no fault");
    }
    struct TSeam {
      const char* Name;
      TFaultInjector::TFault Fault;
      TEnd End;
      std::int64_t Count;
      std::vector<TgdbSyncMode> Levels;  // where the seam runs (empty: at every level)
    };
    // The failing operations and the power cut at every level. The kill and the failures that
    // strike once do not depend on the level: they run at gsmAuto, which passes through full and
    // normal. The torn power cut runs where a level promises something about it.
    const TSeam seams[] = {
        {"write fails", TFaultInjector::fWriteFail, eStop, writes, {}},
        {"short write", TFaultInjector::fShortWrite, eStop, writes, {}},
        {"sync fails", TFaultInjector::fSyncFail, eStop, syncs, {}},
        {"rename fails", TFaultInjector::fRenameFail, eStop, renames, {}},
        {"power cut", TFaultInjector::fCrash, ePowerCut, ops + 1, {}},
        {"torn power cut", TFaultInjector::fCrash, eTornPower, ops + 1, {gsmNormal, gsmFull}},
        {"reordered power cut", TFaultInjector::fCrash, eNewestKept, ops + 1, {gsmNormal, gsmFull}},
        {"kill", TFaultInjector::fCrash, eKill, ops, {gsmAuto}},
        {"write fails once", TFaultInjector::fWriteFail, eContinue, writes, {gsmAuto}},
        {"short write once", TFaultInjector::fShortWrite, eContinue, writes, {gsmAuto}},
        {"sync fails once", TFaultInjector::fSyncFail, eContinue, syncs, {gsmAuto}},
        {"rename fails once", TFaultInjector::fRenameFail, eContinue, renames, {gsmAuto}},
    };
    const int all = static_cast<int>(Workload().size());
    int runs = 0;
    std::printf("[ campaign ] Synchronous %s: %lld writes, %lld syncs, %lld renames, %lld file operations\n",
                modeName, static_cast<long long>(writes), static_cast<long long>(syncs),
                static_cast<long long>(renames), static_cast<long long>(ops));
    // A kind of operation counted 0 times would skip its seams silently: the workload must reach
    // every kind (at level off nothing is forced to the disk, so syncs may be absent there).
    EXPECT_GT(writes, 0);
    EXPECT_GT(renames, 0);
    if (mode != gsmOff) {
      EXPECT_GT(syncs, 0);
    }
    if (HasFailure()) return 0;
    for (const TSeam& s : seams) {
      if (!s.Levels.empty() && std::find(s.Levels.begin(), s.Levels.end(), mode) == s.Levels.end()) continue;
      for (std::int64_t n = 1; n <= s.Count; ++n) {
        Fresh();
        const std::string what = std::string(modeName) + ", " + s.Name + " at " + std::to_string(n);
        std::optional<TFaultInjector> seam(std::in_place);
        seam->Arm(s.Fault, n, s.End == eStop);
        bool faulted = false;
        const TModel m = Run(mode, *seam, s.End, faulted);
        if (s.End == ePowerCut) seam->PowerCut(0);
        if (s.End == eTornPower) seam->PowerCut(1000 + static_cast<std::uint64_t>(n));
        if (s.End == eNewestKept) seam->PowerCut(TFaultInjector::kKeepNewest);
        seam.reset();
        ++runs;
        switch (s.End) {
          case eStop:
          case eContinue:
          case eKill:
          case eNoFault:
            Check(m, all, true, true, true, what);
            break;
          case ePowerCut:
            Check(m, m.Durable, true, true, mode == gsmFull, what);
            break;
          case eTornPower:
          case eNewestKept:
            Check(m, m.Durable, mode == gsmFull, mode != gsmOff, mode == gsmFull, what);
            break;
        }
        if (HasFailure()) return runs;  // the first failing run says enough
      }
    }
    return runs;
  }

  void RunCampaign(TgdbSyncMode mode, const char* name) {
    const auto start = std::chrono::steady_clock::now();
    const int runs = Campaign(mode, name);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ campaign ] Synchronous %s: %d faulty runs checked in %.1f s\n", name, runs, seconds);
  }
};

TEST_F(FaultCampaign, Off) { RunCampaign(gsmOff, "off"); }
TEST_F(FaultCampaign, Normal) { RunCampaign(gsmNormal, "normal"); }
TEST_F(FaultCampaign, Full) { RunCampaign(gsmFull, "full"); }
TEST_F(FaultCampaign, Auto) { RunCampaign(gsmAuto, "auto"); }

}  // namespace
}  // namespace orv::test
