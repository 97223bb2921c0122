// The landmark list: block growth, the nearest-landmark search and the vetoed removals with their
// order of compaction.
#include <geomap/core/landmarklist.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orv {
namespace {

TLandMark At(double lat, double lon, std::int32_t tag, std::uint8_t cls = 0) {
  TLandMark lm;
  lm.Latitude = lat;
  lm.Longitude = lon;
  lm.Tag = tag;
  lm.ClassFlag = cls;
  return lm;
}

// The tags of the list in position order.
std::vector<int> Tags(const TLandMarkList& list) {
  std::vector<int> tags;
  for (std::int32_t i = 1; i <= list.Count(); ++i) tags.push_back(list.Item(i).Tag);
  return tags;
}

// A list of n landmarks with tags 1..n at (tag, tag).
TLandMarkList Numbered(int n) {
  TLandMarkList list;
  for (int i = 1; i <= n; ++i) list.Append(At(i, i, i));
  return list;
}

TEST(LandMarkList, CapacityGrowsByBlocksAndReturnsToOneBlock) {
  TLandMarkList list = Numbered(1000);
  EXPECT_EQ(list.Capacity(), 1000);
  list.Append(At(0, 0, 1001));
  EXPECT_EQ(list.Count(), 1001);
  EXPECT_EQ(list.Capacity(), 2000);
  EXPECT_EQ(list.Item(1001).Tag, 1001);
  // Removing everything by a query resets the capacity, as RemoveAll does.
  EXPECT_EQ(list.RemoveInRadius(0, 0, -1, 1e6, nullptr), 1001);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 1000);
  list = Numbered(2500);
  EXPECT_EQ(list.Capacity(), 3000);
  list.RemoveAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 1000);
  // A single removal that empties the list resets it too.
  list = Numbered(1001);
  for (int i = 0; i < 1001; ++i) list.RemoveLast(nullptr);
  EXPECT_EQ(list.Capacity(), 1000);
}

TEST(LandMarkList, EnteringANewBlockSetsTheCapacityFromTheCount) {
  // 2500 landmarks (capacity 3000) reduced to 1000 keep 3000; the 1001st sets 2000, the block
  // count that holds it; counts that start no block keep the capacity as it is.
  TLandMarkList list = Numbered(2500);
  while (list.Count() > 1000) list.RemoveLast(nullptr);
  EXPECT_EQ(list.Capacity(), 3000);
  list.Append(At(0, 0, 1001));
  EXPECT_EQ(list.Count(), 1001);
  EXPECT_EQ(list.Capacity(), 2000);
  TLandMarkList kept = Numbered(2500);
  while (kept.Count() > 1500) kept.RemoveLast(nullptr);
  kept.Append(At(0, 0, 1501));
  EXPECT_EQ(kept.Capacity(), 3000);
  // Below 1001 nothing changes: 1000 landmarks in a capacity of 3000 after the 1000th is added.
  TLandMarkList small = Numbered(2500);
  while (small.Count() > 999) small.RemoveLast(nullptr);
  small.Append(At(0, 0, 1000));
  EXPECT_EQ(small.Capacity(), 3000);
  // The capacity limit applies to the capacity the step sets.
  TLandMarkList limited = Numbered(1000);
  limited.SetCapacityLimit(1000);
  EXPECT_THROW(limited.Append(At(0, 0, 1001)), std::bad_alloc);
  EXPECT_EQ(limited.Count(), 1000);
  EXPECT_EQ(limited.Capacity(), 1000);
}

TEST(LandMarkList, CompactionFillsHolesFromTheEnd) {
  const struct {
    int count;
    std::vector<int> removed;  // positions marked for removal
    std::vector<int> order;    // tags left, in position order
  } rows[] = {
      {5, {2, 4}, {1, 5, 3}},  // the last unmarked landmark fills the hole
      {5, {1}, {5, 2, 3, 4}}, {5, {5}, {1, 2, 3, 4}}, {5, {4, 5}, {1, 2, 3}}, {6, {1, 2}, {6, 5, 3, 4}},
      {4, {1, 3}, {4, 2}},    {3, {1, 2, 3}, {}},     {3, {}, {1, 2, 3}},
  };
  for (const auto& r : rows) {
    TLandMarkList list = Numbered(r.count);
    for (int p : r.removed) list.Item(p).ClassFlag = 7;
    EXPECT_EQ(list.RemoveClass(7, nullptr), static_cast<int>(r.removed.size())) << r.count;
    EXPECT_EQ(Tags(list), r.order) << "count " << r.count << ", first removed "
                                   << (r.removed.empty() ? 0 : r.removed[0]);
  }
}

TEST(LandMarkList, VetoIsAskedForEachCandidateWhileTheListIsUnchanged) {
  TLandMarkList list = Numbered(6);
  std::vector<int> asked;
  // Candidates within radius 3.5 (in degrees) of (1, 1): tags 1, 2, 3 (tag 4 lies at 4.24).
  const int removed = list.RemoveInRadius(1, 1, -1, 3.5, [&](TLandMarkAction action, const TLandMark& lm) {
    EXPECT_EQ(action, lmaRemove);
    EXPECT_EQ(list.Count(), 6);  // nothing moves during the scan
    asked.push_back(lm.Tag);
    return lm.Tag != 2;  // keep tag 2
  });
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Tags(list), (std::vector<int>{6, 2, 5, 4}));

  // A veto that throws leaves the list as it was.
  TLandMarkList other = Numbered(4);
  EXPECT_THROW(other.RemoveInRadius(0, 0, -1, 100,
                                    [](TLandMarkAction, const TLandMark& lm) -> bool {
                                      if (lm.Tag == 3) throw std::runtime_error("host");
                                      return true;
                                    }),
               std::runtime_error);
  EXPECT_EQ(Tags(other), (std::vector<int>{1, 2, 3, 4}));
}

TEST(LandMarkList, RadiusIsStrictAndSignless) {
  // Landmarks at squared distances 0, 1 and 1 from (10, 10).
  const struct {
    double radius;
    int removed;
  } rows[] = {
      {1.0, 1},  // the two at distance exactly 1 stay
      {1.0001, 3},
      {-1.0001, 3},  // a negative radius acts as its absolute value
      {0.0, 0},      // even the landmark at the centre stays
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e300, 3},  // the square overflows to infinity, still above every distance
  };
  for (const auto& r : rows) {
    TLandMarkList list;
    list.Append(At(10, 10, 1));
    list.Append(At(11, 10, 2));
    list.Append(At(10, 9, 3));
    EXPECT_EQ(list.RemoveInRadius(10, 10, -1, r.radius, nullptr), r.removed) << r.radius;
  }
}

TEST(LandMarkList, RectangleKeepsLandmarksOnItsEdges) {
  // Left 10, Top 50, Right 20, Bottom 40 (longitudes left/right, latitudes top/bottom).
  const TRectDouble rect{10, 50, 20, 40};
  const struct {
    double lat, lon;
    bool removed;
  } rows[] = {
      {45, 15, true},  {40, 15, false}, {50, 15, false},
      {45, 10, false}, {45, 20, false}, {40.000001, 19.999999, true},
      {39, 15, false}, {45, 21, false}, {std::numeric_limits<double>::quiet_NaN(), 15, false},
  };
  for (const auto& r : rows) {
    TLandMarkList list;
    list.Append(At(r.lat, r.lon, 1));
    EXPECT_EQ(list.RemoveInRect(rect, -1, nullptr), r.removed ? 1 : 0) << r.lat << " " << r.lon;
  }
}

TEST(LandMarkList, ClassArgumentsOutsideTheByteActOnAllClasses) {
  const struct {
    std::int32_t cls;
    int removed;
  } rows[] = {{-1, 3}, {300, 3}, {-5, 3}, {256, 3}, {2, 1}, {0, 1}, {255, 0}};
  for (const auto& r : rows) {
    TLandMarkList list;
    list.Append(At(1, 1, 1, 0));
    list.Append(At(1, 1, 2, 2));
    list.Append(At(1, 1, 3, 9));
    EXPECT_EQ(list.RemoveInRadius(1, 1, r.cls, 1, nullptr), r.removed) << r.cls;
    TLandMarkList again;
    again.Append(At(1, 1, 1, 0));
    again.Append(At(1, 1, 2, 2));
    again.Append(At(1, 1, 3, 9));
    EXPECT_EQ(again.FindLandMark(1, 1, r.cls) != 0, r.removed != 0) << r.cls;
    EXPECT_EQ(again.RemoveInRect({0, 2, 2, 0}, r.cls, nullptr), r.removed) << r.cls;
  }
}

TEST(LandMarkList, FindLandMarkTakesTheLowestPositionAmongEqualDistances) {
  TLandMarkList list;
  EXPECT_EQ(list.FindLandMark(0, 0, -1), 0);  // empty
  list.Append(At(0, 5, 1, 1));
  list.Append(At(5, 0, 2, 2));    // as far from (0, 0) as the first
  list.Append(At(0, -5, 3, 2));   // and the third
  list.Append(At(1e6, 0, 4, 4));  // beyond the search's starting bound of 1e10
  const struct {
    double lat, lon;
    std::int32_t cls;
    int found;
  } rows[] = {
      {0, 0, -1, 1},  {0, 0, 2, 2},  {0, 0, 300, 1}, {0, 0, 3, 0},
      {0, -4, -1, 3}, {4, 0, -1, 2}, {0, 0, 4, 0},   {std::numeric_limits<double>::quiet_NaN(), 0, -1, 0},
  };
  for (const auto& r : rows)
    EXPECT_EQ(list.FindLandMark(r.lat, r.lon, r.cls), r.found) << r.lat << " " << r.lon << " " << r.cls;
}

TEST(LandMarkList, SingleRemovalsMoveTheLastLandmarkIntoTheHole) {
  const auto vetoAll = [](TLandMarkAction, const TLandMark&) { return false; };
  TLandMarkList list = Numbered(5);
  EXPECT_EQ(list.RemoveAt(2, nullptr), 2);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 5, 3, 4}));
  EXPECT_EQ(list.RemoveAt(0, nullptr), 0);
  EXPECT_EQ(list.RemoveAt(5, nullptr), 0);
  EXPECT_EQ(list.RemoveAt(1, vetoAll), 0);
  EXPECT_EQ(list.Count(), 4);
  // Nearest to (3.2, 3.2) is tag 3 at position 3; the last (tag 4) takes its place.
  EXPECT_EQ(list.RemoveNearest(3.2, 3.2, -1, nullptr), 3);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 5, 4}));
  EXPECT_EQ(list.RemoveNearest(3.2, 3.2, 17, nullptr), 0);  // no landmark of class 17
  EXPECT_EQ(list.RemoveLast(vetoAll), 0);
  EXPECT_EQ(list.RemoveLast(nullptr), 3);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 5}));
  TLandMarkList empty;
  EXPECT_EQ(empty.RemoveLast(nullptr), 0);
  EXPECT_EQ(empty.RemoveAt(1, nullptr), 0);
  EXPECT_EQ(empty.RemoveNearest(0, 0, -1, nullptr), 0);
  EXPECT_EQ(empty.RemoveClass(0, nullptr), 0);
}

TEST(LandMarkList, DeleteStillShiftsForItsCallers) {
  TLandMarkList list = Numbered(4);
  list.Delete(2);
  EXPECT_EQ(Tags(list), (std::vector<int>{1, 3, 4}));
  list.Delete(0);
  list.Delete(4);
  EXPECT_EQ(list.Count(), 3);
}

TEST(LandMarkList, CapacityLimitBelongsToEachListAndFailedGrowthChangesNothing) {
  TLandMarkList limited = Numbered(1000), free = Numbered(1000);
  limited.SetCapacityLimit(1000);
  EXPECT_THROW(limited.Append(At(0, 0, 1001)), std::bad_alloc);
  EXPECT_EQ(limited.Count(), 1000);
  EXPECT_EQ(limited.Capacity(), 1000);
  EXPECT_EQ(limited.Item(1000).Tag, 1000);
  free.Append(At(0, 0, 1001));  // another list is not affected
  EXPECT_EQ(free.Capacity(), 2000);
  EXPECT_THROW(limited.AssignFrom(free), std::bad_alloc);
  EXPECT_EQ(limited.Count(), 1000);
  // Swapping exchanges the landmarks but each list keeps its own limit.
  limited.Swap(free);
  EXPECT_EQ(limited.Count(), 1001);
  EXPECT_EQ(limited.CapacityLimit(), 1000);
  EXPECT_EQ(free.CapacityLimit(), std::numeric_limits<std::int32_t>::max());
  TLandMarkList tiny;
  tiny.SetCapacityLimit(999);
  EXPECT_THROW(tiny.Clear(), std::bad_alloc);
  tiny.RemoveAll();  // never fails
  EXPECT_EQ(tiny.Capacity(), 1000);
}

// A list taken by a move leaves its source empty with one block, ready for use; the target gets
// the landmarks, the capacity and the limit.
TEST(LandMarkList, MovedFromListIsEmptyAndUsable) {
  TLandMarkList source = Numbered(1500);
  source.SetCapacityLimit(5000);
  TLandMarkList target(std::move(source));
  EXPECT_EQ(Tags(target).size(), 1500u);
  EXPECT_EQ(target.Capacity(), 2000);
  EXPECT_EQ(target.CapacityLimit(), 5000);
  EXPECT_EQ(source.Count(), 0);  // NOLINT(bugprone-use-after-move): the state after a move is defined
  EXPECT_EQ(source.Capacity(), 1000);
  source.Append(At(1, 1, 7));
  EXPECT_EQ(Tags(source), std::vector<int>{7});
  TLandMarkList assigned;
  assigned = std::move(target);
  EXPECT_EQ(assigned.Count(), 1500);
  EXPECT_EQ(assigned.Capacity(), 2000);
  EXPECT_EQ(target.Count(), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(target.Capacity(), 1000);
}

}  // namespace
}  // namespace orv
