// Not installed: the spatial index of a landmark list, a grid of cells over latitude and longitude.
//
// The grid covers the bounding box of the landmarks' finite coordinates as they were when it was
// built, with about one cell per eight landmarks, cells roughly square in degrees. Each cell holds
// the positions whose coordinates fall in it, packed into one array (cell c owns the slots
// Start[c]..Start[c+1]). Changes after a build do not move anything in that array:
//  - an appended or changed landmark goes to a short "recent" list that every query scans;
//  - a removed landmark leaves a hole (-1) in its slot;
//  - a landmark moved to another position (the list fills holes from its end) is renamed in
//    place, which is why a cell's slots are not in position order and queries sort what they
//    gather.
// When the recent list and the holes together exceed an eighth of the count, the next query
// builds the grid anew (linear time), so that changes cost amortised constant time and a query
// visits only the cells near its rectangle plus at most an eighth of the count.
//
// Each slot and recent entry also keeps two facts of its landmark, so that a paint reads them
// without touching the records: the top 32 bits of its sample hash (LandMarkSampleHash) and its
// class. The slots of each cell are sorted by that key when the grid is built, so the landmarks of
// a cell whose key lies below a bound are a prefix of the cell: a thinned paint reads only the
// sample it draws.
//
// Invariant: every position 0..Count-1 of the list with finite coordinates (after Sync) is in
// exactly one slot or recent entry, named by SlotOf; a position with a NaN coordinate is in
// none (no query can match it). An infinite coordinate is clamped into an edge cell.
#pragma once

#include <geomap/calib/calibration.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace orv {

class TLandMarkList;
struct TLandMark;

/// The 64-bit hash of a landmark's identity that places it in the stable sample: a mix of the bit
/// patterns of its latitude, longitude (−0 taken as +0), caption text and identifier. The sample
/// key is its top 53 bits as a fraction of one, the index's key its top 32 bits.
std::uint64_t LandMarkSampleHash(const TLandMark& lm) noexcept;

/// The grid index of a TLandMarkList (positions counted from 0 here).
class TLandMarkIndex {
 public:
  /// Forgets everything: the next query builds the grid anew.
  void Invalidate() noexcept;
  /// Position pos (the new last) was appended.
  void Appended(std::int32_t pos) noexcept;
  /// The landmark at pos may have changed its coordinates.
  void Changed(std::int32_t pos) noexcept;
  /// The landmark at pos is about to be removed; its entry becomes a hole.
  void Erase(std::int32_t pos) noexcept;
  /// The landmark at from moved to position to (whose entry was erased before).
  void Relabel(std::int32_t from, std::int32_t to) noexcept;
  /// The list now holds count landmarks (after erasing and relabelling those beyond).
  void Truncate(std::int32_t count) noexcept;

  /// Positions (from 0, ascending) whose latitude lies in [latMin, latMax] and whose longitude,
  /// moved by a whole multiple of 360°, lies in [lonMin, lonMax] (lonMin > lonMax: the range
  /// crosses ±180° and runs from lonMin east to lonMax + 360).
  void InRect(const TLandMarkList& list, double latMin, double latMax, double lonMin, double lonMax,
              std::vector<std::int32_t>& out) const;
  /// Positions (from 0, ascending) inside the raw box [latLo, latHi] × [lonLo, lonHi] (no wrap)
  /// for which keep(pos) holds; a superset filter for the removal queries.
  void InBox(const TLandMarkList& list, double latLo, double latHi, double lonLo, double lonHi,
             const std::function<bool(std::int32_t)>& keep, std::vector<std::int32_t>& out) const;
  /// Position (from 0) of the landmark of class cls (-1: any) with the least squared degree
  /// distance to (lat, lon) below 1e10, the lowest position among equal distances; -1 when none.
  std::int32_t Nearest(const TLandMarkList& list, double lat, double lon, std::int32_t cls) const;
  /// The candidates of a paint: positions (from 0, ascending) of the landmarks whose class is
  /// visible and whose 32-bit key (LandMarkSampleHash >> 32) is at most keyBound, among those in
  /// the cells that can hold a latitude in [latMin, latMax] and a longitude that, moved by a whole
  /// multiple of 360°, lies in [lonMin, lonMax] (lonMin > lonMax: across ±180°), plus the recent
  /// ones. A superset: coordinates are not compared, the caller tests each candidate. False (out
  /// empty) when the grid cannot be used (out of memory): the caller scans the list. visited
  /// receives the number of entries read.
  bool SampleCandidates(const TLandMarkList& list, double latMin, double latMax, double lonMin, double lonMax,
                        std::uint32_t keyBound, const std::array<bool, 256>& visible,
                        std::vector<std::int32_t>& out, std::int64_t& visited) const;
  /// The number of landmarks of a visible class for which PositionInMap(latitude, longitude,
  /// quad) holds, exactly as a test of every landmark counts them. Cells that lie inside the quad
  /// with a margin beyond every rounding error are counted from their class bytes, cells on its
  /// border landmark by landmark; cells beyond the quad's box (widened) are skipped, which is
  /// exact only for a convex quad whose angles lie between 1° and 179° and whose edges are not
  /// vanishingly short: for any other quad (and without a usable grid, or with landmarks beyond
  /// a million degrees in the grid) the function returns false and the caller counts by a scan.
  bool CountInQuad(const TLandMarkList& list, const TCornerArray& quad, const std::array<bool, 256>& visible,
                   std::int64_t& count) const;
  /// An upper bound of the number of landmarks inside the raw box [latLo, latHi] × [lonLo,
  /// lonHi] (coordinates as stored, no wrap): the slots of the cells that can hold such a place
  /// plus the recent entries, without reading a landmark. False when the grid cannot be used.
  bool CountBound(const TLandMarkList& list, double latLo, double latHi, double lonLo, double lonHi,
                  std::int64_t& bound) const;
  /// Bytes of memory the index holds.
  std::size_t MemoryBytes() const noexcept;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;  // not indexed (NaN coordinate)
  static constexpr std::uint32_t kRecentBit = 0x80000000u;

  // Brings the index up to date with the list: builds the grid when asked or when the changes
  // since the last build are too many; re-files the positions changed through a reference.
  void Sync(const TLandMarkList& list) const;
  void Build(const TLandMarkList& list) const;
  void AddRecent(std::int32_t pos) const;
  // Key and class of the recent entries added since the last call; of entry i again when asked.
  void KeyRecent(const TLandMarkList& list) const;
  // Turns pos's entry into a hole (the grid is valid).
  void Drop(std::int32_t pos) const noexcept;
  std::int32_t Col(double lon) const noexcept;
  std::int32_t Row(double lat) const noexcept;
  // Marks the columns that can hold a longitude which, moved by a whole multiple of 360°, lies in
  // [lonMin, lonMax] (lonMin > lonMax: across ±180°).
  void WrapColumns(double lonMin, double lonMax, std::vector<char>& cols) const;
  // Calls visit(pos) for every live entry of the cells in rows r0..r1 and columns c0..c1 and
  // for every recent entry.
  template <class F>
  void VisitCells(std::int32_t r0, std::int32_t r1, std::int32_t c0, std::int32_t c1, F&& visit) const;

  mutable bool FValid = false;                // the grid matches the list (apart from recent and holes)
  mutable double FLat0 = 0, FLon0 = 0;        // the grid's south-west corner
  mutable double FLatInv = 0, FLonInv = 0;    // cells per degree
  mutable double FCellLat = 0, FCellLon = 0;  // cell size in degrees
  mutable std::int32_t FRows = 1, FCols = 1;
  mutable std::vector<std::uint32_t> FStart;       // FRows*FCols+1 slot offsets
  mutable std::vector<std::int32_t> FSlots;        // positions by cell, by key within a cell; -1 for a hole
  mutable std::vector<std::uint32_t> FKeys;        // per slot: the landmark's 32-bit key
  mutable std::vector<std::uint8_t> FClass;        // per slot: the landmark's class
  mutable std::vector<std::int32_t> FRecent;       // positions added or moved since the build; -1 holes
  mutable std::vector<std::uint32_t> FRecentKeys;  // keys of the recent entries known so far
  mutable std::vector<std::uint8_t> FRecentClass;  // classes of the same
  mutable bool FGridHasInfinity = false;           // a landmark in the grid has an infinite coordinate
  mutable double FGridMaxAbs = 0;                  // largest finite |coordinate| in the grid at its build
  mutable std::vector<std::uint32_t> FSlotOf;      // per position: slot, kRecentBit|recent index, kNone
  mutable std::int64_t FHoles = 0;                 // holes in FSlots and FRecent
  mutable std::vector<std::int32_t> FChanged;      // positions to re-file at the next query
  mutable bool FChangedOverflow = false;           // too many (or a failed note): build anew
};

}  // namespace orv
