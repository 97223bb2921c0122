// Font styles and the set of them that captions and canvases share (no GUI toolkit needed).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace orv {

/// Font styles, ordinals 0..3.
enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

/// A set of font styles, stored as a bit mask (bit n for the style of ordinal n).
class TFontStyles {
 public:
  /// The empty set.
  constexpr TFontStyles() noexcept = default;
  /// The set of the listed styles.
  constexpr TFontStyles(std::initializer_list<TFontStyle> members) noexcept {
    for (TFontStyle m : members) Include(m);
  }
  /// True when m is in the set.
  constexpr bool Contains(TFontStyle m) const noexcept { return (FBits >> static_cast<unsigned>(m)) & 1u; }
  /// Adds m.
  constexpr void Include(TFontStyle m) noexcept { FBits |= 1u << static_cast<unsigned>(m); }
  /// Removes m.
  constexpr void Exclude(TFontStyle m) noexcept { FBits &= ~(1u << static_cast<unsigned>(m)); }
  /// True for the empty set.
  constexpr bool Empty() const noexcept { return FBits == 0; }
  /// The members as a bit mask (bit n for ordinal n).
  constexpr std::uint32_t Bits() const noexcept { return FBits; }
  /// The set whose members are the set bits of bits (bits above 3 are dropped: no such style).
  static constexpr TFontStyles FromBits(std::uint32_t bits) noexcept {
    TFontStyles s;
    s.FBits = bits & 0xFu;
    return s;
  }
  /// Sets are equal when they hold the same styles.
  friend constexpr bool operator==(const TFontStyles&, const TFontStyles&) = default;

 private:
  std::uint32_t FBits = 0;
};

}  // namespace orv
