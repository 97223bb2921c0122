// The landmark list: block-grown storage, the nearest-landmark search and the vetoed removals.
#include <geomap/landmarklist.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace orv {

namespace {

// An absent veto allows every removal; otherwise the veto is asked with lmaRemove and its answer
// decides.
bool Allowed(const TLandMarkVeto& veto, const TLandMark& lm) { return !veto || veto(lmaRemove, lm); }

// A class flag of -1 matches every landmark.
bool OfClass(const TLandMark& lm, std::int32_t classFlag) noexcept {
  return classFlag == -1 || lm.ClassFlag == classFlag;
}

// Plain squared difference in degrees: results are only compared with each other or with a squared
// radius, so no square root is taken.
double SquaredDistance(const TLandMark& lm, double lat, double lon) noexcept {
  const double dLat = lm.Latitude - lat, dLon = lm.Longitude - lon;
  return dLat * dLat + dLon * dLon;
}

}  // namespace

// The vector's size, not its reserve, is the list's capacity; a request above FCapacityLimit
// throws before anything is allocated.
void TLandMarkList::Reserve(std::vector<TLandMark>& v, std::int32_t capacity) const {
  if (capacity > FCapacityLimit) throw std::bad_alloc();
  v.resize(static_cast<std::size_t>(capacity));
}

TLandMarkList::TLandMarkList() { Reserve(FItems, BlockSize); }

// The larger block is built aside and swapped in last, so a failed allocation leaves the list as
// it was.
void TLandMarkList::Append(const TLandMark& lm) {
  if (FCount == Capacity()) {
    // Guards Capacity() + BlockSize against int32 overflow.
    if (Capacity() > std::numeric_limits<std::int32_t>::max() - BlockSize) throw std::bad_alloc();
    std::vector<TLandMark> grown;
    Reserve(grown, Capacity() + BlockSize);
    std::copy(FItems.begin(), FItems.begin() + FCount, grown.begin());
    grown[static_cast<std::size_t>(FCount)] = lm;
    FItems.swap(grown);
  } else {
    FItems[static_cast<std::size_t>(FCount)] = lm;
  }
  ++FCount;
}

// Indexes are 1-based; items after ix shift down by one and keep their order, and the freed last
// slot is reset so its texts release memory.
void TLandMarkList::Delete(std::int32_t ix) noexcept {
  if (ix < 1 || ix > FCount) return;
  std::move(FItems.begin() + ix, FItems.begin() + FCount, FItems.begin() + (ix - 1));
  FItems[static_cast<std::size_t>(FCount - 1)] = TLandMark{};
  --FCount;
}

// The fresh block is allocated before the swap, so a failure leaves the list unchanged.
void TLandMarkList::Clear() {
  std::vector<TLandMark> fresh;
  Reserve(fresh, BlockSize);
  FItems.swap(fresh);
  FCount = 0;
}

void TLandMarkList::RemoveAll() noexcept {
  FCount = 0;
  ShrinkWhenEmpty();
}

void TLandMarkList::ShrinkWhenEmpty() noexcept {
  if (FCount != 0) return;
  // Shrinking a vector's size never allocates; the records left over are reset so that their
  // texts release their memory.
  FItems.resize(std::min<std::size_t>(FItems.size(), BlockSize));
  std::fill(FItems.begin(), FItems.end(), TLandMark{});
  if (FItems.size() < static_cast<std::size_t>(BlockSize)) {
    // Only reachable when a list was moved from; growing back may fail, the list stays usable.
    try {
      FItems.resize(static_cast<std::size_t>(BlockSize));
    } catch (const std::bad_alloc&) {
    }
  }
  try {
    FItems.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // The memory is kept: the capacity the list reports is already 1000.
  }
}

// The copy is built aside before the swap, so a failing copy keeps this list intact.
void TLandMarkList::AssignFrom(const TLandMarkList& source) {
  if (&source == this) return;
  std::vector<TLandMark> copy;
  Reserve(copy, CapacityFor(source.FCount));
  std::copy(source.FItems.begin(), source.FItems.begin() + source.FCount, copy.begin());
  FItems.swap(copy);
  FCount = source.FCount;
}

void TLandMarkList::Swap(TLandMarkList& other) noexcept {
  FItems.swap(other.FItems);
  std::swap(FCount, other.FCount);
}

// Returns 0 when no landmark of the class exists; with strict <, the lowest index wins a tie, and
// squared distances of 1e10 or more are never found.
std::int32_t TLandMarkList::FindLandMark(double Lat, double Long, std::int32_t ClassFlag) const noexcept {
  const std::int32_t cls = NormalizeClass(ClassFlag);
  double best = 1e10;
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= FCount; ++i) {
    const TLandMark& lm = Item(i);
    if (!OfClass(lm, cls)) continue;
    const double d = SquaredDistance(lm, Lat, Long);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

// The removal swaps into holes and does not keep order. Example: FCount 5, marks at 2 and 5: hi
// starts at 4, item 4 moves to slot 2, hi drops to 3, the loop ends, and the list becomes 1, 4, 3
// with slots 4 and 5 reset.
std::int32_t TLandMarkList::RemoveMarked(const std::function<bool(const TLandMark&)>& isCandidate,
                                         const TLandMarkVeto& veto) {
  // Every candidate is checked and vetoed before any item moves, so a throwing veto or predicate
  // leaves the list untouched.
  if (FCount == 0) return 0;
  // Marks at positions 1..FCount (index 0 unused). The veto may throw: nothing has changed yet.
  std::vector<bool> marked(static_cast<std::size_t>(FCount) + 1, false);
  std::int32_t removed = 0;
  for (std::int32_t i = 1; i <= FCount; ++i) {
    const TLandMark& lm = Item(i);
    if (isCandidate(lm) && Allowed(veto, lm)) {
      marked[static_cast<std::size_t>(i)] = true;
      ++removed;
    }
  }
  if (removed == 0) return 0;
  auto isMarked = [&](std::int32_t i) { return static_cast<bool>(marked[static_cast<std::size_t>(i)]); };
  // hi: the highest unmarked position; each hole below it takes that landmark, which then
  // counts as marked.
  std::int32_t hi = FCount;
  while (hi >= 1 && isMarked(hi)) --hi;
  for (std::int32_t i = 1; i < hi; ++i) {
    if (!isMarked(i)) continue;
    Item(i) = std::move(Item(hi));
    marked[static_cast<std::size_t>(i)] = false;
    marked[static_cast<std::size_t>(hi)] = true;
    while (hi > i && isMarked(hi)) --hi;
  }
  const std::int32_t remaining = FCount - removed;
  for (std::int32_t i = remaining + 1; i <= FCount; ++i) Item(i) = TLandMark{};
  FCount = remaining;
  ShrinkWhenEmpty();
  return removed;
}

std::int32_t TLandMarkList::RemoveInRadius(double Lat, double Long, std::int32_t ClassFlag, double Radius,
                                           const TLandMarkVeto& veto) {
  const std::int32_t cls = NormalizeClass(ClassFlag);
  // The strict < keeps a landmark that lies exactly on the radius.
  const double r2 = Radius * Radius;  // the sign drops out
  return RemoveMarked(
      [&](const TLandMark& lm) { return OfClass(lm, cls) && SquaredDistance(lm, Lat, Long) < r2; }, veto);
}

std::int32_t TLandMarkList::RemoveInRect(const TRectDouble& Rect, std::int32_t ClassFlag,
                                         const TLandMarkVeto& veto) {
  const std::int32_t cls = NormalizeClass(ClassFlag);
  return RemoveMarked(
      [&](const TLandMark& lm) {
        // The rectangle is open, so landmarks on its edges stay; it expects Top above Bottom in
        // latitude.
        return OfClass(lm, cls) && Rect.Left < lm.Longitude && lm.Longitude < Rect.Right &&
               Rect.Bottom < lm.Latitude && lm.Latitude < Rect.Top;
      },
      veto);
}

std::int32_t TLandMarkList::RemoveClass(std::uint8_t ClassFlag, const TLandMarkVeto& veto) {
  // Compared as given: an unsigned flag has no -1 wildcard.
  return RemoveMarked([&](const TLandMark& lm) { return lm.ClassFlag == ClassFlag; }, veto);
}

// Moves the last landmark into the hole, so order is not kept; returns the removed index, or 0
// when out of range or vetoed.
std::int32_t TLandMarkList::RemoveSingle(std::int32_t ix, const TLandMarkVeto& veto) {
  std::int32_t result = 0;
  if (ix >= 1 && ix <= FCount && Allowed(veto, Item(ix))) {
    if (ix != FCount) Item(ix) = std::move(Item(FCount));
    Item(FCount) = TLandMark{};
    --FCount;
    result = ix;
  }
  ShrinkWhenEmpty();
  return result;
}

std::int32_t TLandMarkList::RemoveAt(std::int32_t LmIndex, const TLandMarkVeto& veto) {
  if (FCount == 0) return 0;
  return RemoveSingle(LmIndex, veto);
}

std::int32_t TLandMarkList::RemoveNearest(double Lat, double Long, std::int32_t ClassFlag,
                                          const TLandMarkVeto& veto) {
  if (FCount == 0) return 0;
  // When no landmark matches, FindLandMark gives 0, which RemoveSingle rejects, so 0 is returned.
  return RemoveSingle(FindLandMark(Lat, Long, ClassFlag), veto);
}

// The veto may still refuse, and then 0 is returned.
std::int32_t TLandMarkList::RemoveLast(const TLandMarkVeto& veto) {
  if (FCount == 0) return 0;
  return RemoveSingle(FCount, veto);
}

}  // namespace orv
