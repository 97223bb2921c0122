// TSet<E>: a small set of the members of an unscoped enumeration (font styles, shift states).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace orv {

/// A set of members of the enumeration E (ordinals 0..31), stored as a bit mask.
template <typename E>
class TSet {
 public:
  /// The empty set.
  constexpr TSet() noexcept = default;
  /// The set of the listed members.
  constexpr TSet(std::initializer_list<E> members) noexcept {
    for (E m : members) Include(m);
  }
  /// True when m is in the set.
  constexpr bool Contains(E m) const noexcept { return (FBits >> static_cast<unsigned>(m)) & 1u; }
  /// Adds m.
  constexpr void Include(E m) noexcept { FBits |= 1u << static_cast<unsigned>(m); }
  /// Removes m.
  constexpr void Exclude(E m) noexcept { FBits &= ~(1u << static_cast<unsigned>(m)); }
  /// True for the empty set.
  constexpr bool Empty() const noexcept { return FBits == 0; }
  /// The members as a bit mask (bit n for ordinal n).
  constexpr std::uint32_t Bits() const noexcept { return FBits; }
  /// The set whose members are the set bits of bits.
  static constexpr TSet FromBits(std::uint32_t bits) noexcept {
    TSet s;
    s.FBits = bits;
    return s;
  }
  /// Sets are equal when they hold the same members.
  friend constexpr bool operator==(const TSet&, const TSet&) = default;

 private:
  std::uint32_t FBits = 0;
};

}  // namespace orv
