// Not installed: the spatial index of a landmark list, a grid of cells over latitude and longitude.
//
// The grid covers the bounding box of the landmarks' finite coordinates as they were when it was
// built, with about one cell per four landmarks, cells roughly square in degrees. Each cell holds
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
// Invariant: every position 0..Count-1 of the list with finite coordinates (after Sync) is in
// exactly one slot or recent entry, named by SlotOf; a position with a NaN coordinate is in
// none (no query can match it). An infinite coordinate is clamped into an edge cell.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace orv {

class TLandMarkList;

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
  // Turns pos's entry into a hole (the grid is valid).
  void Drop(std::int32_t pos) const noexcept;
  std::int32_t Col(double lon) const noexcept;
  std::int32_t Row(double lat) const noexcept;
  // Calls visit(pos) for every live entry of the cells in rows r0..r1 and columns c0..c1 and
  // for every recent entry.
  template <class F>
  void VisitCells(std::int32_t r0, std::int32_t r1, std::int32_t c0, std::int32_t c1, F&& visit) const;

  mutable bool FValid = false;                // the grid matches the list (apart from recent and holes)
  mutable double FLat0 = 0, FLon0 = 0;        // the grid's south-west corner
  mutable double FLatInv = 0, FLonInv = 0;    // cells per degree
  mutable double FCellLat = 0, FCellLon = 0;  // cell size in degrees
  mutable std::int32_t FRows = 1, FCols = 1;
  mutable std::vector<std::uint32_t> FStart;   // FRows*FCols+1 slot offsets
  mutable std::vector<std::int32_t> FSlots;    // positions by cell; -1 for a hole
  mutable std::vector<std::int32_t> FRecent;   // positions added or moved since the build; -1 holes
  mutable std::vector<std::uint32_t> FSlotOf;  // per position: slot, kRecentBit|recent index, kNone
  mutable std::int64_t FHoles = 0;             // holes in FSlots and FRecent
  mutable std::vector<std::int32_t> FChanged;  // positions to re-file at the next query
  mutable bool FChangedOverflow = false;       // too many (or a failed note): build anew
};

}  // namespace orv
