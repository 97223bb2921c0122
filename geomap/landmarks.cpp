// The default landmark and the block-grown landmark storage.
#include "geomap/landmarks.h"

#include "geomap/landmarklist.h"

#include <algorithm>
#include <limits>
#include <new>

namespace orv {

// Builds a landmark whose symbol and caption fields are all set explicitly; its other fields keep
// the values TLandMark's default construction gives.
TLandMark DefaultLandMark() {
  TLandMark lm;
  lm.SymbolProps.Kind = lmCross;
  lm.SymbolProps.Size = 7;
  lm.SymbolProps.FGColor = 0xFF0000;
  lm.SymbolProps.BGColor = 0xFFFFFF;
  lm.SymbolProps.Transparent = false;
  lm.SymbolProps.Direction = 0;
  lm.SymbolProps.Length = 10;
  lm.Caption.Size = 8;
  lm.Caption.FontName = "MS Sans Serif";
  lm.Caption.FGColor = 0x000000;
  lm.Caption.BGColor = 0xFFFFFF;
  lm.Caption.Transparent = true;
  lm.Caption.dx = 0;
  lm.Caption.dy = 8;
  lm.Caption.Direction = 0;
  lm.Caption.HAlignment = taCenter;
  lm.Caption.VAlignment = vaTop;
  return lm;
}

namespace {
// Shared by every TLandMarkList. At its initial value, growth is bounded only by Append's own
// int32 overflow check.
std::int64_t gCapacityLimit = std::numeric_limits<std::int32_t>::max();
}  // namespace

void TLandMarkList::SetCapacityLimit(std::int64_t limit) noexcept { gCapacityLimit = limit; }
std::int64_t TLandMarkList::CapacityLimit() noexcept { return gCapacityLimit; }

void TLandMarkList::Reserve(std::vector<TLandMark>& v, std::int32_t capacity) {
  // Checked before resizing, so a refused capacity leaves v as it was. For example, a limit of
  // 1500 allows the first block of 1000 but refuses growth to 2000.
  if (capacity > gCapacityLimit) throw std::bad_alloc();
  v.resize(static_cast<std::size_t>(capacity));
}

TLandMarkList::TLandMarkList() { Reserve(FItems, BlockSize); }

void TLandMarkList::Append(const TLandMark& lm) {
  if (FCount == Capacity()) {
    // Keeps Capacity() + BlockSize within int32. For example, a capacity of 2147483000 exceeds
    // 2147482647 and is refused.
    if (Capacity() > std::numeric_limits<std::int32_t>::max() - BlockSize) throw std::bad_alloc();
    // Grows into a separate vector and swaps only after the copy, so a failed allocation leaves
    // FItems and FCount unchanged.
    std::vector<TLandMark> grown;
    Reserve(grown, Capacity() + BlockSize);
    std::copy(FItems.begin(), FItems.begin() + FCount, grown.begin());
    FItems.swap(grown);
  }
  FItems[static_cast<std::size_t>(FCount)] = lm;
  ++FCount;
}

void TLandMarkList::Delete(std::int32_t ix) noexcept {
  if (ix < 1 || ix > FCount) return;
  // Shifts records ix+1..Count down one slot. For example, deleting 2 of 4 moves records 3 and 4
  // into slots 2 and 3, and slot 4 is then reset to a default landmark.
  std::move(FItems.begin() + ix, FItems.begin() + FCount, FItems.begin() + (ix - 1));
  FItems[static_cast<std::size_t>(FCount - 1)] = TLandMark{};
  --FCount;
}

void TLandMarkList::Clear() {
  std::vector<TLandMark> fresh;
  Reserve(fresh, BlockSize);
  FItems.swap(fresh);
  FCount = 0;
}

void TLandMarkList::AssignFrom(const TLandMarkList& source) {
  // Self-assignment does nothing, so it keeps the current capacity rather than shrinking to
  // CapacityFor(Count).
  if (&source == this) return;
  std::vector<TLandMark> copy;
  Reserve(copy, CapacityFor(source.FCount));
  std::copy(source.FItems.begin(), source.FItems.begin() + source.FCount, copy.begin());
  FItems.swap(copy);
  FCount = source.FCount;
}

}  // namespace orv
