// The landmark list's spatial index: rectangle and nearest queries give exactly what a scan of
// the whole list gives, in list order, over random lists, rectangles and changes.
#include <geomap/core/landmarkindex_p.h>
#include <geomap/core/landmarklist.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The rectangle query by a scan of every position.
std::vector<std::int32_t> ScanRect(const TLandMarkList& list, double latMin, double latMax, double lonMin,
                                   double lonMax) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    const TLandMark& lm = list.Item(i);
    if (latMin <= lm.Latitude && lm.Latitude <= latMax &&
        TLandMarkList::LonInRange(lm.Longitude, lonMin, lonMax))
      out.push_back(i);
  }
  return out;
}

// The nearest-landmark search by a scan, as the written rule has it: squared degree distance,
// start at 1e10, strictly nearer only (so the lowest position among equals).
std::int32_t ScanNearest(const TLandMarkList& list, double lat, double lon, std::int32_t cls) {
  cls = TLandMarkList::NormalizeClass(cls);
  double best = 1e10;
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    const TLandMark& lm = list.Item(i);
    if (cls != -1 && lm.ClassFlag != cls) continue;
    const double d = (lm.Latitude - lat) * (lm.Latitude - lat) + (lm.Longitude - lon) * (lm.Longitude - lon);
    if (d < best) best = d, found = i;
  }
  return found;
}

// Random landmarks in one of several layouts: the world, a city, a point repeated, longitudes
// beyond ±180, a grid of exact values (ties), and a few special values.
class TGen {
 public:
  explicit TGen(std::uint32_t seed) : R(seed) {}
  double U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(R); }
  int I(int a, int b) { return std::uniform_int_distribution<int>(a, b)(R); }

  TLandMark Mark(int layout, int tag) {
    TLandMark lm;
    lm.Tag = tag;
    lm.ClassFlag = static_cast<std::uint8_t>(I(0, 3));
    switch (layout) {
      case 0:  // the world
        lm.Latitude = U(-90, 90), lm.Longitude = U(-180, 180);
        break;
      case 1:  // a city, with a few far away
        if (I(0, 20) == 0)
          lm.Latitude = U(-60, 60), lm.Longitude = U(-180, 180);
        else
          lm.Latitude = 48.2 + U(-0.05, 0.05), lm.Longitude = 16.37 + U(-0.05, 0.05);
        break;
      case 2:  // few distinct points: many ties
        lm.Latitude = I(-2, 2) * 0.5, lm.Longitude = I(-2, 2) * 0.5;
        break;
      case 3:  // near the antimeridian, stored either way and beyond ±180
        lm.Latitude = U(-10, 10), lm.Longitude = U(170, 190) - (I(0, 1) ? 360 : 0);
        break;
      default: {  // a mix with special values
        const int k = I(0, 30);
        lm.Latitude = k == 0 ? kNaN : k == 1 ? kInf : k == 2 ? -kInf : U(-90, 90);
        lm.Longitude = k == 3 ? kNaN : k == 4 ? kInf : k == 5 ? 1e9 : k == 6 ? -725.5 : U(-180, 180);
        break;
      }
    }
    return lm;
  }

  // A rectangle: view-sized, tiny, crossing ±180 either way, wider than the world, inverted.
  void Rect(double& latMin, double& latMax, double& lonMin, double& lonMax) {
    const int k = I(0, 9);
    const double lat = U(-95, 95), lon = U(-200, 200), h = U(0, k < 3 ? 2 : 60), w = U(0, k < 3 ? 3 : 120);
    latMin = lat - h, latMax = lat + h, lonMin = lon - w, lonMax = lon + w;
    if (k == 3) lonMin = U(150, 180), lonMax = U(-180, -150);                  // crossing ±180
    if (k == 4) lonMin = U(150, 180), lonMax = U(180, 210);                    // the same, beyond 180
    if (k == 5) lonMin = -1000, lonMax = 1000;                                 // everything
    if (k == 6) latMin = -kInf, latMax = kInf;                                 // every latitude
    if (k == 7) std::swap(latMin, latMax);                                     // inverted: none
    if (k == 8) latMin = 48.15, latMax = 48.25, lonMin = 16.3, lonMax = 16.4;  // the city
  }

  // A corner quad: mostly a turned, slightly bent rectangle of any size, sometimes crossed (a
  // bow tie), degenerate (two corners the same), reversed, tiny, or with a NaN corner.
  TCornerArray Quad() {
    const int k = I(0, 9);
    const double lat = U(-80, 80), lon = U(-190, 190), h = k == 3 ? 1e-7 : U(1e-4, 30), w = U(1e-4, 40);
    const double t = U(0, 6.283185307179586), c = std::cos(t), s = std::sin(t);
    TCornerArray q{};
    const double u[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
      const double a = u[i][0] * h * (1 + U(-0.3, 0.3)), b = u[i][1] * w * (1 + U(-0.3, 0.3));
      q[i].Latit = lat + a * c - b * s;
      q[i].Longit = lon + a * s + b * c;
    }
    if (k == 0) std::swap(q[1], q[2]);
    if (k == 1) q[2] = q[1];
    if (k == 2) std::swap(q[1], q[3]);
    if (k == 4) q[static_cast<std::size_t>(I(0, 3))].Latit = kNaN;
    return q;
  }

  std::mt19937 R;
};

// The landmarks of a visible class for which PositionInMap holds, by a scan.
std::int64_t ScanQuad(const TLandMarkList& list, const TCornerArray& q,
                      const std::array<bool, 256>& visible) {
  std::int64_t n = 0;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    const TLandMark& lm = list.Item(i);
    n += visible[lm.ClassFlag] && PositionInMap(lm.Latitude, lm.Longitude, q) ? 1 : 0;
  }
  return n;
}

std::uint32_t Key32(const TLandMark& lm) { return static_cast<std::uint32_t>(LandMarkSampleHash(lm) >> 32); }

// Quads the index counted itself (not by a scan) over the whole run, to see that the exact path
// is taken, not only the fallback.
int gQuadsCountedByIndex = 0;

// The paint's queries against scans: the candidates hold every landmark in the rectangle of a
// visible class whose key is at most the bound, and nothing of a hidden class or a larger key,
// in list order; the count in a quad equals the scan's whenever the index gives one.
void ExpectPaintQueriesSameAsScan(const TLandMarkList& list, TGen& g, const std::string& where) {
  std::array<bool, 256> visible{};
  visible.fill(true);
  if (g.I(0, 1)) visible[static_cast<std::size_t>(g.I(0, 3))] = false;
  double a, b, c, d;
  g.Rect(a, b, c, d);
  const int kb = g.I(0, 3);
  const std::uint32_t bound = kb == 0   ? UINT32_MAX
                              : kb == 1 ? 0u
                                        : static_cast<std::uint32_t>(g.U(0, 1) * 4294967295.0);
  std::vector<std::int32_t> cand;
  std::int64_t visited = -1;
  ASSERT_TRUE(list.SampleCandidates(a, b, c, d, bound, visible, cand, visited)) << where;
  ASSERT_TRUE(std::is_sorted(cand.begin(), cand.end())) << where;
  ASSERT_TRUE(std::adjacent_find(cand.begin(), cand.end()) == cand.end()) << where;
  ASSERT_GE(visited, static_cast<std::int64_t>(cand.size())) << where;
  for (const std::int32_t i : cand) {
    ASSERT_TRUE(i >= 1 && i <= list.Count()) << where;
    ASSERT_TRUE(visible[list.Item(i).ClassFlag]) << where << ": hidden class " << i;
    ASSERT_LE(Key32(list.Item(i)), bound) << where << ": key above the bound " << i;
  }
  for (const std::int32_t i : ScanRect(list, a, b, c, d)) {
    const TLandMark& lm = list.Item(i);
    if (visible[lm.ClassFlag] && Key32(lm) <= bound) {
      ASSERT_TRUE(std::binary_search(cand.begin(), cand.end(), i)) << where << ": missing " << i;
    }
  }
  // The bound of a raw box holds at least every landmark stored inside it.
  if (c <= d) {
    std::int64_t bound = -1, inside = 0;
    ASSERT_TRUE(list.CountBound(a, b, c, d, bound)) << where;
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
      const TLandMark& lm = list.Item(i);
      inside += a <= lm.Latitude && lm.Latitude <= b && c <= lm.Longitude && lm.Longitude <= d ? 1 : 0;
    }
    ASSERT_GE(bound, inside) << where << ": box " << a << " " << b << " " << c << " " << d;
  }
  const TCornerArray q = g.Quad();
  std::int64_t n = -1;
  if (list.CountInQuad(q, visible, n)) {
    ++gQuadsCountedByIndex;
    ASSERT_EQ(n, ScanQuad(list, q, visible))
        << where << ": quad " << q[0].Latit << " " << q[0].Longit << " / " << q[1].Latit << " " << q[1].Longit
        << " / " << q[2].Latit << " " << q[2].Longit << " / " << q[3].Latit << " " << q[3].Longit;
  }
}

void ExpectSameAsScan(const TLandMarkList& list, TGen& g, const std::string& where) {
  for (int q = 0; q < 40; ++q) {
    double a, b, c, d;
    g.Rect(a, b, c, d);
    ASSERT_EQ(list.InRect(a, b, c, d), ScanRect(list, a, b, c, d))
        << where << ": rect " << a << " " << b << " " << c << " " << d;
    std::vector<std::int32_t> visited;
    list.ForEachInRect(a, b, c, d, [&](std::int32_t ix) { visited.push_back(ix); });
    ASSERT_EQ(visited, ScanRect(list, a, b, c, d)) << where;
    const double lat = g.U(-100, 100), lon = g.U(-200, 200);
    const std::int32_t cls = g.I(-2, 4);
    ASSERT_EQ(list.FindLandMark(lat, lon, cls), ScanNearest(list, lat, lon, cls))
        << where << ": point " << lat << " " << lon << " class " << cls;
    // Points on the landmarks themselves and between the tied grid values.
    if (list.Count() > 0) {
      const TLandMark& lm = list.Item(g.I(1, list.Count()));
      ASSERT_EQ(list.FindLandMark(lm.Latitude, lm.Longitude, -1),
                ScanNearest(list, lm.Latitude, lm.Longitude, -1))
          << where;
      ASSERT_EQ(list.FindLandMark(0.25, 0.25, -1), ScanNearest(list, 0.25, 0.25, -1)) << where;
    }
  }
}

TEST(LandMarkIndex, QueriesEqualAFullScanThroughRandomChanges) {
  for (std::uint32_t seed = 1; seed <= 25; ++seed) {
    TGen g(seed);
    const int layout = static_cast<int>(seed % 5);
    TLandMarkList list;
    const int n = g.I(0, 3000);
    for (int i = 0; i < n; ++i) list.Append(g.Mark(layout, i));
    const std::string where = "seed " + std::to_string(seed);
    ExpectSameAsScan(list, g, where + " after loading");
    for (int q = 0; q < 20; ++q) ExpectPaintQueriesSameAsScan(list, g, where + " after loading");
    for (int step = 0; step < 60; ++step) {
      // A burst of one kind of change, then queries.
      // Kinds 0..9 one at a time; 10 mixes appends, removals and writes (through SetItem and
      // through the reference) with no query between them.
      const int op = g.I(0, 11);
      const int times = g.I(1, 200);
      for (int t = 0; t < times; ++t) {
        const std::int32_t count = list.Count();
        const std::int32_t ix = count > 0 ? g.I(1, count) : 0;
        switch (op == 10 ? g.I(0, 5) : op) {
          case 0:
          case 1:
            list.Append(g.Mark(layout, 100000 + step));
            break;
          case 2:
            list.RemoveAt(ix, nullptr);
            break;
          case 3:
            list.RemoveLast(nullptr);
            break;
          case 4:
            if (ix > 0) list.SetItem(ix, g.Mark(layout, -step));
            break;
          case 5:
            if (ix > 0) {  // a write through the reference
              TLandMark& lm = list.Item(ix);
              lm.Latitude = g.Mark(layout, 0).Latitude;
              lm.Longitude = g.Mark(layout, 0).Longitude;
              // Class and caption (the sample key) through the reference too, sometimes alone.
              if (g.I(0, 2) == 0) lm.ClassFlag = static_cast<std::uint8_t>(g.I(0, 3));
              if (g.I(0, 2) == 0) lm.Caption.Text = "C" + std::to_string(g.I(0, 99));
            }
            break;
          case 11:
            if (ix > 0) {  // only the key or the class changes: the landmark stays in its cell
              TLandMark& lm = list.Item(ix);
              if (g.I(0, 1))
                lm.Caption.Text = "K" + std::to_string(g.I(0, 999));
              else
                lm.ClassFlag = static_cast<std::uint8_t>(g.I(0, 3));
            }
            break;
          case 6:
            if (t == 0) list.RemoveInRadius(g.U(-90, 90), g.U(-180, 180), g.I(-1, 3), g.U(0, 40), nullptr);
            break;
          case 7:
            if (t == 0) list.RemoveInRect({g.U(-180, 0), g.U(0, 90), g.U(0, 180), g.U(-90, 0)}, -1, nullptr);
            break;
          case 8:
            if (t == 0) list.RemoveClass(static_cast<std::uint8_t>(g.I(0, 3)), nullptr);
            break;
          default:
            if (t < 3) list.Delete(ix);
            break;
        }
      }
      ExpectSameAsScan(list, g, where + " step " + std::to_string(step) + " op " + std::to_string(op));
      for (int q = 0; q < 3; ++q)
        ExpectPaintQueriesSameAsScan(list, g,
                                     where + " step " + std::to_string(step) + " op " + std::to_string(op));
    }
  }
  // Most quads are convex and well shaped: the index counted a good part of them itself.
  EXPECT_GT(gQuadsCountedByIndex, 500);
}

TEST(LandMarkIndex, RemovalsByAreaEqualTheWrittenScan) {
  // The removals find their candidates through the index; the landmarks left and their order
  // must be those of the scan the removal rules describe (holes filled from the end).
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    TGen g(seed);
    TLandMarkList list;
    for (int i = 0; i < 2000; ++i) list.Append(g.Mark(static_cast<int>(seed % 5), i));
    TLandMarkList copy(list);
    const double lat = g.U(-60, 60), lon = g.U(-180, 180), r = g.U(0, 50);
    const std::int32_t cls = g.I(-1, 3);
    // The expected result by the written scan: candidates in ascending order, holes filled from
    // the end.
    std::vector<bool> marked(static_cast<std::size_t>(copy.Count()) + 1);
    int expectedRemoved = 0;
    for (std::int32_t i = 1; i <= copy.Count(); ++i) {
      const TLandMark& lm = copy.Item(i);
      const double d =
          (lm.Latitude - lat) * (lm.Latitude - lat) + (lm.Longitude - lon) * (lm.Longitude - lon);
      if ((cls == -1 || lm.ClassFlag == cls) && d < r * r)
        marked[static_cast<std::size_t>(i)] = true, ++expectedRemoved;
    }
    std::vector<int> tags;
    for (std::int32_t i = 1; i <= copy.Count(); ++i) tags.push_back(copy.Item(i).Tag);
    std::int32_t hi = copy.Count();
    while (hi >= 1 && marked[static_cast<std::size_t>(hi)]) --hi;
    for (std::int32_t i = 1; i < hi; ++i) {
      if (!marked[static_cast<std::size_t>(i)]) continue;
      tags[static_cast<std::size_t>(i - 1)] = tags[static_cast<std::size_t>(hi - 1)];
      marked[static_cast<std::size_t>(i)] = false;
      marked[static_cast<std::size_t>(hi)] = true;
      while (hi > i && marked[static_cast<std::size_t>(hi)]) --hi;
    }
    tags.resize(tags.size() - static_cast<std::size_t>(expectedRemoved));
    std::vector<int> asked;
    EXPECT_EQ(list.RemoveInRadius(lat, lon, cls, r,
                                  [&](TLandMarkAction, const TLandMark& lm) {
                                    asked.push_back(lm.Tag);
                                    return true;
                                  }),
              expectedRemoved)
        << seed;
    EXPECT_EQ(static_cast<int>(asked.size()), expectedRemoved);
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end())) << "offered in list order";
    std::vector<int> left;
    for (std::int32_t i = 1; i <= list.Count(); ++i) left.push_back(list.Item(i).Tag);
    EXPECT_EQ(left, tags) << seed;
  }
}

TEST(LandMarkIndex, LongitudeRangesWrapAtTheAntimeridian) {
  const struct {
    double lon, lonMin, lonMax;
    bool in;
  } rows[] = {
      {175, 170, -170, true},    // a range crossing ±180
      {-175, 170, -170, true},   //
      {185, 170, -170, true},    // stored beyond 180
      {0, 170, -170, false},     //
      {-175, 170, 190, true},    // the same range written beyond 180
      {185, 170, 190, true},     //
      {-190, 170, 190, true},    // 170 after a turn
      {10, 0, 20, true},         // plain
      {370, 0, 20, true},        // a turn further east
      {-350, 0, 20, true},       // a turn further west
      {21, 0, 20, false},        //
      {20, 0, 20, true},         // bounds are inclusive
      {0, 0, 20, true},          //
      {123, -1000, 1000, true},  // 360° or more: everything finite
      {kNaN, -1000, 1000, false}, {kInf, -1000, 1000, false},
      {kInf, 0, kInf, true},  // an infinite longitude only within an infinite bound
      {10, kNaN, 20, false},      {10, 0, kNaN, false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(TLandMarkList::LonInRange(r.lon, r.lonMin, r.lonMax), r.in)
        << r.lon << " in " << r.lonMin << ".." << r.lonMax;
}

TEST(LandMarkIndex, AViewVisitsTheLandmarksInListOrder) {
  TLandMarkList list;
  const double pts[][2] = {{10, 10}, {50, 50}, {11, 11}, {10, -179.5}, {10, 179.5}, {12, 12}};
  for (int i = 0; i < 6; ++i) {
    TLandMark lm;
    lm.Latitude = pts[i][0];
    lm.Longitude = pts[i][1];
    list.Append(lm);
  }
  EXPECT_EQ(list.InRect(9, 12, 9, 12), (std::vector<std::int32_t>{1, 3, 6}));
  EXPECT_EQ(list.InRect(9, 12, 179, -179), (std::vector<std::int32_t>{4, 5}));
  EXPECT_EQ(list.InRect(9, 12, 179, 181), (std::vector<std::int32_t>{4, 5}));
  EXPECT_EQ(list.InRect(12, 9, 9, 12), (std::vector<std::int32_t>{}));
  list.RemoveAt(1, nullptr);  // the last (12, 12) moves to position 1
  EXPECT_EQ(list.InRect(9, 12, 9, 12), (std::vector<std::int32_t>{1, 3}));
  TLandMark moved = list.Item(3);
  moved.Latitude = -40;
  list.SetItem(3, moved);
  EXPECT_EQ(list.InRect(9, 12, 9, 12), (std::vector<std::int32_t>{1}));
  list.Item(1).Longitude = 100;  // through the reference
  EXPECT_EQ(list.InRect(9, 12, 9, 12), (std::vector<std::int32_t>{}));
  EXPECT_EQ(list.InRect(9, 13, 99, 101), (std::vector<std::int32_t>{1}));
}

#if !defined(__SANITIZE_ADDRESS__)
// Heap bytes in use (what malloc handed out and has not got back).
std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

TEST(LandMarkIndex, ALandmarkWithAShortCaptionTakesAtMost160BytesWithItsIndex) {
  // Captions of 10 characters, identifiers of 8, the default font name; the index built by a
  // query. Memory measured through the allocator, so every byte the list holds counts.
  constexpr int kCount = 200000;
  const std::size_t before = HeapInUse();
  {
    TLandMarkList list;
    char text[32];
    for (int i = 0; i < kCount; ++i) {
      TLandMark lm = DefaultLandMark();
      lm.Latitude = -80 + 160.0 * ((std::int64_t{i} * 7919) % kCount) / kCount;
      lm.Longitude = -180 + 360.0 * ((std::int64_t{i} * 104729) % kCount) / kCount;
      std::snprintf(text, sizeof text, "Peak %05d", i % 100000);
      lm.Caption.Text = text;
      std::snprintf(text, sizeof text, "WP%06d", i);
      lm.Identifier = text;
      list.Append(std::move(lm));
    }
    EXPECT_EQ(list.InRect(0, 1, 0, 1).size(), ScanRect(list, 0, 1, 0, 1).size());
    const double perLandmark = static_cast<double>(HeapInUse() - before) / kCount;
    RecordProperty("bytes_per_landmark", std::to_string(perLandmark));
    std::printf("bytes per landmark with the index: %.2f\n", perLandmark);
    EXPECT_LE(perLandmark, 160.0);
    EXPECT_GE(perLandmark, static_cast<double>(sizeof(TLandMark)));  // the measure sees the records
    // A caption in a script of 3-byte characters goes to the heap and is counted too.
    TLandMark tokyo = DefaultLandMark();
    tokyo.Caption.Text = "\xE6\x9D\xB1\xE4\xBA\xAC\xE6\x9D\xB1\xE4\xBA\xAC";  // 12 bytes: still inside
    EXPECT_EQ(tokyo.Caption.Text.HeapBytes(), 0u);
    tokyo.Caption.Text = "\xE6\x9D\xB1\xE4\xBA\xAC\xE6\x9D\xB1\xE4\xBA\xAC\xE6\x9D\xB1\xE4\xBA\xAC";
    EXPECT_EQ(tokyo.Caption.Text.HeapBytes(), 18u);
  }
  EXPECT_LE(HeapInUse(), before + 4096) << "the list gives its memory back";
}
#endif

}  // namespace
}  // namespace orv
