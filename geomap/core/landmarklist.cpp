// The landmark list: chunked storage grown by the block rule, the index upkeep, the queries and
// the vetoed removals.
#include <geomap/core/landmarkindex_p.h>
#include <geomap/core/landmarklist.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace orv {

namespace {

// A missing veto permits every removal; otherwise the veto is asked about this landmark with
// lmaRemove and its answer decides.
bool Allowed(const TLandMarkVeto& veto, const TLandMark& lm) { return !veto || veto(lmaRemove, lm); }

// A class of -1 matches every landmark; callers pass the class through NormalizeClass first.
bool OfClass(const TLandMark& lm, std::int32_t classFlag) noexcept {
  return classFlag == -1 || lm.ClassFlag == classFlag;
}

// Plain squared difference in degrees, with no wrap across ±180° and no scaling of longitude by
// latitude: a landmark at (13, 24) seen from (10, 20) gives 9 + 16 = 25.
double SquaredDistance(const TLandMark& lm, double lat, double lon) noexcept {
  const double dLat = lm.Latitude - lat, dLon = lm.Longitude - lon;
  return dLat * dLat + dLon * dLon;
}

}  // namespace

TLandMarkList::TLandMarkList() = default;
TLandMarkList::~TLandMarkList() = default;

// The copy takes the landmarks but no index; it builds its own on its first query through Index().
TLandMarkList::TLandMarkList(const TLandMarkList& other)
    : FChunks(other.FChunks),
      FCount(other.FCount),
      FCapacity(other.FCapacity),
      FCapacityLimit(other.FCapacityLimit) {}

// The copy is made before anything is swapped, so a failing allocation leaves this list as it was.
// The existing index is kept but invalidated, since any position may now hold a different
// landmark.
TLandMarkList& TLandMarkList::operator=(const TLandMarkList& other) {
  if (&other == this) return *this;
  std::vector<std::vector<TLandMark>> copy(other.FChunks);
  FChunks.swap(copy);
  FCount = other.FCount;
  FCapacity = other.FCapacity;
  FCapacityLimit = other.FCapacityLimit;
  if (FIndex) FIndex->Invalidate();
  return *this;
}

// Throws before any change is made, so a caller that checks first keeps its list intact when the
// limit is exceeded.
void TLandMarkList::CheckCapacity(std::int32_t capacity) const {
  if (capacity > FCapacityLimit) throw std::bad_alloc();
}

// The index moves with the landmarks because its positions still describe them. The source becomes
// an empty list with one block of capacity and no index.
TLandMarkList::TLandMarkList(TLandMarkList&& other) noexcept
    : FChunks(std::move(other.FChunks)),
      FCount(other.FCount),
      FIndex(std::move(other.FIndex)),
      FCapacity(other.FCapacity),
      FCapacityLimit(other.FCapacityLimit) {
  other.FChunks.clear();
  other.FCount = 0;
  other.FCapacity = BlockSize;
}

// Same hand-over as the move constructor: the index follows the landmarks and the source is left
// empty with one block of capacity.
TLandMarkList& TLandMarkList::operator=(TLandMarkList&& other) noexcept {
  if (&other == this) return *this;
  FChunks = std::move(other.FChunks);
  FCount = other.FCount;
  FIndex = std::move(other.FIndex);
  FCapacity = other.FCapacity;
  FCapacityLimit = other.FCapacityLimit;
  other.FChunks.clear();
  other.FCount = 0;
  other.FCapacity = BlockSize;
  return *this;
}

// The index is created on first use. When that allocation fails this returns null and every caller
// falls back to a plain scan; a later call tries again.
TLandMarkIndex* TLandMarkList::Index() const noexcept {
  if (!FIndex) {
    try {
      FIndex = std::make_unique<TLandMarkIndex>();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return FIndex.get();
}

// The reference can be written through, so the index is told first that position ix - 1 may move.
// Read-only callers use std::as_const to avoid that note. ix counts from 1 and is not checked
// here.
TLandMark& TLandMarkList::Item(std::int32_t ix) noexcept {
  if (FIndex) FIndex->Changed(ix - 1);
  const auto p = static_cast<std::size_t>(ix - 1);
  return FChunks[p >> kChunkBits][p & kChunkMask];
}

// An ix outside 1..Count() is ignored. The index is told after the write so it files the new
// coordinates.
void TLandMarkList::SetItem(std::int32_t ix, const TLandMark& lm) {
  if (ix < 1 || ix > Count()) return;
  const auto p = static_cast<std::size_t>(ix - 1);
  FChunks[p >> kChunkBits][p & kChunkMask] = lm;
  if (FIndex) FIndex->Changed(ix - 1);
}

template <class L>
void TLandMarkList::AppendImpl(L&& lm) {
  // The capacity is set anew whenever the count enters a new block (1001, 2001, ...): the
  // block count that holds it, also when the capacity was larger after removals. Between those
  // counts it stays, which keeps it at least the count (a count beyond the capacity would have
  // passed such a step first).
  std::int32_t capacity = FCapacity;
  const std::int32_t count = Count();
  // A count at the int32 maximum cannot grow.
  if (count == std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  if (count + 1 > BlockSize && (count + 1) % BlockSize == 1) {
    // Refuses a count within one block of the int32 limit before CapacityFor is asked. For
    // example, appending the 1001st landmark gives 1001 % 1000 == 1, so the capacity is set anew.
    if (count + 1 > std::numeric_limits<std::int32_t>::max() - BlockSize) throw std::bad_alloc();
    capacity = CapacityFor(count + 1);
    CheckCapacity(capacity);
  }
  // The list is unchanged when an allocation fails: an emptied new chunk is dropped again.
  const std::size_t p = static_cast<std::size_t>(count);
  // A new chunk starts only when the position's chunk number equals the chunk count, that is, when
  // the last chunk holds kChunkSize landmarks.
  if ((p >> kChunkBits) == FChunks.size()) FChunks.emplace_back();
  std::vector<TLandMark>& chunk = FChunks.back();
  try {
    // The first chunk grows geometrically up to its fixed size, so a small list stays small;
    // later chunks are taken whole at once.
    if (chunk.size() == chunk.capacity())
      chunk.reserve(FChunks.size() > 1 ? kChunkSize
                                       : std::min(kChunkSize, std::max<std::size_t>(4, chunk.size() * 2)));
    chunk.push_back(std::forward<L>(lm));
  } catch (...) {
    if (chunk.empty()) FChunks.pop_back();
    throw;
  }
  // The count, the capacity and the index note all come after the element is stored, so a throw
  // above leaves them untouched. The index receives the position counted from 0.
  ++FCount;
  FCapacity = capacity;
  if (FIndex) FIndex->Appended(count);
}

void TLandMarkList::Append(const TLandMark& lm) { AppendImpl(lm); }
void TLandMarkList::Append(TLandMark&& lm) { AppendImpl(std::move(lm)); }

// Requires a non-empty list. An emptied last chunk is dropped so a new one starts cleanly at the
// next append. The index is not told; callers do that.
void TLandMarkList::PopBack() noexcept {
  FChunks.back().pop_back();
  if (FChunks.back().empty()) FChunks.pop_back();
  --FCount;
}

// Keeps order by shifting every later landmark down one place, which takes linear time. Since all
// later positions change, the index is invalidated rather than relabelled.
void TLandMarkList::Delete(std::int32_t ix) noexcept {
  if (ix < 1 || ix > Count()) return;
  for (std::int32_t i = ix; i < Count(); ++i) {
    const auto a = static_cast<std::size_t>(i - 1), b = static_cast<std::size_t>(i);
    FChunks[a >> kChunkBits][a & kChunkMask] = std::move(FChunks[b >> kChunkBits][b & kChunkMask]);
  }
  PopBack();
  if (FIndex) FIndex->Invalidate();  // every later position moved
}

// Checks the limit against one block first, so a limit below BlockSize throws and leaves the list
// unchanged.
void TLandMarkList::Clear() {
  CheckCapacity(BlockSize);
  RemoveAll();
}

void TLandMarkList::RemoveAll() noexcept {
  // Swapping with a temporary frees the chunks at once, which clear() would not.
  std::vector<std::vector<TLandMark>>().swap(FChunks);  // releases the memory without allocating
  FCount = 0;
  FCapacity = BlockSize;
  if (FIndex) FIndex->Invalidate();
}

// Releases the chunks and resets the capacity to one block once the last landmark is gone.
void TLandMarkList::ShrinkWhenEmpty() noexcept {
  if (FCount != 0) return;
  RemoveAll();
}

// Unlike copy assignment, the capacity is derived from the source's count and checked against this
// list's own limit, which is kept.
void TLandMarkList::AssignFrom(const TLandMarkList& source) {
  if (&source == this) return;
  const std::int32_t capacity = CapacityFor(source.Count());
  CheckCapacity(capacity);
  std::vector<std::vector<TLandMark>> copy(source.FChunks);
  FChunks.swap(copy);
  FCount = source.FCount;
  FCapacity = capacity;
  if (FIndex) FIndex->Invalidate();
}

// Each index describes its own landmarks, so the indexes are swapped too. The capacity limits stay
// with their lists.
void TLandMarkList::Swap(TLandMarkList& other) noexcept {
  FChunks.swap(other.FChunks);
  std::swap(FCount, other.FCount);
  std::swap(FCapacity, other.FCapacity);
  FIndex.swap(other.FIndex);
}

// The index counts positions from 0 and the list from 1, hence the shift by one. The fallback scan
// also yields positions in ascending order.
std::vector<std::int32_t> TLandMarkList::InRect(double LatMin, double LatMax, double LonMin,
                                                double LonMax) const {
  std::vector<std::int32_t> out;
  if (TLandMarkIndex* index = Index()) {
    index->InRect(*this, LatMin, LatMax, LonMin, LonMax, out);
    for (std::int32_t& p : out) ++p;
  } else {
    for (std::int32_t i = 1; i <= Count(); ++i) {
      const TLandMark& lm = Item(i);
      if (LatMin <= lm.Latitude && lm.Latitude <= LatMax && LonInRange(lm.Longitude, LonMin, LonMax))
        out.push_back(i);
    }
  }
  return out;
}

// Out of memory inside the index gives false with an empty Out, the caller's signal to scan the
// list itself.
bool TLandMarkList::SampleCandidates(double LatMin, double LatMax, double LonMin, double LonMax,
                                     std::uint32_t KeyBound, const std::array<bool, 256>& Visible,
                                     std::vector<std::int32_t>& Out, std::int64_t& Visited) const {
  Out.clear();
  Visited = 0;
  TLandMarkIndex* index = Index();
  if (index == nullptr) return false;
  try {
    if (!index->SampleCandidates(*this, LatMin, LatMax, LonMin, LonMax, KeyBound, Visible, Out, Visited))
      return false;
  } catch (const std::bad_alloc&) {
    Out.clear();
    return false;
  }
  for (std::int32_t& p : Out) ++p;
  return true;
}

// A failure leaves Bound at 0 and returns false, so the caller must not trust the bound.
bool TLandMarkList::CountBound(double LatLo, double LatHi, double LonLo, double LonHi,
                               std::int64_t& Bound) const {
  Bound = 0;
  TLandMarkIndex* index = Index();
  if (index == nullptr) return false;
  try {
    return index->CountBound(*this, LatLo, LatHi, LonLo, LonHi, Bound);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A false result, whether from no index or out of memory, means Count is not final and the caller
// counts by a scan.
bool TLandMarkList::CountInQuad(const TCornerArray& Quad, const std::array<bool, 256>& Visible,
                                std::int64_t& Count) const {
  Count = 0;
  TLandMarkIndex* index = Index();
  if (index == nullptr) return false;
  try {
    return index->CountInQuad(*this, Quad, Visible, Count);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The index answers -1 when nothing matches, so adding one gives 0 for none.
std::int32_t TLandMarkList::FindLandMark(double Lat, double Long, std::int32_t ClassFlag) const noexcept {
  const std::int32_t cls = NormalizeClass(ClassFlag);
  if (TLandMarkIndex* index = Index()) {
    try {
      return index->Nearest(*this, Lat, Long, cls) + 1;
    } catch (const std::bad_alloc&) {
      // fall through to the plain scan
    }
  }
  // The strict comparison keeps the lowest position among equal distances and ignores anything at
  // or beyond 1e10, matching the index's rule.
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

// Candidates are positions counted from 0. Every veto call runs before the list or the index
// changes. Example: with count 5 and marks {2, 4}, hi starts at 5; slot 2 takes landmark 5, so hi
// drops past the marked 5 and 4 to 3; popping twice leaves positions 1, 2 (formerly 5) and 3.
std::int32_t TLandMarkList::RemoveMarked(const std::vector<std::int32_t>& candidates,
                                         const TLandMarkVeto& veto) {
  const std::int32_t count = Count();
  if (count == 0 || candidates.empty()) return 0;
  // Marks at positions 1..count (index 0 unused). The veto may throw: nothing has changed yet.
  std::vector<bool> marked(static_cast<std::size_t>(count) + 1, false);
  std::int32_t removed = 0;
  for (const std::int32_t p : candidates) {
    if (Allowed(veto, std::as_const(*this).Item(p + 1))) {
      marked[static_cast<std::size_t>(p + 1)] = true;
      ++removed;
    }
  }
  if (removed == 0) return 0;
  // Entries are erased while their positions still name the doomed landmarks, because Relabel
  // expects its target position to be erased already.
  TLandMarkIndex* index = FIndex.get();
  if (index)
    for (const std::int32_t p : candidates)
      if (marked[static_cast<std::size_t>(p + 1)]) index->Erase(p);
  auto isMarked = [&](std::int32_t i) { return static_cast<bool>(marked[static_cast<std::size_t>(i)]); };
  auto at = [&](std::int32_t i) -> TLandMark& {
    const auto p = static_cast<std::size_t>(i - 1);
    return FChunks[p >> kChunkBits][p & kChunkMask];
  };
  // hi: the highest unmarked position; each hole below it takes that landmark, which then
  // counts as marked.
  std::int32_t hi = count;
  while (hi >= 1 && isMarked(hi)) --hi;
  for (std::int32_t i = 1; i < hi; ++i) {
    if (!isMarked(i)) continue;
    at(i) = std::move(at(hi));
    if (index) index->Relabel(hi - 1, i - 1);
    marked[static_cast<std::size_t>(i)] = false;
    marked[static_cast<std::size_t>(hi)] = true;
    while (hi > i && isMarked(hi)) --hi;
  }
  // Exactly removed marks now sit at the top positions, so popping that many drops them all.
  for (std::int32_t k = 0; k < removed; ++k) PopBack();  // shrinking never allocates
  // Tells the index the new count once the moves are done.
  if (index) index->Truncate(Count());
  ShrinkWhenEmpty();
  return removed;
}

// The distance test is strict. A zero, NaN or empty list gives 0 before any search. Example: Lat
// 10, Long 20, Radius 1 gives eps = 1e-9 × 32 = 3.2e-8.
std::int32_t TLandMarkList::RemoveInRadius(double Lat, double Long, std::int32_t ClassFlag, double Radius,
                                           const TLandMarkVeto& veto) {
  const std::int32_t cls = NormalizeClass(ClassFlag);
  const double r2 = Radius * Radius;  // the sign drops out
  if (Count() == 0 || !(r2 > 0)) return 0;
  auto keep = [&](std::int32_t p) {
    const TLandMark& lm = std::as_const(*this).Item(p + 1);
    return OfClass(lm, cls) && SquaredDistance(lm, Lat, Long) < r2;
  };
  // A landmark strictly within the radius lies within the box of half-width |Radius| (the
  // rounded squares are monotonic); the box is widened a little for the rounding of its edges.
  const double r = std::fabs(Radius), eps = 1e-9 * (std::fabs(Lat) + std::fabs(Long) + r + 1.0);
  std::vector<std::int32_t> candidates;
  if (TLandMarkIndex* index = Index())
    index->InBox(*this, Lat - r - eps, Lat + r + eps, Long - r - eps, Long + r + eps, keep, candidates);
  else
    for (std::int32_t p = 0; p < Count(); ++p)
      if (keep(p)) candidates.push_back(p);
  return RemoveMarked(candidates, veto);
}

// The rectangle test is strict on all four sides. InBox takes a closed box, a superset that keep
// then narrows.
std::int32_t TLandMarkList::RemoveInRect(const TRectDouble& Rect, std::int32_t ClassFlag,
                                         const TLandMarkVeto& veto) {
  const std::int32_t cls = NormalizeClass(ClassFlag);
  if (Count() == 0) return 0;
  auto keep = [&](std::int32_t p) {
    const TLandMark& lm = std::as_const(*this).Item(p + 1);
    return OfClass(lm, cls) && Rect.Left < lm.Longitude && lm.Longitude < Rect.Right &&
           Rect.Bottom < lm.Latitude && lm.Latitude < Rect.Top;
  };
  std::vector<std::int32_t> candidates;
  if (TLandMarkIndex* index = Index())
    index->InBox(*this, Rect.Bottom, Rect.Top, Rect.Left, Rect.Right, keep, candidates);
  else
    for (std::int32_t p = 0; p < Count(); ++p)
      if (keep(p)) candidates.push_back(p);
  return RemoveMarked(candidates, veto);
}

// The class is compared directly, with no normalising, and the scan reads every landmark, since
// the grid does not group by class.
std::int32_t TLandMarkList::RemoveClass(std::uint8_t ClassFlag, const TLandMarkVeto& veto) {
  std::vector<std::int32_t> candidates;
  for (std::int32_t p = 0; p < Count(); ++p)
    if (std::as_const(*this).Item(p + 1).ClassFlag == ClassFlag) candidates.push_back(p);
  return RemoveMarked(candidates, veto);
}

// The last landmark fills the gap, so order is not kept. The index sees Erase, then Relabel, then
// Truncate, the same order as in RemoveMarked. Returns ix, or 0 when nothing was removed.
std::int32_t TLandMarkList::RemoveSingle(std::int32_t ix, const TLandMarkVeto& veto) {
  std::int32_t result = 0;
  if (ix >= 1 && ix <= Count() && Allowed(veto, std::as_const(*this).Item(ix))) {
    const std::int32_t last = Count();
    if (FIndex) FIndex->Erase(ix - 1);
    if (ix != last) {
      const auto a = static_cast<std::size_t>(ix - 1), b = static_cast<std::size_t>(last - 1);
      FChunks[a >> kChunkBits][a & kChunkMask] = std::move(FChunks[b >> kChunkBits][b & kChunkMask]);
      if (FIndex) FIndex->Relabel(last - 1, ix - 1);
    }
    PopBack();
    if (FIndex) FIndex->Truncate(Count());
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
  // FindLandMark returns 0 when no landmark matches, and RemoveSingle rejects 0.
  return RemoveSingle(FindLandMark(Lat, Long, ClassFlag), veto);
}

std::int32_t TLandMarkList::RemoveLast(const TLandMarkVeto& veto) {
  if (Count() == 0) return 0;
  // The last position needs no move: RemoveSingle only erases and pops it.
  return RemoveSingle(Count(), veto);
}

}  // namespace orv
