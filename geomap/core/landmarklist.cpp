// The landmark list: block-grown storage, the nearest-landmark search and the vetoed removals.
#include <geomap/core/landmarklist.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace orv {

namespace {

bool Allowed(const TLandMarkVeto& veto, const TLandMark& lm) { return !veto || veto(lmaRemove, lm); }

bool OfClass(const TLandMark& lm, std::int32_t classFlag) noexcept {
  return classFlag == -1 || lm.ClassFlag == classFlag;
}

double SquaredDistance(const TLandMark& lm, double lat, double lon) noexcept {
  const double dLat = lm.Latitude - lat, dLon = lm.Longitude - lon;
  return dLat * dLat + dLon * dLon;
}

}  // namespace

void TLandMarkList::CheckCapacity(std::int32_t capacity) const {
  if (capacity > FCapacityLimit) throw std::bad_alloc();
}

TLandMarkList::TLandMarkList(TLandMarkList&& other) noexcept
    : FItems(std::move(other.FItems)), FCapacity(other.FCapacity), FCapacityLimit(other.FCapacityLimit) {
  other.FItems.clear();
  other.FCapacity = BlockSize;
}

TLandMarkList& TLandMarkList::operator=(TLandMarkList&& other) noexcept {
  if (&other == this) return *this;
  FItems = std::move(other.FItems);
  FCapacity = other.FCapacity;
  FCapacityLimit = other.FCapacityLimit;
  other.FItems.clear();
  other.FCapacity = BlockSize;
  return *this;
}

void TLandMarkList::Append(const TLandMark& lm) {
  // The capacity is set anew whenever the count enters a new block (1001, 2001, ...): the
  // block count that holds it, also when the capacity was larger after removals. Between those
  // counts it stays, which keeps it at least the count (a count beyond the capacity would have
  // passed such a step first).
  std::int32_t capacity = FCapacity;
  const std::int32_t count = Count();
  if (count == std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  if (count + 1 > BlockSize && (count + 1) % BlockSize == 1) {
    if (count + 1 > std::numeric_limits<std::int32_t>::max() - BlockSize) throw std::bad_alloc();
    capacity = CapacityFor(count + 1);
    CheckCapacity(capacity);
  }
  FItems.push_back(lm);  // the list is unchanged when this fails
  FCapacity = capacity;
}

void TLandMarkList::Delete(std::int32_t ix) noexcept {
  if (ix < 1 || ix > Count()) return;
  FItems.erase(FItems.begin() + (ix - 1));
}

void TLandMarkList::Clear() {
  CheckCapacity(BlockSize);
  std::vector<TLandMark>().swap(FItems);
  FCapacity = BlockSize;
}

void TLandMarkList::RemoveAll() noexcept {
  FItems.clear();
  ShrinkWhenEmpty();
}

void TLandMarkList::ShrinkWhenEmpty() noexcept {
  if (!FItems.empty()) return;
  std::vector<TLandMark>().swap(FItems);  // releases the memory without allocating
  FCapacity = BlockSize;
}

void TLandMarkList::AssignFrom(const TLandMarkList& source) {
  if (&source == this) return;
  const std::int32_t capacity = CapacityFor(source.Count());
  CheckCapacity(capacity);
  std::vector<TLandMark> copy(source.FItems);
  FItems.swap(copy);
  FCapacity = capacity;
}

void TLandMarkList::Swap(TLandMarkList& other) noexcept {
  FItems.swap(other.FItems);
  std::swap(FCapacity, other.FCapacity);
}

std::int32_t TLandMarkList::FindLandMark(double Lat, double Long, std::int32_t ClassFlag) const noexcept {
  const std::int32_t cls = NormalizeClass(ClassFlag);
  double best = 1e10;
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= Count(); ++i) {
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

std::int32_t TLandMarkList::RemoveMarked(const std::function<bool(const TLandMark&)>& isCandidate,
                                         const TLandMarkVeto& veto) {
  const std::int32_t count = Count();
  if (count == 0) return 0;
  // Marks at positions 1..count (index 0 unused). The veto may throw: nothing has changed yet.
  std::vector<bool> marked(static_cast<std::size_t>(count) + 1, false);
  std::int32_t removed = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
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
  std::int32_t hi = count;
  while (hi >= 1 && isMarked(hi)) --hi;
  for (std::int32_t i = 1; i < hi; ++i) {
    if (!isMarked(i)) continue;
    Item(i) = std::move(Item(hi));
    marked[static_cast<std::size_t>(i)] = false;
    marked[static_cast<std::size_t>(hi)] = true;
    while (hi > i && isMarked(hi)) --hi;
  }
  FItems.resize(static_cast<std::size_t>(count - removed));  // shrinking never allocates
  ShrinkWhenEmpty();
  return removed;
}

std::int32_t TLandMarkList::RemoveInRadius(double Lat, double Long, std::int32_t ClassFlag, double Radius,
                                           const TLandMarkVeto& veto) {
  const std::int32_t cls = NormalizeClass(ClassFlag);
  const double r2 = Radius * Radius;  // the sign drops out
  return RemoveMarked(
      [&](const TLandMark& lm) { return OfClass(lm, cls) && SquaredDistance(lm, Lat, Long) < r2; }, veto);
}

std::int32_t TLandMarkList::RemoveInRect(const TRectDouble& Rect, std::int32_t ClassFlag,
                                         const TLandMarkVeto& veto) {
  const std::int32_t cls = NormalizeClass(ClassFlag);
  return RemoveMarked(
      [&](const TLandMark& lm) {
        return OfClass(lm, cls) && Rect.Left < lm.Longitude && lm.Longitude < Rect.Right &&
               Rect.Bottom < lm.Latitude && lm.Latitude < Rect.Top;
      },
      veto);
}

std::int32_t TLandMarkList::RemoveClass(std::uint8_t ClassFlag, const TLandMarkVeto& veto) {
  return RemoveMarked([&](const TLandMark& lm) { return lm.ClassFlag == ClassFlag; }, veto);
}

std::int32_t TLandMarkList::RemoveSingle(std::int32_t ix, const TLandMarkVeto& veto) {
  std::int32_t result = 0;
  if (ix >= 1 && ix <= Count() && Allowed(veto, Item(ix))) {
    if (ix != Count()) Item(ix) = std::move(Item(Count()));
    FItems.pop_back();
    result = ix;
  }
  ShrinkWhenEmpty();
  return result;
}

std::int32_t TLandMarkList::RemoveAt(std::int32_t LmIndex, const TLandMarkVeto& veto) {
  if (Count() == 0) return 0;
  return RemoveSingle(LmIndex, veto);
}

std::int32_t TLandMarkList::RemoveNearest(double Lat, double Long, std::int32_t ClassFlag,
                                          const TLandMarkVeto& veto) {
  if (Count() == 0) return 0;
  return RemoveSingle(FindLandMark(Lat, Long, ClassFlag), veto);
}

std::int32_t TLandMarkList::RemoveLast(const TLandMarkVeto& veto) {
  if (Count() == 0) return 0;
  return RemoveSingle(Count(), veto);
}

}  // namespace orv
