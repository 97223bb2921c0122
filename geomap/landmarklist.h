// TLandMarkList: the landmark storage of a map control, grown in blocks of 1000.
#pragma once

#include <geomap/landmarks.h>

#include <cstdint>
#include <vector>

namespace orv {

/// Landmarks 1..Count in storage whose capacity is always a positive multiple of 1000.
/// Allocation failures raise std::bad_alloc and leave the list unchanged; the map control turns
/// them into its "insufficient memory" error.
class TLandMarkList {
 public:
  /// Landmarks per block of storage.
  static constexpr std::int32_t BlockSize = 1000;
  /// The capacity that holds count landmarks: ((count − 1) div 1000) × 1000 + 1000, division
  /// towards zero, so 0 and 1000 give 1000, 1001 gives 2000. Negative counts give 1000.
  static constexpr std::int32_t CapacityFor(std::int32_t count) noexcept {
    return count <= 0 ? BlockSize : ((count - 1) / BlockSize) * BlockSize + BlockSize;
  }
  /// Upper bound on the capacity; storage beyond it is refused with std::bad_alloc as if memory
  /// had run out. Hosts may lower it to bound memory; tests lower it to simulate the failure.
  static void SetCapacityLimit(std::int64_t limit) noexcept;
  /// The current capacity limit (initially the largest 32-bit value).
  static std::int64_t CapacityLimit() noexcept;

  /// An empty list with capacity 1000.
  TLandMarkList();

  /// Number of landmarks.
  std::int32_t Count() const noexcept { return FCount; }
  /// Landmarks the storage holds before it grows.
  std::int32_t Capacity() const noexcept { return static_cast<std::int32_t>(FItems.size()); }
  /// Landmark ix, counted from 1 (1..Count; not checked).
  const TLandMark& Item(std::int32_t ix) const noexcept { return FItems[static_cast<std::size_t>(ix - 1)]; }
  /// Landmark ix, counted from 1 (1..Count; not checked).
  TLandMark& Item(std::int32_t ix) noexcept { return FItems[static_cast<std::size_t>(ix - 1)]; }

  /// Appends a landmark, growing by one block when full.
  void Append(const TLandMark& lm);
  /// Removes landmark ix (1..Count; others ignored); later landmarks move down.
  void Delete(std::int32_t ix) noexcept;
  /// Removes every landmark; the capacity shrinks to 1000.
  void Clear();
  /// Becomes a copy of source with capacity CapacityFor(source.Count()); the storage is
  /// allocated before anything changes.
  void AssignFrom(const TLandMarkList& source);

 private:
  static void Reserve(std::vector<TLandMark>& v, std::int32_t capacity);
  std::vector<TLandMark> FItems;
  std::int32_t FCount = 0;
};

}  // namespace orv
