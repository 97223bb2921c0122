// The sorted indexes: the bisection, the tie order of equal keys, clamping, renumbering.
#include <random>

#include "fixture.h"

namespace orv::test {
namespace {

using IndexTest = GeoDbTest;

// The bisection and shifting insertion on one flat array, exactly as the file format defines
// the order; the blocked index must agree with it record for record.
struct FlatReference {
  std::vector<TIxLLRec> a;
  static std::int32_t Bisect(const std::vector<TIxLLRec>& a, std::int32_t m, double v) {
    std::int32_t lo = 0, hi = m - 1, mid = 0;
    bool found = false;
    if (m == 0) return 0;
    while (lo <= hi && !found) {
      mid = (lo + hi) / 2;
      const double k = a[static_cast<std::size_t>(mid)].LLValue;
      if (v > k)
        lo = mid + 1;
      else if (k == v)
        found = true;
      else
        hi = mid - 1;
    }
    if (v > a[static_cast<std::size_t>(mid)].LLValue) ++mid;
    return mid;
  }
  void Insert(TIxLLRec r) {
    a.push_back(r);  // the free last slot
    const auto m = static_cast<std::int32_t>(a.size()) - 1;
    const std::int32_t p = Bisect(a, m, r.LLValue);
    for (std::int32_t i = m; i > p; --i) a[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i - 1)];
    a[static_cast<std::size_t>(p)] = r;
  }
  void Remove(std::int32_t entry) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].index == entry) {
        a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
};

TEST(SortedIndex, AgreesWithTheFlatBisectionUnderManyTies) {
  // Few distinct keys force long runs of equal keys, where the order depends on the bisection's
  // path; removals and blocks splitting are exercised too.
  std::mt19937 rng(12345);
  for (int distinct : {1, 3, 17, 1000}) {
    FlatReference ref;
    TLLIndex ix;
    std::int32_t next = 0;
    for (int step = 0; step < 3000; ++step) {
      if (step % 5 == 4 && !ref.a.empty()) {
        const std::int32_t victim = ref.a[rng() % ref.a.size()].index;
        const float key = [&] {
          for (const auto& r : ref.a)
            if (r.index == victim) return r.LLValue;
          return 0.0f;
        }();
        ref.Remove(victim);
        const std::int32_t p = ix.FindEntry(key, victim);
        ASSERT_GE(p, 0);
        ix.EraseAt(p);
      } else {
        const TIxLLRec r{static_cast<float>(rng() % static_cast<unsigned>(distinct)), next++};
        ref.Insert(r);
        ix.Insert(r);
      }
      for (double probe : {-1.0, 0.0, 0.5, 2.0, 16.0, 999.0, 2000.0})
        ASSERT_EQ(ix.Bisect(probe),
                  FlatReference::Bisect(ref.a, static_cast<std::int32_t>(ref.a.size()), probe));
    }
    ASSERT_EQ(ix.Flat(), ref.a) << "distinct keys " << distinct;
  }
}

TEST_F(IndexTest, EmptyDatabaseSearches) {
  TGeoDB db;
  db.SetDBName(base);
  EXPECT_EQ(db.GetClosestItemIDIx(5), 1);
  EXPECT_EQ(db.GetClosestLatLowIx(5), 1);
  EXPECT_EQ(db.GetClosestLatHighIx(5), 1);
  EXPECT_EQ(db.GetClosestLongLowIx(5), 1);
  EXPECT_EQ(db.GetClosestLongHighIx(5), 1);
  EXPECT_EQ(db.SearchForItemID(1), 0);
  EXPECT_EQ(db.IxLatLow(1).index, 0);  // a cleared record, no reading outside
  EXPECT_EQ(db.Data(1).ItemId, 0);
}

TEST_F(IndexTest, ClosestPositionsAndTieOrder) {
  TGeoDB db;
  db.SetDBName(base);
  for (float lat : {10.0f, 20.0f, 30.0f}) Town(db, "t", lat, 0);
  const std::int32_t second20 = Town(db, "t", 20, 0);  // keys now 10, 20, 20, 30
  EXPECT_EQ(db.IxLatLow(2).index, second20) << "a new equal key goes in front of the one met";
  struct Row {
    double v;
    std::int32_t pos;
  };
  for (const Row r : {Row{15, 2}, Row{35, 5}, Row{5, 1}, Row{20, 2}, Row{30, 4}, Row{10, 1}})
    EXPECT_EQ(db.GetClosestLatLowIx(r.v), r.pos) << r.v;
  // Clamping of the index properties.
  EXPECT_EQ(db.IxItemID(0), db.IxItemID(1));
  EXPECT_EQ(db.IxItemID(-7), db.IxItemID(1));
  EXPECT_EQ(db.IxItemID(db.NumEntries() + 3), db.IxItemID(db.NumEntries()));
  EXPECT_EQ(db.IxItemID(db.NumEntries()).ItemID, 4);
  EXPECT_EQ(db.Data(99).ItemId, 4);
}

TEST_F(IndexTest, DeleteMovesTheLastEntryAndRenumbers) {
  TGeoDB db;
  db.SetDBName(base);
  for (int i = 1; i <= 5; ++i)
    Town(db, "t" + std::to_string(i), static_cast<float>(10 * i), static_cast<float>(-i));
  db.DeleteData(2);
  ASSERT_EQ(db.NumEntries(), 4);
  EXPECT_EQ(db.Data(2).ItemId, 5);
  EXPECT_EQ(db.Data(2).Name.Str(), "t5");
  EXPECT_EQ(db.SearchForItemID(5), 2);
  EXPECT_EQ(db.SearchForItemID(2), 0);
  ExpectConsistent(db);
  EXPECT_EQ(Town(db, "t6", 1, 1), 5);
  EXPECT_EQ(db.Data(5).ItemId, 6) << "identifiers are never reused";
  // The files agree: reopening gives the same summary and indexes without a rebuild.
  const auto ix1 = ReadBytes(base + ".orvgi1");
  db.SetDBName(base);
  EXPECT_EQ(db.NumEntries(), 5);
  ExpectConsistent(db);
  EXPECT_EQ(ReadBytes(base + ".orvgi1"), ix1);
  // Out of range: nothing happens.
  for (std::int32_t bad : {0, -1, 6}) db.DeleteData(bad);
  EXPECT_EQ(db.NumEntries(), 5);
  db.DeleteData(5);  // the last entry
  EXPECT_EQ(db.NumEntries(), 4);
  EXPECT_EQ(FileSize(base + ".orvgds"), 480);
  ExpectConsistent(db);
}

TEST_F(IndexTest, ReplaceMovesIndexRecordsKeepsIdentifier) {
  TGeoDB db;
  db.SetDBName(base);
  for (int i = 1; i <= 4; ++i) Town(db, "t", static_cast<float>(i), static_cast<float>(i));
  const auto dataLen = FileSize(base + ".orvgdd");
  db.ReplaceCity(3, "city", {{50, 60}, {51, 61}}, true, 1.0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(db.Data(3).ItemId, 3);
  EXPECT_EQ(db.Data(3).ItemKind, gitCity);
  EXPECT_EQ(FileSize(base + ".orvgdd"), dataLen + 16);
  EXPECT_EQ(db.IxLatLow(4).index, 3);  // 50 is now the largest LatLow
  EXPECT_EQ(db.IxLongHigh(4).LLValue, 61.0f);
  ExpectConsistent(db);
}

TEST_F(IndexTest, RecalcIndexesGivesTheInsertionOrder) {
  TGeoDB db;
  db.SetDBName(base);
  for (float lat : {5.0f, 5.0f, 3.0f, 5.0f, 3.0f}) Town(db, "t", lat, lat);
  std::vector<TIxLLRec> before;
  for (int i = 1; i <= 5; ++i) before.push_back(db.IxLatLow(i));
  db.RecalcIndexes();
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(db.IxLatLow(i), before[static_cast<std::size_t>(i - 1)]) << i;
  ExpectConsistent(db);
}

TEST_F(IndexTest, SearchDataByNameKindClassAndStart) {
  TGeoDB db;
  db.SetDBName(base);
  Town(db, "Graz", 47, 15);      // 1, class 1
  Border(db, "Graz", {{1, 1}});  // 2, class 2
  Town(db, "Linz", 48, 14);      // 3
  Town(db, "Graz", 47, 15);      // 4
  struct Row {
    std::string name;
    TgdbItem kind;
    std::int32_t start;
    std::uint8_t cls;
    std::int32_t want;
  };
  const Row rows[] = {
      {"Graz", gitUndefined, 1, 255, 1}, {"Graz", gitBorder, 1, 255, 2}, {"Graz", gitTown, 2, 255, 4},
      {"Graz", gitUndefined, 0, 2, 2},   {"Graz", gitTown, 5, 255, 0},   {"Wels", gitUndefined, 1, 255, 0},
      {"Graz", gitTown, 1, 2, 0},        {"Linz", gitTown, -4, 1, 3},
  };
  for (const Row& r : rows)
    EXPECT_EQ(db.SearchData(r.name, r.kind, r.start, r.cls), r.want) << r.name << r.start;
  EXPECT_EQ(db.SearchData("Linz"), 3);
  EXPECT_EQ(db.SearchData("linz"), 0);
}

TEST_F(IndexTest, BoxQueryMatchesBruteForce) {
  TGeoDB db;
  db.SetDBName(base);
  db.SetLazyWrite(true);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> lat(-60, 60), lon(-170, 170), ext(0, 3);
  for (int i = 0; i < 400; ++i) {
    const float la = lat(rng), lo = lon(rng);
    if (i % 2)
      Town(db, "t", la, lo);
    else
      Border(db, "b", {{la, lo}, {la + ext(rng), lo + ext(rng)}});
  }
  Border(db, "empty", {});  // an outline without points has no location
  for (int q = 0; q < 100; ++q) {
    // Small and large boxes: both search strategies (one edge range, or two intersected).
    const double scale = q % 2 ? 10 : 1;
    const double la = lat(rng), lo = lon(rng), h = ext(rng) * scale, w = ext(rng) * scale;
    std::vector<std::int32_t> want;
    for (std::int32_t e = 1; e <= db.NumEntries(); ++e) {
      const TgdbData d = db.Data(e);
      if (d.LatLow <= d.LatHigh && d.LongLow <= d.LongHigh && d.LatLow <= la + h && d.LatHigh >= la &&
          d.LongLow <= lo + w && d.LongHigh >= lo)
        want.push_back(e);
    }
    EXPECT_EQ(db.FindItemsInBox(la, la + h, lo, lo + w), want) << q;
  }
  EXPECT_TRUE(db.FindItemsInBox(10, 5, 0, 1).empty());
  EXPECT_TRUE(db.FindItemsInBox(std::nan(""), 5, 0, 1).empty());
  EXPECT_EQ(db.FindItemsInBox(-90, 90, -180, 180).size(), 400u);
}

TEST_F(IndexTest, BoxQueryFindsItemsTouchingItsEdgeAcrossMagnitudes) {
  // The item's extent, the difference of a tiny and a small edge, rounds in a double; the
  // candidate range must still start at or below the item's low edge. One item per database, so
  // that its extent is the largest.
  const float tiny = -1.59499834e-23f, small = 4.17362749e-08f;
  struct Row {
    TgdbPolygon outline;
    double latLow, latHigh, longLow, longHigh;  // a query touching the item's high edges
  };
  const Row rows[] = {{{{0, tiny}, {1, small}}, 1, 2, small, 5}, {{{tiny, 0}, {small, 1}}, small, 5, 1, 2}};
  int n = 0;
  for (const Row& r : rows) {
    TGeoDB db;
    db.SetDBName(base + std::to_string(++n));
    Border(db, "edge", r.outline);
    EXPECT_EQ(db.FindItemsInBox(r.latLow, r.latHigh, r.longLow, r.longHigh), std::vector<std::int32_t>{1})
        << n;
  }
}

}  // namespace
}  // namespace orv::test
