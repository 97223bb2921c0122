// Number helpers: Round125, BRandom, great-circle distance, hexadecimal texts, StringIx.
#include <base/numbers.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>

#include <sys/random.h>

namespace orv {

double Round125(double x) noexcept {
  if (x == 0 || !std::isfinite(x)) return x;
  if (x < 0) return -Round125(-x);
  // Powers of ten below 1e-308 are not representable: work on a scaled copy.
  if (x < 1e-290) return Round125(x * 1e100) / 1e100;
  double p = std::pow(10.0, std::floor(std::log10(x)));
  double m = x / p;
  // log10 can land one off near powers of ten; bring m into [1, 10).
  if (m >= 10) m /= 10, p *= 10;
  if (m < 1) m *= 10, p /= 10;
  const double r = m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10;
  return r * p;
}

bool BRandom(double p) {
  if (!(p > 0)) return false;
  if (p >= 1) return true;
  // 53 random bits from the kernel: no generator state is kept in the process (about 0.3 µs a
  // call); std::random_device is the fallback where getrandom is unavailable.
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    std::random_device rd;
    bits = (std::uint64_t{rd()} << 32) | rd();
  }
  const double u = static_cast<double>(bits >> 11) * 0x1.0p-53;  // uniform in [0, 1)
  return u < p;
}

double SphereGreatCircleDist(double radius, double lat1, double long1, double lat2, double long2) noexcept {
  constexpr double rad = std::numbers::pi / 180.0;
  const double p1 = lat1 * rad, p2 = lat2 * rad, dl = (long2 - long1) * rad;
  const double c1 = std::cos(p1), s1 = std::sin(p1), c2 = std::cos(p2), s2 = std::sin(p2);
  const double cdl = std::cos(dl), sdl = std::sin(dl);
  const double y = std::hypot(c2 * sdl, c1 * s2 - s1 * c2 * cdl);
  const double x = s1 * s2 + c1 * c2 * cdl;
  return radius * std::atan2(y, x);
}

std::string Hex(std::uint64_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  digits = std::clamp(digits, 1, 16);
  std::string s;
  do {
    s.push_back(kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(s.size()) < digits) s.append(static_cast<std::size_t>(digits) - s.size(), '0');
  std::reverse(s.begin(), s.end());
  return s;
}

std::uint32_t ScanHex(std::string_view text, int& pos) noexcept {
  const std::size_t n = text.size();
  std::size_t i = pos < 1 ? 0 : static_cast<std::size_t>(pos - 1);
  while (i < n && text[i] == ' ') ++i;
  auto hexVal = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (i < n && (text[i] == '$' || text[i] == '#')) {
    ++i;
  } else if (i + 2 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
             hexVal(text[i + 2]) >= 0) {
    i += 2;
  }
  std::uint32_t v = 0;
  const std::size_t start = i;
  while (i < n && hexVal(text[i]) >= 0) {
    v = (v << 4) | static_cast<std::uint32_t>(hexVal(text[i]));
    ++i;
  }
  if (i == start) return 0;
  pos = static_cast<int>(i + 1);
  return v;
}

namespace {
template <typename List, typename Get>
int StringIxImpl(std::string_view text, const List& list, int high, Get get) noexcept {
  const int last = std::min(high, static_cast<int>(list.size()) - 1);
  for (int i = 0; i <= last; ++i)
    if (get(list[static_cast<std::size_t>(i)]) == text) return i + 1;
  return 0;
}
}  // namespace

int StringIx(std::string_view text, std::span<const std::string_view> list, int high) noexcept {
  return StringIxImpl(text, list, high, [](std::string_view s) { return s; });
}
int StringIx(std::string_view text, std::span<const std::string> list, int high) noexcept {
  return StringIxImpl(text, list, high, [](const std::string& s) { return std::string_view(s); });
}
int StringIx(std::string_view text, std::span<const char* const> list, int high) noexcept {
  return StringIxImpl(text, list, high, [&](const char* s) {
    // A null entry must never match, not even the empty text.
    return s ? std::optional<std::string_view>(s) : std::nullopt;
  });
}

}  // namespace orv
