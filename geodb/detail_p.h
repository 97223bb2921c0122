// Internal helpers shared by the database's source files (not part of the public interface).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <geodb/records.h>
#include <platform/core/streams.h>

namespace orv::detail {

// Little-endian fields, inline: opening a large database decodes millions of them. The shifts
// compile to plain loads on little-endian machines.

/// Little-endian unsigned 32-bit value at p.
inline std::uint32_t LeU32(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
/// Little-endian signed 32-bit value at p.
inline std::int32_t LeI32(const std::uint8_t* p) noexcept { return static_cast<std::int32_t>(LeU32(p)); }
/// Little-endian IEEE binary32 at p.
inline float LeF32(const std::uint8_t* p) noexcept { return std::bit_cast<float>(LeU32(p)); }
/// Little-endian IEEE binary64 at p.
inline double LeF64(const std::uint8_t* p) noexcept {
  return std::bit_cast<double>(std::uint64_t{LeU32(p)} | (std::uint64_t{LeU32(p + 4)} << 32));
}

/// The array position of entry number DBEntry, numbers below 1 reading entry 1 (computed without
/// the overflow that DBEntry - 1 would have for the smallest int32).
constexpr std::size_t EntryIndex(std::int32_t DBEntry) noexcept {
  return DBEntry < 1 ? 0 : static_cast<std::size_t>(DBEntry) - 1;
}

/// done * 100 / total rounded to the nearest integer, halves to even, computed in integers so
/// that every side of the library rounds a given fraction the same way. total must be > 0.
constexpr std::int32_t PercentOf(std::int64_t done, std::int64_t total) noexcept {
  const std::int64_t num = done * 100;
  std::int64_t q = num / total;
  const std::int64_t r = num % total;
  if (2 * r > total || (2 * r == total && (q & 1) != 0)) ++q;
  return static_cast<std::int32_t>(q);
}

/// The records of an index as the bytes of its file (8 bytes each, little-endian).
template <typename Index>
void FlattenIndex(const Index& ix, std::vector<std::uint8_t>& out) {
  out.resize(static_cast<std::size_t>(ix.Size()) * 8);
  std::uint8_t* p = out.data();
  ix.ForEach([&p](const auto& r) {
    if constexpr (std::is_same_v<std::decay_t<decltype(r)>, TIxItemIDRec>)
      PutI32(p, r.ItemID);
    else
      PutF32(p, r.LLValue);
    PutI32(p + 4, r.index);
    p += 8;
  });
}

/// Completes or discards a compaction of the data file that a crash interrupted (see
/// TGeoDB::GarbageCollection): with the marker file present the new files are renamed into
/// place (the renames forced to the disk when sync is true) and true is returned; without it
/// leftover temporary files are removed.
bool FinishGarbageCollection(const std::string& base, bool sync);

/// Removes temporary index files ("<base>.orvgiN.tmp<pid>-<hex>", see DbTempName) that a process
/// killed while saving an index left behind. Only the holder of the database's lock may call it:
/// another opener's temporary files are then never in the middle of a save.
void RemoveStaleIndexTemps(const std::string& base);

/// A stored item name made safe as a file name: path separators and characters outside
/// short-file-name characters removed; empty when nothing usable remains (".", ".." included).
std::string SafeFileName(const std::string& name);

}  // namespace orv::detail
