// Rounding of doubles to integers: nearest with halves to even, never undefined behaviour.
//
// Every place in the library that turns a double into an integer goes through these helpers.
// NaN, infinities and values outside the target's range never reach a C++ conversion:
//  - NRound / NRound64 saturate: +inf and values above the range give the largest integer,
//    -inf and values below give the smallest, NaN gives 0;
//  - TryNRound reports whether the value was finite and in range, so callers that must not
//    draw or store a made-up value (pixels, indexes) can treat it as invalid.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace orv {

/// Nearest integral value of v with halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
/// -2.5 -> -2). NaN and infinities are returned unchanged.
inline double RoundHalfEven(double v) noexcept {
  // std::nearbyint uses the current rounding mode, which the library never changes from
  // round-to-nearest-even; compute it explicitly so the result does not depend on it.
  if (!std::isfinite(v)) return v;
  double r = std::round(v);  // halves away from zero
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return r;
}

namespace detail {
template <typename Int>
constexpr bool InRange(double r) noexcept {
  // The limits of 32- and 64-bit integers: 2^31 and 2^63 are exact doubles.
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hiExclusive = -lo;  // 2^(bits-1)
  return r >= lo && r < hiExclusive;
}
template <typename Int>
inline Int SaturatingRound(double v) noexcept {
  if (std::isnan(v)) return 0;
  const double r = RoundHalfEven(v);
  if (InRange<Int>(r)) return static_cast<Int>(r);
  return r > 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
}
}  // namespace detail

/// N(v) as a 32-bit integer: nearest, halves to even; saturates out of range; NaN gives 0.
inline std::int32_t NRound(double v) noexcept { return detail::SaturatingRound<std::int32_t>(v); }

/// N(v) as a 64-bit integer: nearest, halves to even; saturates out of range; NaN gives 0.
inline std::int64_t NRound64(double v) noexcept { return detail::SaturatingRound<std::int64_t>(v); }

/// N(v) into out when v is finite and N(v) fits a 32-bit integer; returns false (out untouched)
/// otherwise.
inline bool TryNRound(double v, std::int32_t& out) noexcept {
  if (!std::isfinite(v)) return false;
  const double r = RoundHalfEven(v);
  if (!detail::InRange<std::int32_t>(r)) return false;
  out = static_cast<std::int32_t>(r);
  return true;
}

/// Truncation toward zero into a 32-bit integer with the same saturation rules as NRound.
inline std::int32_t TruncToInt(double v) noexcept {
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (detail::InRange<std::int32_t>(t)) return static_cast<std::int32_t>(t);
  return t > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

/// Largest integer not above v, with the same saturation rules as NRound.
inline std::int32_t FloorToInt(double v) noexcept { return TruncToInt(std::floor(v)); }

}  // namespace orv
