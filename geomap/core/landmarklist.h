// TLandMarkList: the landmark storage of a map control, grown in blocks of 1000, its spatial index
// and its queries: the landmarks in a geographic rectangle, the nearest landmark, removal by
// radius, rectangle, class, position and nearest, each removal offered landmark by landmark to a
// veto.
//
// Invariants: positions count from 1 and hold no gaps; the capacity is a multiple of 1000, at
// least 1000 and at least the count. The list knows nothing of painting or highlights: the map
// control repaints and clears its highlight from what the operations return.
//
// Storage: the records (TLandMark, 144 bytes with short texts) live in chunks of 4096, so a
// reference from Item stays valid while other landmarks are appended; it is invalidated by a
// removal (records move into holes) and by Clear. The spatial index (a grid over latitude and
// longitude, see landmarkindex_p.h) is kept up to date by every change made through the list,
// writes through the non-const Item included: the queries visit only the landmarks near their
// rectangle or point. The index is brought up to date by the first query after changes, so even
// the const queries change the list's internal state: a list shared between threads needs a lock
// for its queries too.
#pragma once

#include <base/types.h>
#include <geomap/calib/calibration.h>
#include <geomap/core/landmarks.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace orv {

class TLandMarkIndex;

/// Asked before a landmark is removed (or added, by the map control): returns true to allow the
/// action. The landmark is the stored record. An empty function allows everything.
using TLandMarkVeto = std::function<bool(TLandMarkAction Action, const TLandMark& LandMark)>;

/// Landmarks 1..Count in storage whose capacity is always a positive multiple of 1000.
/// Allocation failures raise std::bad_alloc and leave the list unchanged; the map control turns
/// them into its "insufficient memory" error. Removals never allocate and never fail.
///
/// The capacity is the list's accounting of blocks (what the capacity limit bounds and what
/// Capacity reports); memory is taken only for the landmarks actually held, so an empty or
/// small list costs a few bytes, not a block of 1000 records.
class TLandMarkList {
 public:
  /// Landmarks per block of storage.
  static constexpr std::int32_t BlockSize = 1000;
  /// The capacity that holds count landmarks: ((count − 1) div 1000) × 1000 + 1000, division
  /// towards zero, so 0 and 1000 give 1000, 1001 gives 2000. Negative counts give 1000.
  static constexpr std::int32_t CapacityFor(std::int32_t count) noexcept {
    return count <= 0 ? BlockSize : ((count - 1) / BlockSize) * BlockSize + BlockSize;
  }
  /// The class a 32-bit class argument selects: 0..255 as given, -1 for all classes; any value
  /// below -1 or above 255 selects all classes as well (-1).
  static constexpr std::int32_t NormalizeClass(std::int32_t classFlag) noexcept {
    return classFlag < 0 || classFlag > 255 ? -1 : classFlag;
  }

  /// An empty list with capacity 1000.
  TLandMarkList();
  /// Releases the landmarks.
  ~TLandMarkList();
  /// A copy of other's landmarks, capacity and capacity limit.
  TLandMarkList(const TLandMarkList& other);
  /// Takes other's landmarks, capacity and capacity limit; other is left empty with capacity 1000.
  TLandMarkList(TLandMarkList&& other) noexcept;
  /// Becomes a copy of other (landmarks, capacity and capacity limit).
  TLandMarkList& operator=(const TLandMarkList& other);
  /// Takes other's landmarks, capacity and capacity limit; other is left empty with capacity 1000.
  TLandMarkList& operator=(TLandMarkList&& other) noexcept;

  /// Upper bound on this list's capacity; storage beyond it is refused with std::bad_alloc as
  /// if memory had run out (initially the largest 32-bit value). Hosts may lower it to bound
  /// memory; tests lower it to simulate the failure. A limit below the current capacity does
  /// not shrink the list, it only refuses growth.
  void SetCapacityLimit(std::int64_t limit) noexcept { FCapacityLimit = limit; }
  /// The current capacity limit.
  std::int64_t CapacityLimit() const noexcept { return FCapacityLimit; }

  /// Number of landmarks.
  std::int32_t Count() const noexcept { return FCount; }
  /// Landmarks the storage holds before it grows.
  std::int32_t Capacity() const noexcept { return FCapacity; }
  /// Landmark ix, counted from 1 (1..Count; not checked).
  const TLandMark& Item(std::int32_t ix) const noexcept {
    const auto p = static_cast<std::size_t>(ix - 1);
    return FChunks[p >> kChunkBits][p & kChunkMask];
  }
  /// Landmark ix, counted from 1 (1..Count; not checked), for changing in place. The index takes
  /// the record as possibly moved and looks at it again at its next query, so writes through the
  /// reference are seen as long as they happen before the list's next change or query. SetItem
  /// is the direct way.
  TLandMark& Item(std::int32_t ix) noexcept;
  /// Replaces landmark ix (1..Count; others ignored), keeping the index up to date.
  void SetItem(std::int32_t ix, const TLandMark& lm);

  /// True when the longitude lon, moved by a whole multiple of 360°, lies in [LonMin, LonMax];
  /// LonMin > LonMax names a range that crosses ±180° (from LonMin east to LonMax + 360), and a
  /// range of 360° or more holds every finite longitude. So a view from 170° to -170° (or to
  /// 190°) holds landmarks stored at 175°, -175° and 185° alike. NaN never lies in a range; an
  /// infinite longitude only in a range whose bound is that infinity.
  static bool LonInRange(double lon, double LonMin, double LonMax) noexcept;

  /// Positions (from 1, ascending: list order) of the landmarks whose latitude lies in
  /// [LatMin, LatMax] and whose longitude lies in the range LonInRange describes. Bounds are
  /// inclusive; LatMin > LatMax or a NaN bound gives none. Costs the cells of the grid near the
  /// rectangle (plus the landmarks changed since the grid was last built), not a pass over the
  /// list; the first query after many changes rebuilds the grid in linear time.
  std::vector<std::int32_t> InRect(double LatMin, double LatMax, double LonMin, double LonMax) const;
  /// Calls f(position) for each position InRect gives, in list order. The positions are
  /// gathered before the first call: f must not change the list (positions would shift).
  template <class F>
  void ForEachInRect(double LatMin, double LatMax, double LonMin, double LonMax, F f) const {
    for (const std::int32_t ix : InRect(LatMin, LatMax, LonMin, LonMax)) f(ix);
  }

  /// The landmarks a thinned paint may draw: positions (from 1, ascending) of the landmarks whose
  /// class is visible and whose 32-bit sample key (LandMarkSampleHash >> 32, see
  /// landmarkindex_p.h) is at most KeyBound, among those the index files near the rectangle of
  /// InRect (longitudes moved by whole turns). A superset of the landmarks in the rectangle with
  /// such a key: the caller tests each. Costs the entries read (Visited), which in each cell of
  /// the index are those below the bound. False when the index is not available (out of memory):
  /// the caller scans the list.
  bool SampleCandidates(double LatMin, double LatMax, double LonMin, double LonMax, std::uint32_t KeyBound,
                        const std::array<bool, 256>& Visible, std::vector<std::int32_t>& Out,
                        std::int64_t& Visited) const;
  /// The number of landmarks of a visible class for which PositionInMap(latitude, longitude,
  /// Quad) holds, through the index; exactly what a test of every landmark counts. False when
  /// the index cannot answer exactly (see TLandMarkIndex::CountInQuad): the caller counts by a
  /// scan.
  bool CountInQuad(const TCornerArray& Quad, const std::array<bool, 256>& Visible, std::int64_t& Count) const;
  /// An upper bound of the number of landmarks inside the raw box [LatLo, LatHi] × [LonLo, LonHi]
  /// (coordinates as stored, no wrap), from the index without reading a landmark. False when
  /// the index cannot answer.
  bool CountBound(double LatLo, double LatHi, double LonLo, double LonHi, std::int64_t& Bound) const;

  /// Appends a landmark. When the new count exceeds 1000 and leaves remainder 1 when divided by
  /// 1000 (1001, 2001, ...) the capacity becomes CapacityFor(count): the 1001st landmark gives
  /// 2000, also when removals had left 3000; other counts keep the capacity. Raises
  /// std::bad_alloc, list unchanged, when the storage cannot grow. Amortised constant time (the
  /// index takes the landmark into its recent list).
  void Append(const TLandMark& lm);
  /// Appends a landmark, taking its texts (as Append otherwise).
  void Append(TLandMark&& lm);
  /// Removes landmark ix (1..Count; others ignored); later landmarks move down one position.
  /// The capacity stays. (The removal operations below fill holes from the end instead.)
  void Delete(std::int32_t ix) noexcept;
  /// Removes every landmark; the capacity becomes 1000. Raises std::bad_alloc, list unchanged,
  /// only when even 1000 landmarks exceed the capacity limit.
  void Clear();
  /// Removes every landmark and sets the capacity to 1000 without allocating; never fails.
  void RemoveAll() noexcept;
  /// Becomes a copy of source's landmarks with capacity CapacityFor(source.Count()); the storage
  /// is allocated before anything changes. This list's capacity limit stays.
  void AssignFrom(const TLandMarkList& source);
  /// Exchanges the landmarks (and capacities) of two lists; each keeps its own capacity limit.
  void Swap(TLandMarkList& other) noexcept;

  /// Position of the landmark nearest to (Lat, Long) among those of class ClassFlag
  /// (NormalizeClass: -1 and values outside 0..255 mean every class); 0 when none qualifies.
  /// The measure is the squared difference in degrees, (latitude − Lat)² + (longitude − Long)²,
  /// without scaling by latitude or wrapping at ±180°. Only measures below 1e10 count, and a
  /// landmark is taken only when strictly nearer than the best so far, so among equal distances
  /// the lowest position wins. NaN coordinates select nothing. Searches the index's cells in
  /// rings around the point, nearest first, and stops when no farther cell can hold a nearer
  /// landmark (all rings when no landmark of the class is near).
  std::int32_t FindLandMark(double Lat, double Long, std::int32_t ClassFlag) const noexcept;

  /// Removes the landmarks of the class (NormalizeClass) whose squared degree distance from
  /// (Lat, Long) is strictly below Radius² (a negative radius acts as its absolute value; 0 and
  /// NaN remove nothing). Returns the number removed. See RemoveMarked for the veto and order.
  std::int32_t RemoveInRadius(double Lat, double Long, std::int32_t ClassFlag, double Radius,
                              const TLandMarkVeto& veto);
  /// Removes the landmarks of the class (NormalizeClass) strictly inside the rectangle:
  /// Left < longitude < Right and Bottom < latitude < Top; a landmark on an edge stays.
  /// Returns the number removed.
  std::int32_t RemoveInRect(const TRectDouble& Rect, std::int32_t ClassFlag, const TLandMarkVeto& veto);
  /// Removes the landmarks whose ClassFlag is exactly ClassFlag. Returns the number removed.
  std::int32_t RemoveClass(std::uint8_t ClassFlag, const TLandMarkVeto& veto);

  /// Removes landmark LmIndex (1..Count) unless vetoed; returns LmIndex when removed, else 0.
  /// The last landmark moves into the hole.
  std::int32_t RemoveAt(std::int32_t LmIndex, const TLandMarkVeto& veto);
  /// Removes the landmark FindLandMark(Lat, Long, ClassFlag) gives, unless vetoed; returns its
  /// former position, 0 when none was removed. The last landmark moves into the hole.
  std::int32_t RemoveNearest(double Lat, double Long, std::int32_t ClassFlag, const TLandMarkVeto& veto);
  /// Removes the last landmark unless vetoed; returns its former position, 0 when none.
  std::int32_t RemoveLast(const TLandMarkVeto& veto);

 private:
  static constexpr std::size_t kChunkBits = 12;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
  static constexpr std::size_t kChunkMask = kChunkSize - 1;

  // The removal of several landmarks: the candidates (positions from 0, ascending, found by the
  // index) are offered to the veto (lmaRemove) in that order while the list is unchanged; then
  // the holes are filled, walking upwards, each by the highest-positioned remaining landmark
  // above it (five landmarks with 2 and 4 removed give 1, 5, 3). Returns the number removed.
  std::int32_t RemoveMarked(const std::vector<std::int32_t>& candidates, const TLandMarkVeto& veto);
  // The index, made when first needed (nullptr when memory ran out: queries scan the list).
  TLandMarkIndex* Index() const noexcept;
  // Takes the last landmark off the storage (count > 0), releasing an emptied chunk.
  void PopBack() noexcept;
  template <class L>
  void AppendImpl(L&& lm);
  // Removes position ix, the last landmark moving into it, after asking the veto.
  std::int32_t RemoveSingle(std::int32_t ix, const TLandMarkVeto& veto);
  // Sets the capacity to 1000 and releases the memory after the list has become empty.
  void ShrinkWhenEmpty() noexcept;
  // Raises std::bad_alloc when a capacity is beyond the capacity limit.
  void CheckCapacity(std::int32_t capacity) const;

  std::vector<std::vector<TLandMark>> FChunks;  // landmarks 1..Count, kChunkSize per chunk
  std::int32_t FCount = 0;
  mutable std::unique_ptr<TLandMarkIndex> FIndex;
  std::int32_t FCapacity = BlockSize;
  std::int64_t FCapacityLimit = std::numeric_limits<std::int32_t>::max();
};

}  // namespace orv
