// Number helpers: 1-2-5 rounding, random sampling, swapping, great-circle distance, hex texts,
// string list lookup and the limits of double.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace orv {

/// Largest finite double.
inline constexpr double uc_MaxDouble = std::numeric_limits<double>::max();
/// Smallest positive double (the smallest subnormal, about 4.94e-324).
inline constexpr double uc_MinDouble = std::numeric_limits<double>::denorm_min();

/// Rounds x to the nearest of 1, 2 or 5 times a power of ten (0.3 → 0.2, 3.6 → 5, 8 → 10):
/// with x = m·10^e and m in [1, 10), m below 1.5 gives 1, below 3.5 gives 2, below 7.5 gives 5,
/// otherwise 10. Negative values round their magnitude and keep the sign; 0, NaN and
/// infinities are returned unchanged; values above 7.5e307 round up to infinity.
double Round125(double x) noexcept;

/// True with probability p: always false for p ≤ 0 (and NaN), always true for p ≥ 1.
/// Each call draws fresh bits from the operating system, so no generator state is kept.
bool BRandom(double p);

/// Swaps two doubles.
inline void ExChange(double& a, double& b) noexcept {
  const double t = a;
  a = b;
  b = t;
}
/// Swaps two 32-bit integers.
inline void ExChange(std::int32_t& a, std::int32_t& b) noexcept {
  const std::int32_t t = a;
  a = b;
  b = t;
}
/// Swaps two 64-bit integers.
inline void ExChange(std::int64_t& a, std::int64_t& b) noexcept {
  const std::int64_t t = a;
  a = b;
  b = t;
}

/// Great-circle distance between (lat1, long1) and (lat2, long2), in decimal degrees, on a
/// sphere of the given radius; the result has the radius's unit. Uses the atan2 form of
/// Vincenty's formula for the sphere, accurate for coincident and antipodal points alike.
/// NaN in any argument gives NaN.
double SphereGreatCircleDist(double radius, double lat1, double long1, double lat2, double long2) noexcept;

/// value in upper-case hexadecimal with at least `digits` digits (zero-padded; digits limited
/// to 1..16); a value needing more digits is written in full. Hex(0x008000, 8) is "00008000".
/// A negative integer argument converts to its 64-bit two's complement; cast 32-bit values to
/// std::uint32_t first to get 8 digits.
std::string Hex(std::uint64_t value, int digits);

/// Reads a hexadecimal number from text at pos (counted from 1; values below 1 count as 1):
/// blanks are skipped, an optional "$", "#" or "0x"/"0X" prefix is accepted, then digits in
/// either case are read. pos is left on the first character after the digits (one behind the
/// text at its end). Without any digit the result is 0 and pos stays where it was given.
/// More than 8 digits keep the low 32 bits (the last 8 digits).
std::uint32_t ScanHex(std::string_view text, int& pos) noexcept;

/// Position (from 1) of text in list[0..high], compared exactly (case-sensitive); 0 when absent.
/// high is the last index searched and is limited to the list's last index.
int StringIx(std::string_view text, std::span<const std::string_view> list, int high) noexcept;
/// StringIx over a list of std::string.
int StringIx(std::string_view text, std::span<const std::string> list, int high) noexcept;
/// StringIx over a list of C strings (null entries never match).
int StringIx(std::string_view text, std::span<const char* const> list, int high) noexcept;

}  // namespace orv
